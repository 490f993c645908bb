/*
 * Feeds short texts to the configuration value parsers and checks both what they accept and what
 * they leave behind when they refuse. For parsers with one result, Attempt runs the parser on a
 * copy of a sentinel and returns a flag with the printed value, which Expect compares with the
 * case. The viewport parser fills two numbers, so its test does these steps by hand. Printing
 * results lets numbers, flags and vectors share one case type. Two plain tests cover the wording
 * of refusals and the file name parser.
 */
#include <VistaBase/VistaVector3D.h>
#include <VistaKernel/VistaConfigValue.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {
// One text through one parser: whether it is taken and, if so, what it reads as.
struct ParseCase {
    // Becomes the last part of the test name, so it has to be unique within its table and made of
    // letters and digits, without blanks.
    const char* pName;
    std::string strText;
    bool bAccepted;
    // The result as the test prints it, for example "1000.000000" for 1e3, since std::to_string
    // writes six decimals. It stays empty for refused texts, where it is not compared.
    std::string strValue;
};

// Given as the last argument of each instantiation; without it gtest would number the cases
// instead of naming them.
std::string CaseName(const testing::TestParamInfo<ParseCase>& oInfo) {
    return oInfo.param.pName;
}

// Prints w as well, so a parser that leaves it unset is noticed. Expected vectors go through this
// function too, which makes rounding to six decimals affect both sides alike.
std::string Three(const VistaVector3D& v) {
    return std::to_string(v[0]) + " " + std::to_string(v[1]) + " " + std::to_string(v[2]) + " " +
           std::to_string(v[3]);
}

// Runs a parser on a sentinel result, so a refused text must leave the sentinel alone.
template <class T, class Parse>
std::pair<bool, std::string> Attempt(const std::string& strText, T oSentinel, Parse fnParse,
                                     std::string (*pfShow)(const T&)) {
    // The parser writes to this copy, so the untouched sentinel remains for comparison.
    T oValue = oSentinel;
    const bool bAccepted = fnParse(strText, oValue);
    if (!bAccepted) {
        // Comparing printed forms loses nothing here, because the sentinels are whole numbers or
        // flags.
        EXPECT_EQ(pfShow(oValue), pfShow(oSentinel)) << "a refused text changed the result";
        return {false, ""};
    }
    return {true, pfShow(oValue)};
}

// Takes a reference although an int is cheap to copy. Attempt wants a pointer to a function of
// const T&, and a function taking a plain int does not convert to that. The other show functions
// follow the same pattern.
std::string ShowInt(const int& n) {
    return std::to_string(n);
}
std::string ShowCount(const std::uint64_t& n) {
    return std::to_string(n);
}
// Keeps the sign of zero: -0.0 prints as "-0.000000", so it can be told from 0.
std::string ShowDouble(const double& d) {
    return std::to_string(d);
}
std::string ShowBool(const bool& b) {
    return b ? "true" : "false";
}
std::string ShowVector(const VistaVector3D& v) {
    return Three(v);
}

// Looks at the value only where the case expects acceptance. If such a text was refused after all,
// the value is empty and both checks fail.
void Expect(const ParseCase& oCase, const std::pair<bool, std::string>& oResult) {
    EXPECT_EQ(oResult.first, oCase.bAccepted);
    if (oCase.bAccepted) {
        EXPECT_EQ(oResult.second, oCase.strValue);
    }
}

// Its w is 9, not the 1 that a successful parse sets, so a refused text that touched nothing but w
// would show as well.
const VistaVector3D Sv3Sentinel(9.0f, 9.0f, 9.0f, 9.0f);
} // namespace

// The number has to fill the whole text: a blank on either side, a leading plus or a trailing
// letter is refused. A comma is not a decimal sign, and 1e999, which is too large for a double, is
// refused instead of becoming infinity.
class VistaConfigValueNumberTest : public testing::TestWithParam<ParseCase> {};

// The sentinel -7 differs from each accepted result, so a parser that reports success without
// writing anything fails too.
TEST_P(VistaConfigValueNumberTest, TakesTheWholeTextAsAFiniteNumber) {
    Expect(GetParam(),
           Attempt<double>(GetParam().strText, -7.0, &VistaConfigValue::ParseNumber, &ShowDouble));
}

INSTANTIATE_TEST_SUITE_P(Texts, VistaConfigValueNumberTest,
                         testing::Values(ParseCase{"Integer", "42", true, "42.000000"},
                                         ParseCase{"Negative", "-0.5", true, "-0.500000"},
                                         ParseCase{"Exponent", "1e3", true, "1000.000000"},
                                         ParseCase{"Empty", "", false, ""},
                                         ParseCase{"LeadingBlank", " 1", false, ""},
                                         ParseCase{"TrailingBlank", "1 ", false, ""},
                                         ParseCase{"LeadingPlus", "+1", false, ""},
                                         ParseCase{"TrailingText", "1x", false, ""},
                                         ParseCase{"Infinity", "inf", false, ""},
                                         ParseCase{"NaN", "nan", false, ""},
                                         ParseCase{"OutOfRange", "1e999", false, ""},
                                         ParseCase{"Comma", "0,5", false, ""}),
                         CaseName);

// The largest accepted value is 2^64 - 1. One more has to be refused and must not wrap round to 0.
class VistaConfigValueCountTest : public testing::TestWithParam<ParseCase> {};

TEST_P(VistaConfigValueCountTest, TakesDigitsUpToTheLargest64BitValue) {
    // The type is spelled out because 77u by itself would be deduced as unsigned int, which
    // conflicts with the 64-bit type that ShowCount takes.
    Expect(GetParam(), Attempt<std::uint64_t>(GetParam().strText, 77u,
                                              &VistaConfigValue::ParseCount, &ShowCount));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, VistaConfigValueCountTest,
    testing::Values(ParseCase{"Zero", "0", true, "0"},
                    ParseCase{"Largest", "18446744073709551615", true, "18446744073709551615"},
                    ParseCase{"TooLarge", "18446744073709551616", false, ""},
                    ParseCase{"Negative", "-1", false, ""}, ParseCase{"Fraction", "1.5", false, ""},
                    ParseCase{"Empty", "", false, ""}, ParseCase{"Hex", "0x10", false, ""}),
    CaseName);

// Both ends belong to the range: 1 and 16384 are taken, 0 and 16385 are not.
class VistaConfigValueSizeTest : public testing::TestWithParam<ParseCase> {};

TEST_P(VistaConfigValueSizeTest, TakesWholeNumbersFrom1To16384) {
    Expect(GetParam(), Attempt<int>(GetParam().strText, 5, &VistaConfigValue::ParseSize, &ShowInt));
}

INSTANTIATE_TEST_SUITE_P(Texts, VistaConfigValueSizeTest,
                         testing::Values(ParseCase{"One", "1", true, "1"},
                                         ParseCase{"Largest", "16384", true, "16384"},
                                         ParseCase{"Zero", "0", false, ""},
                                         ParseCase{"TooLarge", "16385", false, ""},
                                         ParseCase{"Negative", "-800", false, ""}),
                         CaseName);

class VistaConfigValueViewportTest : public testing::TestWithParam<ParseCase> {};

TEST_P(VistaConfigValueViewportTest, TakesWidthCrossHeight) {
    // The two sentinels differ, so results that are swapped or half written can be recognised.
    int nWidth = 1;
    int nHeight = 2;
    const bool bAccepted = VistaConfigValue::ParseViewport(GetParam().strText, nWidth, nHeight);
    EXPECT_EQ(bAccepted, GetParam().bAccepted);
    const std::string strResult = std::to_string(nWidth) + "x" + std::to_string(nHeight);
    // A refusal must leave both numbers alone. In "800x0" the width is valid by itself, but
    // storing it before the height has been checked would give "800x2" here and not "1x2".
    EXPECT_EQ(strResult, bAccepted ? GetParam().strValue : "1x2");
}

INSTANTIATE_TEST_SUITE_P(Texts, VistaConfigValueViewportTest,
                         testing::Values(ParseCase{"Plain", "800x600", true, "800x600"},
                                         ParseCase{"Smallest", "1x1", true, "1x1"},
                                         ParseCase{"UpperCaseCross", "800X600", false, ""},
                                         ParseCase{"NoHeight", "800x", false, ""},
                                         ParseCase{"NoWidth", "x600", false, ""},
                                         ParseCase{"ThreeParts", "800x600x2", false, ""},
                                         ParseCase{"ZeroHeight", "800x0", false, ""},
                                         ParseCase{"Blank", "800 x 600", false, ""},
                                         ParseCase{"OneNumber", "800", false, ""}),
                         CaseName);

// The range includes its upper end, so 3600 is taken and 3600.001 is not. "-0" is accepted but has
// to come out as plain zero, because a result that kept its sign would print as "-0.000000" and
// not match.
class VistaConfigValueSecondsTest : public testing::TestWithParam<ParseCase> {};

TEST_P(VistaConfigValueSecondsTest, TakesFiniteNumbersFrom0To3600) {
    Expect(GetParam(),
           Attempt<double>(GetParam().strText, 3.0, &VistaConfigValue::ParseSeconds, &ShowDouble));
}

INSTANTIATE_TEST_SUITE_P(Texts, VistaConfigValueSecondsTest,
                         testing::Values(ParseCase{"Step", "0.011", true, "0.011000"},
                                         ParseCase{"Zero", "0", true, "0.000000"},
                                         ParseCase{"MinusZeroIsZero", "-0", true, "0.000000"},
                                         ParseCase{"AnHour", "3600", true, "3600.000000"},
                                         ParseCase{"AboveAnHour", "3600.001", false, ""},
                                         ParseCase{"BeyondFloat", "1e39", false, ""},
                                         ParseCase{"Negative", "-0.5", false, ""},
                                         ParseCase{"Infinity", "inf", false, ""}),
                         CaseName);

// Both ends are excluded here, unlike the range for seconds: 179.5 is taken, while 0 and 180 are
// refused.
class VistaConfigValueAngleTest : public testing::TestWithParam<ParseCase> {};

TEST_P(VistaConfigValueAngleTest, TakesDegreesStrictlyBetween0And180) {
    Expect(GetParam(),
           Attempt<double>(GetParam().strText, 3.0, &VistaConfigValue::ParseAngle, &ShowDouble));
}

INSTANTIATE_TEST_SUITE_P(Texts, VistaConfigValueAngleTest,
                         testing::Values(ParseCase{"Usual", "45", true, "45.000000"},
                                         ParseCase{"NearlyFlat", "179.5", true, "179.500000"},
                                         ParseCase{"Zero", "0", false, ""},
                                         ParseCase{"Flat", "180", false, ""},
                                         ParseCase{"Negative", "-45", false, ""}),
                         CaseName);

// Of the digits just 1 and 0 count as words, so "2" is refused and not read as true.
class VistaConfigValueBoolTest : public testing::TestWithParam<ParseCase> {};

TEST_P(VistaConfigValueBoolTest, TakesTheUsualWordsInAnyCase) {
    // Both sentinels, so that a refused text is seen to leave either value alone.
    for (const bool bSentinel : {false, true}) {
        // With false as the only sentinel, a parser that stored false for "maybe" would look as if
        // it had left the value alone; the run with true exposes it.
        const auto oResult =
            Attempt<bool>(GetParam().strText, bSentinel, &VistaConfigValue::ParseBool, &ShowBool);
        Expect(GetParam(), oResult);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, VistaConfigValueBoolTest,
    testing::Values(ParseCase{"True", "true", true, "true"},
                    ParseCase{"False", "false", true, "false"},
                    ParseCase{"Yes", "yes", true, "true"}, ParseCase{"No", "no", true, "false"},
                    ParseCase{"OnInCapitals", "ON", true, "true"},
                    ParseCase{"Off", "Off", true, "false"}, ParseCase{"One", "1", true, "true"},
                    ParseCase{"Zero", "0", true, "false"}, ParseCase{"Maybe", "maybe", false, ""},
                    ParseCase{"Two", "2", false, ""}, ParseCase{"Empty", "", false, ""}),
    CaseName);

// Blanks and tabs may stand before, between and after the three numbers, although ParseNumber
// refuses them around a single one. -1e39 fits a double but not a float, so it is refused instead
// of being stored as infinity.
class VistaConfigValuePointTest : public testing::TestWithParam<ParseCase> {};

TEST_P(VistaConfigValuePointTest, TakesThreeNumbersAndSetsWTo1) {
    Expect(GetParam(), Attempt<VistaVector3D>(GetParam().strText, Sv3Sentinel,
                                              &VistaConfigValue::ParsePoint, &ShowVector));
}

INSTANTIATE_TEST_SUITE_P(Texts, VistaConfigValuePointTest,
                         testing::Values(ParseCase{"Plain", "0 0 1", true,
                                                   Three(VistaVector3D(0, 0, 1, 1))},
                                         ParseCase{"TabsAndNegatives", "\t-1\t2.5  -3 ", true,
                                                   Three(VistaVector3D(-1, 2.5f, -3, 1))},
                                         ParseCase{"TwoNumbers", "0 1", false, ""},
                                         ParseCase{"FourNumbers", "0 1 2 3", false, ""},
                                         ParseCase{"Word", "0 one 2", false, ""},
                                         ParseCase{"Commas", "0,1,2", false, ""},
                                         ParseCase{"BeyondFloat", "0 -1e39 0", false, ""}),
                         CaseName);

// A vector of length 0 gives no direction. Since -0 equals 0, "-0 0 -0" is refused as well.
class VistaConfigValueDirectionTest : public testing::TestWithParam<ParseCase> {};

TEST_P(VistaConfigValueDirectionTest, RefusesTheZeroVector) {
    Expect(GetParam(), Attempt<VistaVector3D>(GetParam().strText, Sv3Sentinel,
                                              &VistaConfigValue::ParseDirection, &ShowVector));
}

INSTANTIATE_TEST_SUITE_P(Texts, VistaConfigValueDirectionTest,
                         testing::Values(ParseCase{"Up", "0 1 0", true,
                                                   Three(VistaVector3D(0, 1, 0, 1))},
                                         ParseCase{"Zero", "0 0 0", false, ""},
                                         ParseCase{"MinusZero", "-0 0 -0", false, ""}),
                         CaseName);

// The bounds 0 and 1 are valid channel values. One channel outside them refuses the whole colour
// and leaves the vector, w included, as it was.
class VistaConfigValueColorTest : public testing::TestWithParam<ParseCase> {};

TEST_P(VistaConfigValueColorTest, TakesChannelsFrom0To1) {
    Expect(GetParam(), Attempt<VistaVector3D>(GetParam().strText, Sv3Sentinel,
                                              &VistaConfigValue::ParseColor, &ShowVector));
}

INSTANTIATE_TEST_SUITE_P(Texts, VistaConfigValueColorTest,
                         testing::Values(ParseCase{"Grey", "0.1 0.1 0.1", true,
                                                   Three(VistaVector3D(0.1f, 0.1f, 0.1f, 1))},
                                         ParseCase{"Bounds", "0 1 0", true,
                                                   Three(VistaVector3D(0, 1, 0, 1))},
                                         ParseCase{"AboveOne", "1.5 0 0", false, ""},
                                         ParseCase{"BelowZero", "0 -0.1 0", false, ""},
                                         ParseCase{"TwoChannels", "1 1", false, ""}),
                         CaseName);

// A text of digits that breaks the count rule can only be too large, so its message names the
// largest value. "-5" and the empty text are not plain digits and get the general wording. The
// size rule keeps that wording even for a long run of digits, because it already states its
// limits.
TEST(VistaConfigValueTest, DescribesARefusalAsOutOfRangeOnlyForCountsOfDigits) {
    const struct {
        const char* pRule;
        const char* pText;
        const char* pExpected;
    } aCases[] = {
        {VistaConfigValue::SsCountRule, "18446744073709551616",
         "\"18446744073709551616\" is out of range: the largest is 18446744073709551615"},
        {VistaConfigValue::SsCountRule, "-5", "\"-5\" is not a whole number of 0 or more"},
        {VistaConfigValue::SsCountRule, "", "\"\" is not a whole number of 0 or more"},
        {VistaConfigValue::SsSizeRule, "99999999999999999999",
         "\"99999999999999999999\" is not a whole number from 1 to 16384"},
        {VistaConfigValue::SsFileRule, "", "\"\" is not a file name"},
    };
    for (const auto& oCase : aCases)
        EXPECT_EQ(VistaConfigValue::DescribeRefusal(oCase.pRule, oCase.pText), oCase.pExpected)
            << oCase.pText;
}

// The refused call comes first, while the string still holds "kept", so that a change would be
// seen. A lone "-" is taken like any other name.
TEST(VistaConfigValueTest, TakesAnyFileNameButTheEmptyOne) {
    std::string strFile = "kept";
    EXPECT_FALSE(VistaConfigValue::ParseFileName("", strFile));
    EXPECT_EQ(strFile, "kept");
    EXPECT_TRUE(VistaConfigValue::ParseFileName("-", strFile));
    EXPECT_EQ(strFile, "-");
}
