/*
 * Checks that VistaNumberText writes numbers exactly as printf does in the "C" locale. One table
 * of values runs twice through ExpectTheTexts: once per row as a parameterised test, and once in a
 * loop while a locale with a decimal comma is in force. A last test covers the longest fixed text,
 * that of the largest double.
 */
#include "common/TestCases.h"
#include "common/TestCommaLocale.h"

#include <VistaBase/VistaNumberText.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <limits>

namespace {
struct NumberCase : NamedCase {
    double dValue;
    const char* pcNineDigits;    // %.9g
    const char* pcSixDigits;     // %.6g
    const char* pcThreeDecimals; // %.3f
};

// Negating the NaN flips its sign bit, which is what the "-nan" row depends on.
constexpr double SdNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double SdInf = std::numeric_limits<double>::infinity();

// The texts are those printf writes in the "C" locale.
const NumberCase SaNumbers[] = {
    {"Zero", 0.0, "0", "0", "0.000"},
    {"NegativeZero", -0.0, "-0", "-0", "-0.000"},
    {"Half", 1.5, "1.5", "1.5", "1.500"},
    {"Tenth", 0.1, "0.1", "0.1", "0.100"},
    {"Third", -1.0 / 3.0, "-0.333333333", "-0.333333", "-0.333"},
    {"RoundsHalfToEven", 0.0125, "0.0125", "0.0125", "0.013"},
    {"SmallExponent", 1e-7, "1e-07", "1e-07", "0.000"},
    {"Nines", 123456789.0, "123456789", "1.23457e+08", "123456789.000"},
    {"LargeExponent", 1e21, "1e+21", "1e+21", "1000000000000000000000.000"},
    {"LargestFloat", FLT_MAX, "3.40282347e+38", "3.40282e+38",
     "340282346638528859811704183484516925440.000"},
    {"SmallestSubnormalDouble", std::numeric_limits<double>::denorm_min(), "4.94065646e-324",
     "4.94066e-324", "0.000"},
    {"SmallestSubnormalFloat", std::numeric_limits<float>::denorm_min(), "1.40129846e-45",
     "1.4013e-45", "0.000"},
    {"NaN", SdNaN, "nan", "nan", "nan"},
    {"NegativeNaN", -SdNaN, "-nan", "-nan", "-nan"},
    {"Infinity", SdInf, "inf", "inf", "inf"},
    {"NegativeInfinity", -SdInf, "-inf", "-inf", "-inf"},
};

void ExpectTheTexts(const NumberCase& rCase) {
    // The second argument counts significant digits: 123456789 fits in nine, but with six it
    // becomes 1.23457e+08.
    EXPECT_EQ(VistaNumberText::General(rCase.dValue, 9), rCase.pcNineDigits);
    EXPECT_EQ(VistaNumberText::General(rCase.dValue, 6), rCase.pcSixDigits);
    // Here the argument counts decimals. 0.0125 gives 0.013 because the nearest double lies
    // slightly above the half.
    EXPECT_EQ(VistaNumberText::Fixed(rCase.dValue, 3), rCase.pcThreeDecimals);
}

class VistaNumberTextTest : public testing::TestWithParam<NumberCase> {};
} // namespace

TEST_P(VistaNumberTextTest, WritesWhatPrintfWritesInTheCLocale) {
    ExpectTheTexts(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Numbers, VistaNumberTextTest, testing::ValuesIn(SaNumbers), CaseName());

TEST(VistaNumberTextLocaleTest, KeepsThePointInALocaleWithADecimalComma) {
    TestCommaLocale oLocale;
    // Without the comma locale the loop would prove nothing, so the test stops here with a
    // failure.
    ASSERT_EQ(oLocale.GetError(), "");
    for (const NumberCase& rCase : SaNumbers) {
        // Names the row in a failure message, since all rows share one test here.
        SCOPED_TRACE(rCase.pcName);
        ExpectTheTexts(rCase);
    }
}

TEST(VistaNumberTextTest, FixedWritesTheLargestDoubleWhole) {
    const std::string strText = VistaNumberText::Fixed(-DBL_MAX, 2);
    // One sign, the 309 digits before the point, then the point and two decimals.
    EXPECT_EQ(strText.size(), 1 + 309 + 3u);
    EXPECT_EQ(strText.substr(0, 8), "-1797693");
    EXPECT_EQ(strText.substr(strText.size() - 3), ".00");
}
