/*
 * Checks the single line that a VistaDiagnostic formats itself into, and that an exception thrown
 * with a diagnostic has this line as its what() text while its separate fields stay readable.
 */
#include "common/TestCases.h"

#include <VistaBase/VistaDiagnostic.h>

#include <gtest/gtest.h>

#include <string>

namespace {
struct FormatCase : NamedCase {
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
        // The exception is caught as its base class, so the cast is needed to reach the
        // diagnostic. The assertion after it ends the test before a null pointer would be used.
        const auto* pDiagnostic = dynamic_cast<const VistaDiagnosticException*>(&oException);
        ASSERT_NE(pDiagnostic, nullptr);
        EXPECT_EQ(pDiagnostic->GetDiagnostic().strFile, "g.xml");
        EXPECT_EQ(pDiagnostic->GetDiagnostic().nLine, 3);
        EXPECT_EQ(pDiagnostic->GetDiagnostic().strMessage, "a problem");
        EXPECT_TRUE(pDiagnostic->GetDiagnostic().IsError());
    }
}
