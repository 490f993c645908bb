/*
 * Checks how a VistaDiagnostic becomes text and how it travels in an exception. Two tables of
 * cases drive Format and Printable, one run per row, each run named through CaseName; a plain test
 * throws through VISTA_THROW_DIAGNOSTIC and looks at what the handler receives. The expected texts
 * are exact, so a change of wording, order or escaping shows up here.
 */
#include "common/TestCases.h"

#include <VistaBase/VistaDiagnostic.h>

#include <gtest/gtest.h>

#include <string>

namespace {
struct FormatCase : NamedCase {
    // Filled in the order file, line, message, severity. A row that leaves out the severity
    // expects a text without the "warning: " prefix.
    VistaDiagnostic oDiagnostic;
    const char* pcLine;
};
} // namespace

class VistaDiagnosticFormatTest : public testing::TestWithParam<FormatCase> {};

TEST_P(VistaDiagnosticFormatTest, IsOneLineWithFileAndLineFirst) {
    EXPECT_EQ(GetParam().oDiagnostic.Format(), GetParam().pcLine);
}

INSTANTIATE_TEST_SUITE_P(
    Diagnostics, VistaDiagnosticFormatTest,
    testing::Values(FormatCase{"Error", {"g.xml", 4, "a problem"}, "g.xml:4: a problem"},
                    FormatCase{"TheWholeFile",
                               {"g.xml", 0, "cannot read the file"},
                               "g.xml:0: cannot read the file"},
                    FormatCase{"NoFile",
                               {"", 0, "cannot read configuration file \"x\""},
                               "cannot read configuration file \"x\""},
                    FormatCase{"Warning",
                               {"g.xml", 7, "a doubt", VistaDiagnostic::eSeverity::WARNING},
                               "warning: g.xml:7: a doubt"},
                    FormatCase{"WarningWithoutFile",
                               {"", 0, "a doubt", VistaDiagnostic::eSeverity::WARNING},
                               "warning: a doubt"}),
    CaseName());

TEST(VistaDiagnosticTest, AnExceptionCarriesItAndSaysItsLine) {
    try {
        VISTA_THROW_DIAGNOSTIC("g.xml", 3, "a problem");
    } catch (const VistaExceptionBase& oException) {
        EXPECT_STREQ(oException.what(), "g.xml:3: a problem");
        // The handler catches the base class, so the cast proves that the thrown object is the
        // type that carries the diagnostic. The ASSERT after it ends the test before a null
        // pointer is used.
        const auto* pDiagnostic = dynamic_cast<const VistaDiagnosticException*>(&oException);
        ASSERT_NE(pDiagnostic, nullptr);
        EXPECT_EQ(pDiagnostic->GetDiagnostic().strFile, "g.xml");
        EXPECT_EQ(pDiagnostic->GetDiagnostic().nLine, 3);
        EXPECT_EQ(pDiagnostic->GetDiagnostic().strMessage, "a problem");
        EXPECT_TRUE(pDiagnostic->GetDiagnostic().IsError());
    }
}

namespace {
struct PrintableCase : NamedCase {
    const char* pcText;
    const char* pcPrintable;
};

// "\x1b" is one byte, "\\x1b" the four characters expected for it. A hex escape takes in every hex
// digit that follows, so the character after one must not be such a digit, as with the 'z' in
// "a\x9bz". In "LeadByteThenC1", 0xe2 is not followed by a continuation byte and is escaped by
// itself; 0xc2 0x9b is then a control character and is escaped too.
const PrintableCase SaPrintable[] = {
    {"PlainText", "a <b> & 'c'", "a <b> & 'c'"},
    {"LineBreaksAndTab", "a\nb\r\tc", "a\\nb\\r\\tc"},
    {"C0AndDelete", "\x1b[31m\x01\x7f", "\\x1b[31m\\x01\\x7f"},
    {"Csi", "a\xc2\x9b?25l", "a\\xc2\\x9b?25l"},
    {"NextLine", "a\xc2\x85z", "a\\xc2\\x85z"},
    {"FirstAndLastC1", "\xc2\x80\xc2\x9f", "\\xc2\\x80\\xc2\\x9f"},
    {"NoBreakSpaceIsNoControl", "a\xc2\xa0z", "a\xc2\xa0z"},
    {"UmlautEuroAndEmoji", "\xc3\xa4 \xe2\x82\xac \xf0\x9f\x98\x80",
     "\xc3\xa4 \xe2\x82\xac \xf0\x9f\x98\x80"},
    {"StrayContinuationByte", "a\x9bz", "a\\x9bz"},
    {"Latin1Umlaut", "\xe4z", "\\xe4z"},
    {"SequenceCutShort", "a\xe2\x82", "a\\xe2\\x82"},
    {"OverlongSlash", "\xc0\xaf", "\\xc0\\xaf"},
    {"Surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
    {"BeyondUnicode", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
    {"LeadByteThenC1", "\xe2\xc2\x9b", "\\xe2\\xc2\\x9b"},
};

class VistaDiagnosticPrintableTest : public testing::TestWithParam<PrintableCase> {};
} // namespace

TEST_P(VistaDiagnosticPrintableTest, EscapesControlsAndBytesThatAreNotUtf8) {
    EXPECT_EQ(VistaDiagnostic::Printable(GetParam().pcText), GetParam().pcPrintable);
}

INSTANTIATE_TEST_SUITE_P(Texts, VistaDiagnosticPrintableTest, testing::ValuesIn(SaPrintable),
                         CaseName());
