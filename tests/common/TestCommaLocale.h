#pragma once

#include "common/TestDirectory.h"

#include <optional>
#include <string>

// Switches the process's C locale to de_DE.UTF-8, which writes and reads numbers with a decimal
// comma, as a Python script in a graph may with locale.setlocale, and back to "C" when the object
// goes. The locale is compiled with localedef into a folder of the object's own, so that none
// needs to be installed; the sources come with the `locales` package, which `make deps` installs.
//     TestCommaLocale oLocale;
//     ASSERT_EQ(oLocale.GetError(), "");
class TestCommaLocale {
public:
    TestCommaLocale();
    TestCommaLocale(const TestCommaLocale&) = delete;
    TestCommaLocale& operator=(const TestCommaLocale&) = delete;
    ~TestCommaLocale();

    // Empty when the locale is in use; otherwise why it is not.
    const std::string& GetError() const { return m_strError; }

private:
    TestDirectory m_oFolder;
    std::string m_strError;
    std::optional<std::string> m_oOldLocalePath; // LOCPATH as it was
};
