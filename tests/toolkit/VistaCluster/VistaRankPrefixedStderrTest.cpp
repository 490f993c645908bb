#include <VistaCluster/VistaRankPrefixedStderr.h>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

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

// A child ended without exit handlers, as a script's os._exit() or MPI's abort ends a rank; its
// standard error is a pipe read to its end, as mpirun reads a rank's: the end comes once the
// copier has passed everything on.
TEST(VistaRankPrefixedStderrTest, NothingIsLostWhenTheProcessEndsWithoutExitHandlers) {
    int anPipe[2];
    ASSERT_EQ(pipe(anPipe), 0);
    std::fflush(stderr);
    const pid_t nChild = fork();
    ASSERT_GE(nChild, 0);
    if (nChild == 0) {
        dup2(anPipe[1], STDERR_FILENO);
        close(anPipe[0]);
        close(anPipe[1]);
        VistaRankPrefixedStderr oPrefix("rank 1: ");
        std::cerr << "last words" << std::endl;
        const char acRaw[] = "and no line end";
        (void)!write(STDERR_FILENO, acRaw, sizeof acRaw - 1);
        _exit(3);
    }
    close(anPipe[1]);
    std::string strText;
    char acBuffer[256];
    for (ssize_t nBytes; (nBytes = read(anPipe[0], acBuffer, sizeof acBuffer)) > 0;)
        strText.append(acBuffer, static_cast<std::size_t>(nBytes));
    close(anPipe[0]);
    int nStatus = 0;
    ASSERT_EQ(waitpid(nChild, &nStatus, 0), nChild);
    EXPECT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 3);
    EXPECT_EQ(strText, "rank 1: last words\nrank 1: and no line end");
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

// Standard error as a packet socket keeps every write apart, as they reach a reader that merges
// several processes' output (mpirun): a line written in pieces has to arrive as one write, with
// or without a prefix.
TEST(VistaRankPrefixedStderrTest, ALineWrittenInPiecesLeavesInOneWrite) {
    for (const std::string strPrefix : {"", "rank 1: "}) {
        int anSockets[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, anSockets), 0);
        std::fflush(stderr);
        const int nSaved = dup(STDERR_FILENO);
        dup2(anSockets[0], STDERR_FILENO);
        {
            VistaRankPrefixedStderr oLines(strPrefix);
            std::cerr << "node '"
                      << "mixer"
                      << "' is not valid" << std::endl;
            std::cerr << "first\nsecond" << std::endl;
        }
        dup2(nSaved, STDERR_FILENO);
        close(nSaved);
        close(anSockets[0]);
        std::vector<std::string> vecWrites;
        char acPacket[4096];
        for (ssize_t nBytes; (nBytes = recv(anSockets[1], acPacket, sizeof acPacket, 0)) > 0;)
            vecWrites.emplace_back(acPacket, static_cast<std::size_t>(nBytes));
        close(anSockets[1]);
        std::string strText;
        for (const std::string& rWrite : vecWrites) {
            EXPECT_EQ(rWrite.back(), '\n') << "a write ends inside a line: '" << rWrite << "'";
            strText += rWrite;
        }
        EXPECT_EQ(strText, strPrefix + "node 'mixer' is not valid\n" + strPrefix + "first\n" +
                               strPrefix + "second\n");
    }
}
