/*
 * Compiles a locale into a private folder, points the C library there through LOCPATH and switches
 * to it; a step that fails leaves its reason in m_strError instead of throwing.
 */
#include "common/TestCommaLocale.h"

#include <clocale>
#include <cstdlib>
#include <cstring>

TestCommaLocale::TestCommaLocale() {
    const std::string strCommand = "localedef -i de_DE -f UTF-8 '" +
                                   m_oFolder.GetFile("de_DE.UTF-8") + "' > '" +
                                   m_oFolder.GetFile("localedef.log") + "' 2>&1";
    if (std::system(strCommand.c_str()) != 0) {
        m_strError = "cannot make the locale de_DE.UTF-8 with localedef (install the `locales` "
                     "package, which has localedef and the locale sources): " +
                     m_oFolder.Read("localedef.log");
        return;
    }
    // Copied before setenv() below, which may invalidate the pointer from getenv().
    if (const char* pcOld = std::getenv("LOCPATH"))
        m_oOldLocalePath = pcOld;
    // Has to come before setlocale(), which looks LOCPATH up when it is called.
    setenv("LOCPATH", m_oFolder.GetPath().c_str(), 1);
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr)
        m_strError = "the locale de_DE.UTF-8 made by localedef cannot be set";
    else if (std::strcmp(std::localeconv()->decimal_point, ",") != 0)
        m_strError = "the locale de_DE.UTF-8 has no decimal comma";
}

TestCommaLocale::~TestCommaLocale() {
    std::setlocale(LC_ALL, "C");
    if (m_oOldLocalePath)
        setenv("LOCPATH", m_oOldLocalePath->c_str(), 1);
    else
        unsetenv("LOCPATH");
}
