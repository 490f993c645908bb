#include <VistaCluster/VistaRankPrefixedStderr.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace {
// Runs in the death test's child: every way of writing to standard error, then an exit() while
// the prefix is still in force, with a last line that has no line end.
void WriteEverywayAndExit() {
    VistaRankPrefixedStderr oPrefix("rank 2: ");
    std::cerr << "from C++" << std::endl;
    std::fprintf(stderr, "from C\nand a second line\n");
    std::fflush(stderr);
    const char acRaw[] = "from the file descriptor\n";
    (void)!write(STDERR_FILENO, acRaw, sizeof acRaw - 1);
    std::cerr << "unfinished";
    std::exit(3);
}
} // namespace

TEST(VistaRankPrefixedStderrTest, EveryLineGetsThePrefixAndNothingIsLostAtExit) {
    EXPECT_EXIT(WriteEverywayAndExit(), testing::ExitedWithCode(3),
                testing::Eq("rank 2: from C++\nrank 2: from C\nrank 2: and a second line\n"
                            "rank 2: from the file descriptor\nrank 2: unfinished"));
}

TEST(VistaRankPrefixedStderrTest, StandardErrorIsItselfAgainAfterwards) {
    testing::internal::CaptureStderr();
    {
        VistaRankPrefixedStderr oPrefix("rank 1: ");
        std::cerr << "inside" << std::endl;
    }
    std::cerr << "outside" << std::endl;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "rank 1: inside\noutside\n");
}
