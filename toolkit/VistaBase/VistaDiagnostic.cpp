/*
 * Formats a diagnostic as one line and makes text from an input fit to be quoted in it. Printable
 * cuts the text into characters with Utf8Length and copies or escapes them one by one; Quoted adds
 * the quotes. Format inserts the file name and message as they are, so input text has to go
 * through Printable or Quoted while the message is being built.
 */
#include <VistaBase/VistaDiagnostic.h>

#include <string_view>
#include <utility>

std::string VistaDiagnostic::Format() const {
    std::string strLine = IsError() ? "" : "warning: ";
    if (!strFile.empty())
        strLine += strFile + ":" + std::to_string(nLine) + ": ";
    return strLine + strMessage;
}

namespace {
// Whether the well-formed character svChar is a control: C0, DEL or C1 (U+0080..U+009F, whose
// CSI, U+009B, begins a terminal command as ESC [ does).
bool IsControl(std::string_view svChar) {
    const unsigned char cLead = static_cast<unsigned char>(svChar[0]);
    if (svChar.size() == 1)
        return cLead < 0x20 || cLead == 0x7f;
    // No lower bound is needed: in a well-formed pair the second byte is at least 0x80.
    return svChar.size() == 2 && cLead == 0xc2 && static_cast<unsigned char>(svChar[1]) <= 0x9f;
}

void AppendEscaped(std::string& rstrText, std::string_view svBytes) {
    static constexpr char SacDigits[] = "0123456789abcdef";
    for (const char cChar : svBytes) {
        const unsigned char cByte = static_cast<unsigned char>(cChar);
        rstrText += "\\x";
        rstrText += SacDigits[cByte >> 4];
        rstrText += SacDigits[cByte & 0xf];
    }
}
} // namespace

std::size_t VistaDiagnostic::Utf8Length(std::string_view sv) {
    const auto Byte = [sv](std::size_t n) { return static_cast<unsigned char>(sv[n]); };
    // Reads the first byte unchecked, so sv must not be empty; Printable's loop condition ensures
    // that.
    const unsigned char cLead = Byte(0);
    if (cLead < 0x80)
        return 1;
    std::size_t nLength = 0;
    unsigned char cLow = 0x80, cHigh = 0xbf; // the range of the second byte
    if (cLead >= 0xc2 && cLead <= 0xdf) {
        nLength = 2;
    } else if (cLead >= 0xe0 && cLead <= 0xef) {
        nLength = 3;
        // After 0xe0 a second byte below 0xa0 would be an overlong form; after 0xed one above 0x9f
        // would be a surrogate.
        cLow = cLead == 0xe0 ? 0xa0 : 0x80;
        cHigh = cLead == 0xed ? 0x9f : 0xbf;
    } else if (cLead >= 0xf0 && cLead <= 0xf4) {
        nLength = 4;
        // The same for four bytes: below 0x90 after 0xf0 is overlong, above 0x8f after 0xf4
        // exceeds U+10FFFF.
        cLow = cLead == 0xf0 ? 0x90 : 0x80;
        cHigh = cLead == 0xf4 ? 0x8f : 0xbf;
    } else {
        return 0;
    }
    if (sv.size() < nLength || Byte(1) < cLow || Byte(1) > cHigh)
        return 0;
    for (std::size_t n = 2; n < nLength; ++n)
        if (Byte(n) < 0x80 || Byte(n) > 0xbf)
            return 0;
    return nLength;
}

std::string VistaDiagnostic::Printable(const std::string& strText) {
    std::string strPrintable;
    strPrintable.reserve(strText.size());
    std::string_view svRest(strText);
    while (!svRest.empty()) {
        const std::size_t nLength = Utf8Length(svRest);
        // A malformed start gives up just one byte, so the loop always advances and picks up again
        // at the next character: the bytes e2 82 41 become \xe2\x82A.
        const std::string_view svChar = svRest.substr(0, nLength == 0 ? 1 : nLength);
        svRest.remove_prefix(svChar.size());
        if (svChar == "\n")
            strPrintable += "\\n";
        else if (svChar == "\r")
            strPrintable += "\\r";
        else if (svChar == "\t")
            strPrintable += "\\t";
        else if (nLength == 0 || IsControl(svChar))
            AppendEscaped(strPrintable, svChar);
        else
            strPrintable += svChar;
    }
    return strPrintable;
}

std::string VistaDiagnostic::Quoted(const std::string& strName) {
    return "'" + Printable(strName) + "'";
}

// The base is initialised before the member, so Format() reads oDiagnostic before it is moved
// from.
VistaDiagnosticException::VistaDiagnosticException(VistaDiagnostic oDiagnostic,
                                                   std::string strSourceFile, int nSourceLine)
    : VistaExceptionBase(oDiagnostic.Format(), std::move(strSourceFile), nSourceLine),
      m_oDiagnostic(std::move(oDiagnostic)) {}
