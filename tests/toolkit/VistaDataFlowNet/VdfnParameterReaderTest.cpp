/*
 * Tests how VdfnParameterReader turns the attribute texts in a node's "param" list into floats,
 * ints, strings and choices, and what it throws when it cannot. NodeWith builds such a list,
 * OwnedReader keeps it together with its reader, and ErrorOf turns an exception into a text to
 * compare. Two tables hold the accepted and the refused floats; single tests cover the locale, the
 * round trip through VdfnJson, defaults and undeclared names. Messages are compared whole, so
 * rewording one means changing it here too.
 */
#include "common/TestCases.h"
#include "common/TestCommaLocale.h"

#include <VistaAspects/VistaPropertyList.h>
#include <VistaBase/VistaExceptionBase.h>
#include <VistaDataFlowNet/VdfnJson.h>
#include <VistaDataFlowNet/VdfnParameterReader.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {
using eNonFinite = VdfnParameterReader::eNonFinite;
using Params = std::vector<std::pair<std::string, std::string>>;

// A node's property list with the given <param> attributes.
VistaPropertyList NodeWith(const Params& vecParams) {
    VistaPropertyList oParam;
    for (const auto& [strName, strValue] : vecParams)
        oParam.SetValue(strName, strValue);
    VistaPropertyList oNode;
    oNode.SetValue("name", "n");
    // The attributes sit one level down, under "param", beside the node's own "name".
    oNode.SetPropertyListValue("param", oParam);
    return oNode;
}

// A reader together with the list it reads, which must outlive it.
class OwnedReader {
public:
    explicit OwnedReader(const Params& vecParams)
        : m_oNode(NodeWith(vecParams)), m_oReader(m_oNode) {}
    // Lets a test write OwnedReader(...)->GetFloat(...) in one expression. The temporary lives
    // until the end of that full expression, so only results returned by value may be kept.
    const VdfnParameterReader* operator->() const { return &m_oReader; }

private:
    // Declared before m_oReader because members are initialized in this order and the reader is
    // built from the list; destruction runs the other way round, reader first.
    VistaPropertyList m_oNode;
    VdfnParameterReader m_oReader;
};

// The message of what fn throws, or "no error".
template <class Fn> std::string ErrorOf(Fn fn) {
    try {
        // The result is dropped, so fn may return anything. Exceptions of other types are not
        // caught here and fail the test.
        fn();
    } catch (const VistaExceptionBase& oException) {
        return oException.GetExceptionText();
    }
    return "no error";
}

struct FloatCase : NamedCase {
    const char* pcText;
    // Decides only about texts that spell an infinity or NaN. A number too large for a float is
    // refused under either rule.
    eNonFinite eRule;
    float fExpected;
};

struct RefusedCase : NamedCase {
    const char* pcText;
    eNonFinite eRule;
    const char* pcMessage;
};
} // namespace

class VdfnParameterReaderFloatTest : public testing::TestWithParam<FloatCase> {};

TEST_P(VdfnParameterReaderFloatTest, AcceptsTextWhoseNearestFloatIsFinite) {
    // The default 7 is no case's expected value, so a reader that fell back to it would be
    // noticed.
    const float fValue =
        OwnedReader(Params{{"x", GetParam().pcText}})->GetFloat("x", 7.0f, GetParam().eRule);
    // NaN compares unequal even to itself, so it needs a check of its own.
    if (std::isnan(GetParam().fExpected))
        EXPECT_TRUE(std::isnan(fValue));
    else
        EXPECT_EQ(fValue, GetParam().fExpected);
    // Equality treats 0 and -0 as the same; the sign bit shows that "-1e-400" keeps its minus.
    EXPECT_EQ(std::signbit(fValue), std::signbit(GetParam().fExpected));
}

// Range is judged after rounding to the nearest float: 3.4028235e38 lies slightly above FLT_MAX
// but rounds down to it. Numbers too small for a float are no error and become a zero with the
// sign of the text. That also holds where the text is below the range of double, or where its
// exponent of twenty digits would overflow a long long.
INSTANTIATE_TEST_SUITE_P(
    Texts, VdfnParameterReaderFloatTest,
    testing::Values(
        FloatCase{"Plain", "1.5", eNonFinite::REFUSE, 1.5f},
        FloatCase{"Blanks", " -2 ", eNonFinite::REFUSE, -2.0f},
        FloatCase{"PlusSign", "+0.25", eNonFinite::REFUSE, 0.25f},
        FloatCase{"Exponent", "1e2", eNonFinite::REFUSE, 100.0f},
        FloatCase{"LargestFloatAsTheTraceWritesIt", "3.40282347e+38", eNonFinite::REFUSE, FLT_MAX},
        FloatCase{"LowestFloat", "-3.40282347e+38", eNonFinite::REFUSE, -FLT_MAX},
        FloatCase{"RoundsDownToTheLargestFloat", "3.4028235e38", eNonFinite::REFUSE, FLT_MAX},
        FloatCase{"SmallestSubnormal", "1.40129846e-45", eNonFinite::REFUSE,
                  std::numeric_limits<float>::denorm_min()},
        FloatCase{"BelowEveryFloatIsZero", "1e-50", eNonFinite::REFUSE, 0.0f},
        FloatCase{"FarBelowEveryDoubleIsZero", "-1e-400", eNonFinite::REFUSE, -0.0f},
        FloatCase{"ManyDigitsFarBelowEveryDouble", "10e-400", eNonFinite::REFUSE, 0.0f},
        FloatCase{"ExponentBeyondLongLong", "1e-99999999999999999999", eNonFinite::REFUSE, 0.0f},
        FloatCase{"InfinityWhereAccepted", "-inf", eNonFinite::ACCEPT,
                  -std::numeric_limits<float>::infinity()},
        FloatCase{"NaNWhereAccepted", "nan", eNonFinite::ACCEPT,
                  std::numeric_limits<float>::quiet_NaN()}),
    CaseName());

class VdfnParameterReaderRefusedTest : public testing::TestWithParam<RefusedCase> {};

TEST_P(VdfnParameterReaderRefusedTest, RefusesWithOneWordingPerRule) {
    const OwnedReader oReader(Params{{"x", GetParam().pcText}});
    // The parameter is present, so a bad text must throw and not quietly give the default.
    EXPECT_EQ(ErrorOf([&] { oReader->GetFloat("x", 0.0f, GetParam().eRule); }),
              GetParam().pcMessage);
}

// There are three wordings: not a number, beyond float range, and not finite. 3.40282357e+38 is
// just past the midpoint between FLT_MAX and 2^128, so it no longer rounds down. "1e999" is a
// range error even where infinities are accepted, because it spells a number. "0.001e400" is
// 1e397, so its leading zeros must not make it pass for a small number. An empty text is refused
// too and does not count as missing.
INSTANTIATE_TEST_SUITE_P(
    Texts, VdfnParameterReaderRefusedTest,
    testing::Values(
        RefusedCase{"Word", "abc", eNonFinite::REFUSE, "parameter 'x': 'abc' is not a number"},
        RefusedCase{"Empty", "", eNonFinite::ACCEPT, "parameter 'x': '' is not a number"},
        RefusedCase{"TrailingText", "10cm", eNonFinite::REFUSE,
                    "parameter 'x': '10cm' is not a number"},
        RefusedCase{"DecimalComma", "0,5", eNonFinite::REFUSE,
                    "parameter 'x': '0,5' is not a number"},
        RefusedCase{"TwoSigns", "+-1", eNonFinite::REFUSE, "parameter 'x': '+-1' is not a number"},
        RefusedCase{"JustBeyondTheLargestFloat", "3.40282357e+38", eNonFinite::ACCEPT,
                    "parameter 'x': '3.40282357e+38' lies beyond float range"},
        RefusedCase{"BeyondFloat", "-1e39", eNonFinite::REFUSE,
                    "parameter 'x': '-1e39' lies beyond float range"},
        RefusedCase{"BeyondDouble", "1e999", eNonFinite::ACCEPT,
                    "parameter 'x': '1e999' lies beyond float range"},
        RefusedCase{"FractionFarBeyondEveryDouble", "0.001e400", eNonFinite::REFUSE,
                    "parameter 'x': '0.001e400' lies beyond float range"},
        RefusedCase{"ExponentBeyondLongLong", "-1e+99999999999999999999", eNonFinite::REFUSE,
                    "parameter 'x': '-1e+99999999999999999999' lies beyond float range"},
        RefusedCase{"Infinity", "inf", eNonFinite::REFUSE,
                    "parameter 'x': 'inf' is not a finite number"},
        RefusedCase{"NaN", "nan", eNonFinite::REFUSE,
                    "parameter 'x': 'nan' is not a finite number"},
        // The message is one line, and sends the terminal nothing.
        RefusedCase{"ControlCharactersAreEscaped", "1\n\x1b[2J", eNonFinite::REFUSE,
                    "parameter 'x': '1\\n\\x1b[2J' is not a number"}),
    CaseName());

// Graph files reloaded under --watch are read after scripts ran, and a script may have switched
// the process to a locale with a decimal comma.
TEST(VdfnParameterReaderTest, FloatsReadAlikeInALocaleWithADecimalComma) {
    TestCommaLocale oLocale;
    ASSERT_EQ(oLocale.GetError(), "");
    EXPECT_EQ(VdfnParameterReader::ParseFloat("x", "1.5"), 1.5f);
    // Numbers with a point also go through the cases outside float range: 1.5e-50 becomes zero
    // without an error, while 0.5e39, which is 5e38, exceeds FLT_MAX of about 3.4e38.
    EXPECT_EQ(ErrorOf([] { return VdfnParameterReader::ParseFloat("x", "1.5e-50"); }), "no error");
    EXPECT_EQ(VdfnParameterReader::ParseFloat("x", "-1.5e-50"), -0.0f);
    // The comma stays refused although the locale in force would read it as a decimal sign.
    EXPECT_EQ(ErrorOf([] { VdfnParameterReader::ParseFloat("x", "0,5"); }),
              "parameter 'x': '0,5' is not a number");
    EXPECT_EQ(ErrorOf([] { VdfnParameterReader::ParseFloat("x", "0.5e39"); }),
              "parameter 'x': '0.5e39' lies beyond float range");
}

TEST(VdfnParameterReaderTest, EveryNumberTheTraceWritesReadsBackAsTheSameFloat) {
    // FLT_MAX is written with nine digits as 3.40282347e+38, a little more than its true value, so
    // it reads back only if the reader rounds before it judges the range.
    const float afValues[] = {
        0.0f,        -0.0f,   0.1f,    1.0f / 3.0f, -2.5e-7f,
        16777217.0f, FLT_MIN, FLT_MAX, -FLT_MAX,    std::numeric_limits<float>::denorm_min()};
    for (const float fValue : afValues) {
        const std::string strText = VdfnJson::FormatNumber(fValue);
        const float fRead = VdfnParameterReader::ParseFloat("x", strText);
        EXPECT_EQ(fRead, fValue) << strText;
        EXPECT_EQ(std::signbit(fRead), std::signbit(fValue)) << strText;
    }
}

TEST(VdfnParameterReaderTest, AMissingParameterTakesItsDefault) {
    const OwnedReader oReader(Params{});
    EXPECT_FALSE(oReader->Has("x"));
    EXPECT_EQ(oReader->GetFloat("x", 2.5f), 2.5f);
    EXPECT_EQ(oReader->GetInt("x", -3), -3);
    EXPECT_EQ(oReader->GetString("x", "plain"), "plain");
    EXPECT_EQ(oReader->GetChoice("x", {"a", "b"}, "b"), "b");
    // There is no default to fall back on here, so a missing parameter is an error.
    EXPECT_EQ(ErrorOf([&] { oReader->GetRequiredString("x"); }), "the parameter 'x' is missing");
    // A node without <param> reads the same.
    const VistaPropertyList oNoParam;
    EXPECT_EQ(VdfnParameterReader(oNoParam).GetFloat("x", 1.0f), 1.0f);
}

TEST(VdfnParameterReaderTest, ReadsWholeNumbersTextsAndChoices) {
    // Numbers may have blanks around them and a leading plus. 2147483648 is one more than the
    // largest 32-bit int.
    const OwnedReader oReader(Params{{"n", " +12 "},
                                     {"big", "2147483648"},
                                     {"half", "1.5"},
                                     {"s", " kept as written "},
                                     {"mode", "fast"},
                                     {"wrong", "Fast"},
                                     {"broken", "fa\rst"}});
    EXPECT_EQ(oReader->GetInt("n", 0), 12);
    EXPECT_EQ(ErrorOf([&] { oReader->GetInt("big", 0); }),
              "parameter 'big': '2147483648' lies beyond int range");
    EXPECT_EQ(ErrorOf([&] { oReader->GetInt("half", 0); }),
              "parameter 'half': '1.5' is not a whole number");
    // Blanks are part of a string, unlike around a number.
    EXPECT_EQ(oReader->GetString("s", ""), " kept as written ");
    EXPECT_EQ(oReader->GetRequiredString("s"), " kept as written ");
    EXPECT_EQ(oReader->GetChoice("mode", {"slow", "fast"}, "slow"), "fast");
    // Choices are compared exactly, so "Fast" does not match "fast", and the message lists the
    // choices in the order given.
    EXPECT_EQ(ErrorOf([&] {
                  oReader->GetChoice("wrong", {"slow", "fast"}, "slow");
              }),
              "parameter 'wrong': 'Fast' is not one of: slow, fast");
    // The carriage return appears in the message as a backslash and an r, which keeps the message
    // on one line.
    EXPECT_EQ(ErrorOf([&] {
                  oReader->GetChoice("broken", {"slow", "fast"}, "slow");
              }),
              "parameter 'broken': 'fa\\rst' is not one of: slow, fast");
}

TEST(VdfnParameterReaderTest, CheckNamesRefusesTheFirstUndeclaredAttribute) {
    // The fields are the name, a description of the value and the default.
    const std::vector<VdfnParameterSpec> vecMinMax = {{"min", "a number", "0"},
                                                      {"max", "a number", "1"}};
    // Leaving out a declared parameter, here "min", is fine; only names that are not declared are
    // refused.
    EXPECT_EQ(ErrorOf([&] {
                  OwnedReader(Params{{"max", "2"}})->CheckNames(vecMinMax);
              }),
              "no error");
    // Names have to match as a whole: "maximum" is refused although it begins with "max".
    EXPECT_EQ(ErrorOf([&] {
                  OwnedReader(Params{{"min", "0"}, {"maximum", "2"}})->CheckNames(vecMinMax);
              }),
              "unknown parameter 'maximum'; it takes: min, max");
    // An empty declaration means that the node takes no parameters, so any attribute is refused.
    EXPECT_EQ(ErrorOf([&] {
                  OwnedReader(Params{{"speed", "2"}})->CheckNames({});
              }),
              "unknown parameter 'speed'; it takes none");
    EXPECT_EQ(ErrorOf([&] { OwnedReader(Params{})->CheckNames({}); }), "no error");
}
