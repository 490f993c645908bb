/*
 * Stores a message with its throwing location and prints both.
 */
#include <VistaBase/VistaExceptionBase.h>

#include <iostream>
#include <utility>

VistaExceptionBase::VistaExceptionBase(std::string strMessage, std::string strSourceFile,
                                       int nSourceLine)
    : m_strMessage(std::move(strMessage)), m_strSourceFile(std::move(strSourceFile)),
      m_nSourceLine(nSourceLine) {}

// The type name is fixed text, so derived exceptions such as VistaDiagnosticException are printed
// under it too.
void VistaExceptionBase::PrintException() const {
    std::cerr << m_strMessage << '\n'
              << "  (VistaExceptionBase thrown at " << m_strSourceFile << ':' << m_nSourceLine
              << ')' << std::endl;
}
