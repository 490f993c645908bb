/*
 * Checks a list of named properties that hold text or nested lists. Values go in as text and are
 * converted by the typed getters, so bad text only shows up when it is read, as an exception
 * naming the key and the text. The tests cover lookup, missing keys and copying first, then run
 * tables of good and bad texts through the getters.
 */
#include "common/TestCases.h"

#include <VistaAspects/VistaPropertyList.h>
#include <VistaBase/VistaExceptionBase.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

// Keys are case-sensitive, and size() counts the top level only: "name" and "param" make 2, while
// the nested "min" is not counted.
TEST(VistaPropertyListTest, LooksUpExactKeysAndNestedLists) {
    VistaPropertyList oParams;
    oParams.SetValue("min", "0.5");
    VistaPropertyList oList;
    oList.SetValue("name", "rng");
    oList.SetPropertyListValue("param", oParams);

    EXPECT_TRUE(oList.HasProperty("name"));
    EXPECT_FALSE(oList.HasProperty("Name"));
    EXPECT_EQ(oList.GetStringValue("name"), "rng");
    const VistaPropertyList& oSub = oList.GetPropertyConstRef("param").GetPropertyListConstRef();
    EXPECT_EQ(oSub.GetDoubleValue("min"), 0.5);
    EXPECT_EQ(oList.size(), 2u);
}

// A missing key yields an empty property instead of an error, so lookups can be chained through
// nested lists without a test at each level. Both missing keys must give the same address, which
// shows that one shared object stands in for them.
TEST(VistaPropertyListTest, MissingKeyGivesSharedEmptyPropertyAndList) {
    const VistaPropertyList oList;
    const VistaProperty& oMissing = oList.GetPropertyConstRef("param");
    EXPECT_EQ(oMissing.GetPropertyType(), VistaProperty::PROPT_NIL);
    EXPECT_TRUE(oMissing.GetPropertyListConstRef().empty());
    EXPECT_FALSE(oMissing.GetPropertyListConstRef().HasProperty("min"));
    EXPECT_EQ(&oMissing, &oList.GetPropertyConstRef("other"));
    EXPECT_EQ(oList.GetStringValue("path"), "");
    // A text property has no nested list either.
    VistaPropertyList oText;
    oText.SetValue("param", "not a list");
    EXPECT_TRUE(oText.GetPropertyConstRef("param").GetPropertyListConstRef().empty());
}

// Both the inner list and the outer one are changed after the copy was taken. The copy must still
// read 1; if it shared the nested list with oOuter, it would read 2.
TEST(VistaPropertyListTest, CopiesAreDeep) {
    VistaPropertyList oInner;
    oInner.SetValue("a", "1");
    VistaPropertyList oOuter;
    oOuter.SetPropertyListValue("sub", oInner);
    VistaPropertyList oCopy = oOuter;
    oInner.SetValue("a", "2");
    oOuter.SetPropertyListValue("sub", oInner);
    EXPECT_EQ(oCopy.GetPropertyConstRef("sub").GetPropertyListConstRef().GetIntValue("a"), 1);
    EXPECT_EQ(oOuter.GetPropertyConstRef("sub").GetPropertyListConstRef().GetIntValue("a"), 2);
}

struct GoodNumber {
    const char* pcText;
    double dExpected;
};

class VistaPropertyListGoodDoubleTest : public testing::TestWithParam<GoodNumber> {};

// Compared exactly, without a tolerance: the text "0.1" has to give the same double as the literal
// 0.1.
TEST_P(VistaPropertyListGoodDoubleTest, Parses) {
    VistaPropertyList oList;
    oList.SetValue("v", GetParam().pcText);
    EXPECT_EQ(oList.GetDoubleValue("v"), GetParam().dExpected);
}

// A leading plus sign and blanks on either side are accepted for numbers.
INSTANTIATE_TEST_SUITE_P(Numbers, VistaPropertyListGoodDoubleTest,
                         testing::Values(GoodNumber{"0", 0.0}, GoodNumber{"-2.5", -2.5},
                                         GoodNumber{"+3", 3.0}, GoodNumber{" 7 ", 7.0},
                                         GoodNumber{"1e3", 1000.0}, GoodNumber{"0.1", 0.1}));

struct BadValue : NamedCase {
    // Selects the getter under test, so that one test body serves the double, int and bool
    // conversions.
    std::function<void(const VistaPropertyList&)> fnRead;
    const char* pcText;
    const char* pcMessage;
};

class VistaPropertyListBadValueTest : public testing::TestWithParam<BadValue> {};

TEST_P(VistaPropertyListBadValueTest, ThrowsNamingKeyAndText) {
    VistaPropertyList oList;
    // The key is fixed to "min" because the readers ask for it and the expected messages name it.
    oList.SetValue("min", GetParam().pcText);
    try {
        GetParam().fnRead(oList);
        FAIL() << "no exception";
    } catch (const VistaExceptionBase& e) {
        EXPECT_EQ(e.GetExceptionText(), GetParam().pcMessage);
    }
}

// The readers drop the result: in these cases the getter has to throw before it returns one.
const auto ReadDouble = [](const VistaPropertyList& o) { o.GetDoubleValue("min"); };
const auto ReadInt = [](const VistaPropertyList& o) { o.GetIntValue("min"); };
const auto ReadBool = [](const VistaPropertyList& o) { o.GetBoolValue("min"); };

// Text that is no number and a number that does not fit get different messages: 1e999 is beyond
// the largest double, about 1.8e308, and 99999999999 is beyond a 32-bit int. Spellings of NaN and
// infinity are refused although the C library's strtod reads them. The message quotes the text
// unchanged, leading blank included. A boolean takes no sign, so "+1" fails here while "+3" is a
// good double.
INSTANTIATE_TEST_SUITE_P(
    Values, VistaPropertyListBadValueTest,
    testing::Values(
        BadValue{"EmptyDouble", ReadDouble, "", "property 'min': '' is not a number"},
        BadValue{"WordDouble", ReadDouble, "abc", "property 'min': 'abc' is not a number"},
        BadValue{"TrailingGarbage", ReadDouble, "1.5x", "property 'min': '1.5x' is not a number"},
        BadValue{"Overflow", ReadDouble, "1e999", "property 'min': '1e999' is out of range"},
        BadValue{"NaN", ReadDouble, "nan", "property 'min': 'nan' is not a number"},
        BadValue{"Infinity", ReadDouble, "inf", "property 'min': 'inf' is not a number"},
        BadValue{"NegativeInfinity", ReadDouble, " -Infinity",
                 "property 'min': ' -Infinity' is not a number"},
        BadValue{"FractionAsInt", ReadInt, "1.5", "property 'min': '1.5' is not a whole number"},
        BadValue{"IntOverflow", ReadInt, "99999999999",
                 "property 'min': '99999999999' is out of range"},
        BadValue{"WordAsBool", ReadBool, "maybe",
                 "property 'min': 'maybe' is not a boolean (true/false, yes/no, on/off, 1/0)"},
        BadValue{"SignedTrue", ReadBool, "+true",
                 "property 'min': '+true' is not a boolean (true/false, yes/no, on/off, 1/0)"},
        BadValue{"SignedYes", ReadBool, " +yes",
                 "property 'min': ' +yes' is not a boolean (true/false, yes/no, on/off, 1/0)"},
        BadValue{"SignedOne", ReadBool, "+1",
                 "property 'min': '+1' is not a boolean (true/false, yes/no, on/off, 1/0)"}),
    CaseName());

// Unlike GetStringValue(), which gives an empty string for a missing key, the number getter
// throws. Its message also differs from the one for a key that is present with empty text.
TEST(VistaPropertyListTest, NumberReadOfMissingKeyThrows) {
    const VistaPropertyList oList;
    try {
        oList.GetDoubleValue("max");
        FAIL() << "no exception";
    } catch (const VistaExceptionBase& e) {
        EXPECT_EQ(e.GetExceptionText(), "property 'max' is not set");
    }
}

// Upper and lower case are both accepted. The same key is set again in each round, so SetValue()
// must replace the former text.
TEST(VistaPropertyListTest, BoolReadsTheUsualSpellings) {
    VistaPropertyList oList;
    for (const char* pcTrue : {"true", "TRUE", "yes", "On", "1"}) {
        oList.SetValue("b", pcTrue);
        EXPECT_TRUE(oList.GetBoolValue("b")) << pcTrue;
    }
    for (const char* pcFalse : {"false", "No", "off", "0"}) {
        oList.SetValue("b", pcFalse);
        EXPECT_FALSE(oList.GetBoolValue("b")) << pcFalse;
    }
}
