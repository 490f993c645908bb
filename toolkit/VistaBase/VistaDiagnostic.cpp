#include <VistaBase/VistaDiagnostic.h>

#include <utility>

std::string VistaDiagnostic::Format() const {
    std::string strLine = IsError() ? "" : "warning: ";
    if (!strFile.empty())
        strLine += strFile + ":" + std::to_string(nLine) + ": ";
    return strLine + strMessage;
}

std::string VistaDiagnostic::Printable(const std::string& strText) {
    std::string strPrintable;
    strPrintable.reserve(strText.size());
    for (const char cChar : strText) {
        const unsigned char cByte = static_cast<unsigned char>(cChar);
        if (cByte >= 0x20 && cByte != 0x7f) {
            strPrintable += cChar;
            continue;
        }
        switch (cChar) {
        case '\n':
            strPrintable += "\\n";
            break;
        case '\r':
            strPrintable += "\\r";
            break;
        case '\t':
            strPrintable += "\\t";
            break;
        default: {
            static constexpr char SacDigits[] = "0123456789abcdef";
            strPrintable += "\\x";
            strPrintable += SacDigits[cByte >> 4];
            strPrintable += SacDigits[cByte & 0xf];
        }
        }
    }
    return strPrintable;
}

VistaDiagnosticException::VistaDiagnosticException(VistaDiagnostic oDiagnostic,
                                                   std::string strSourceFile, int nSourceLine)
    : VistaExceptionBase(oDiagnostic.Format(), std::move(strSourceFile), nSourceLine),
      m_oDiagnostic(std::move(oDiagnostic)) {}
