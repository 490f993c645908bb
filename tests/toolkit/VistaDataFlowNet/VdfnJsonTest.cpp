/*
 * Checks the text that VdfnJson produces for floats, four-component vectors and strings. Numbers
 * are tested for reading back exactly, for their exact spelling and for keeping the decimal point
 * under another locale. Strings go through one parameterized test fed by a table of named cases.
 * Expected texts are compared whole, so a change of digit count or escape style fails here.
 */
#include "common/TestCases.h"
#include "common/TestCommaLocale.h"

#include <VistaBase/VistaVector3D.h>
#include <VistaDataFlowNet/VdfnJson.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace {
struct TextCase : NamedCase {
    // A std::string rather than a C string, so that an input can hold a NUL byte.
    std::string strIn;
    std::string strOut;
};
} // namespace

TEST(VdfnJsonTest, NumbersReadBackToTheSameFloat) {
    // 16777217 is 2^24 + 1, which no float can hold, so that literal is already rounded to
    // 16777216; 1e-45f becomes the smallest subnormal.
    const float afValues[] = {0.0f,    0.1f,    1.0f / 3.0f, -2.5e-7f,  16777217.0f,
                              FLT_MIN, FLT_MAX, 1e-45f,      123456.7f, -0.011f};
    for (const float fValue : afValues) {
        const std::string strText = VdfnJson::FormatNumber(fValue);
        EXPECT_EQ(std::strtof(strText.c_str(), nullptr), fValue) << strText;
    }
}

TEST(VdfnJsonTest, NumbersUseAtMostNineDigitsAndNullForNonFinite) {
    const struct {
        // A double, so 0.1f arrives widened with its float error and shows it in the ninth digit,
        // while the tiny error of 3 * 0.011 is rounded away. Ten digits no longer fit: 1234567890
        // turns into 1.23456789e+09.
        double dValue;
        const char* pText;
    } aCases[] = {
        {0.0, "0"},
        {-0.0, "-0"},
        {0.1f, "0.100000001"},
        {0.033, "0.033"},
        {3 * 0.011, "0.033"},
        {1e-10, "1e-10"},
        {123456789.0, "123456789"},
        {1234567890.0, "1.23456789e+09"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto& oCase : aCases)
        EXPECT_EQ(VdfnJson::FormatNumber(oCase.dValue), oCase.pText);
}

TEST(VdfnJsonTest, VectorsAreArraysOfFourNumbers) {
    EXPECT_EQ(VdfnJson::FormatVector(VistaVector3D(1.0f, 0.5f, -2.0f, 1.0f)), "[1,0.5,-2,1]");
    // A NaN component becomes null in its own place, so the array still has four entries.
    EXPECT_EQ(VdfnJson::FormatVector(VistaVector3D(0.1f, std::nanf(""), 0.0f, 0.0f)),
              "[0.100000001,null,0,0]");
}

// A Python script may switch the process to a locale with a decimal comma; the trace stays JSON.
TEST(VdfnJsonTest, NumbersKeepThePointInALocaleWithADecimalComma) {
    TestCommaLocale oLocale;
    // Stops here if the locale is not in force, since the checks below would then prove nothing.
    ASSERT_EQ(oLocale.GetError(), "");
    EXPECT_EQ(VdfnJson::FormatNumber(1.5), "1.5");
    EXPECT_EQ(VdfnJson::FormatNumber(0.1f), "0.100000001");
    EXPECT_EQ(VdfnJson::FormatVector(VistaVector3D(1.0f, 0.5f, -2.0f, 1.0f)), "[1,0.5,-2,1]");
}

class VdfnJsonStringTest : public testing::TestWithParam<TextCase> {};

TEST_P(VdfnJsonStringTest, EscapesWhatJsonRequires) {
    EXPECT_EQ(VdfnJson::FormatString(GetParam().strIn), GetParam().strOut);
}

// "OtherControls" passes the length 3 because a string built from the bare literal would end at
// the NUL. Each byte that is not part of valid UTF-8 turns into U+FFFD, the bytes ef bf bd, so the
// two bytes of "Overlong" give two of them.
INSTANTIATE_TEST_SUITE_P(
    Texts, VdfnJsonStringTest,
    testing::Values(
        TextCase{"Plain", "SphereColor", "\"SphereColor\""}, TextCase{"Empty", "", "\"\""},
        TextCase{"Quote", "say \"hi\"", "\"say \\\"hi\\\"\""},
        TextCase{"Backslash", "a\\b", "\"a\\\\b\""}, TextCase{"Slash", "a/b", "\"a/b\""},
        TextCase{"ShortEscapes", "\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
        TextCase{"OtherControls", std::string("\x01\x1f\0", 3), "\"\\u0001\\u001f\\u0000\""},
        TextCase{"DeleteStays", "\x7f", "\"\x7f\""},
        TextCase{"Utf8Stays", "gr\xc3\xbc\xc3\x9f", "\"gr\xc3\xbc\xc3\x9f\""},
        // Escaped as ASCII is, beside UTF-8.
        TextCase{"Utf8WithEscapes", "\xc3\xbc\"\n\x01", "\"\xc3\xbc\\\"\\n\\u0001\""},
        // Not UTF-8: a Latin-1 byte, a sequence cut short, an overlong form, a lone continuation.
        TextCase{"Latin1Byte", "gr\xfc\xdf", "\"gr\xef\xbf\xbd\xef\xbf\xbd\""},
        TextCase{"CutShort", "a\xc3", "\"a\xef\xbf\xbd\""},
        TextCase{"Overlong", "\xc0\xaf", "\"\xef\xbf\xbd\xef\xbf\xbd\""},
        TextCase{"LoneContinuation", "\x80z", "\"\xef\xbf\xbdz\""}),
    CaseName());
