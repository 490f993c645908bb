/*
 * Formats a diagnostic as one line and wraps it in an exception carrying both.
 */
#include <VistaBase/VistaDiagnostic.h>

#include <utility>

std::string VistaDiagnostic::Format() const {
    std::string strLine = IsError() ? "" : "warning: ";
    if (!strFile.empty())
        strLine += strFile + ":" + std::to_string(nLine) + ": ";
    return strLine + strMessage;
}

// The base is initialised before the member, so Format() reads oDiagnostic before it is moved
// from.
VistaDiagnosticException::VistaDiagnosticException(VistaDiagnostic oDiagnostic,
                                                   std::string strSourceFile, int nSourceLine)
    : VistaExceptionBase(oDiagnostic.Format(), std::move(strSourceFile), nSourceLine),
      m_oDiagnostic(std::move(oDiagnostic)) {}
