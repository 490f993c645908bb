#pragma once

#include <VistaBase/VistaExceptionBase.h>

#include <string>
#include <string_view>

// One problem found in an input (a graph file, a configuration file): where it is, what it is,
// and whether it is only a warning. Format() is the one line a user sees:
// "FILE:LINE: MESSAGE", or "warning: FILE:LINE: MESSAGE"; a problem with the file as a whole has
// line 0, and one that belongs to no file is its message alone.
struct VistaDiagnostic {
    enum class eSeverity { ERROR, WARNING };

    std::string strFile;
    int nLine = 0;
    std::string strMessage;
    eSeverity eKind = eSeverity::ERROR;

    bool IsError() const { return eKind == eSeverity::ERROR; }
    std::string Format() const;

    // Text from an input as it may be quoted in a message, which is one line: control characters
    // written as \n, \r, \t or \xNN, so that the text can neither break the line nor send the
    // terminal a command. The text is read as UTF-8: a C1 control (U+0080..U+009F) is written as
    // the \xNN of its two bytes, and so is each byte that is not part of a well-formed sequence;
    // other characters stay as they are.
    static std::string Printable(const std::string& strText);
    // The length of the well-formed UTF-8 sequence at the start of sv (1 for ASCII), or 0 when its
    // first byte begins none: a stray continuation byte, an overlong form, a surrogate, a code
    // point beyond U+10FFFF or a sequence cut short.
    static std::size_t Utf8Length(std::string_view sv);
    // A name from an input in single quotes, as messages name nodes and ports: 'NAME', Printable.
    static std::string Quoted(const std::string& strName);
};

// A diagnostic thrown: what() is its formatted line.
class VistaDiagnosticException : public VistaExceptionBase {
public:
    VistaDiagnosticException(VistaDiagnostic oDiagnostic, std::string strSourceFile,
                             int nSourceLine);

    const VistaDiagnostic& GetDiagnostic() const { return m_oDiagnostic; }

private:
    VistaDiagnostic m_oDiagnostic;
};

#define VISTA_THROW_DIAGNOSTIC(file, line, message)                                                \
    throw VistaDiagnosticException(VistaDiagnostic{(file), (line), (message)}, __FILE__, __LINE__)
