#pragma once

#include <exception>
#include <string>

// The toolkit's exception: a message for the user plus the source location that raised it.
// what() gives the message alone; PrintException() adds where it was thrown.
class VistaExceptionBase : public std::exception {
public:
    VistaExceptionBase(std::string strMessage, std::string strSourceFile, int nSourceLine);

    const char* what() const noexcept override { return m_strMessage.c_str(); }
    const std::string& GetExceptionText() const { return m_strMessage; }
    const std::string& GetSourceFile() const { return m_strSourceFile; }
    int GetSourceLine() const { return m_nSourceLine; }

    // Writes the message on one line and the throwing location on the next, to standard error.
    void PrintException() const;

private:
    std::string m_strMessage;
    std::string m_strSourceFile;
    int m_nSourceLine;
};

#define VISTA_THROW(message) throw VistaExceptionBase((message), __FILE__, __LINE__)
