#include "common/TestCases.h"
#include "common/TestDirectory.h"

#include <VistaKernel/VistaOutputFile.h>
#include <VistaKernel/VistaSignalWatch.h>

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

// Signals go to whole processes, so every case that raises one runs in a child.

namespace {
// The text that opens each entry below goes to the NamedCase base, which aggregate initialisation
// fills before the two signals.
struct SignalPair : NamedCase {
    int nFirst;
    int nSecond;
};

// Different signals come in both orders, so that keeping the first cannot be mistaken for
// preferring a certain signal.
const SignalPair SaPairs[] = {
    {"InterruptTwice", SIGINT, SIGINT},          {"TerminateTwice", SIGTERM, SIGTERM},
    {"InterruptThenTerminate", SIGINT, SIGTERM}, {"TerminateThenInterrupt", SIGTERM, SIGINT},
    {"HangUpThenTerminate", SIGHUP, SIGTERM},    {"TerminateThenHangUp", SIGTERM, SIGHUP},
};

// Longer than the grace in which a second signal is the same request.
void WaitOutTheGrace() {
    // The grace has to stay below these 1.1 seconds; if it is made longer, this wait must grow
    // with it.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
}

// Written inside a signal handler and read by the code it interrupted, which is what volatile
// sig_atomic_t is for.
volatile std::sig_atomic_t SnHooked = 0;
volatile std::sig_atomic_t SnHookCalls = 0;

void Hook(int nSignal) {
    SnHooked = nSignal;
    // A separate read and write, enough here because the cases with this hook raise their signals
    // in a single thread.
    SnHookCalls = SnHookCalls + 1;
}

// Atomic, unlike the counter above, because handlers in several threads may call the hook at the
// same moment.
std::atomic<int> SnHookCallsTogether{0};

void CountHookCall(int) {
    SnHookCallsTogether.fetch_add(1);
}

// Threads that meet at a barrier and each raise a signal of their own, round after round, each
// round with a new watch: true when every round made one request.
bool RaiseTogetherInThreads() {
    const int anSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGTERM};
    for (int nRound = 0; nRound < 300; ++nRound) {
        // A new watch forgets the signal of the round before. With one watch for all rounds, later
        // signals would be second ones and could end the process.
        VistaSignalWatch oWatch;
        SnHookCallsTogether = 0;
        VistaSignalWatch::SetInterruptHook(&CountHookCall);
        // Counts down from 4 as the threads arrive; at 0 all of them go on.
        std::atomic<int> nWaiting{static_cast<int>(std::size(anSignals))};
        std::vector<std::thread> vecThreads;
        for (const int nSignal : anSignals)
            vecThreads.emplace_back([&nWaiting, nSignal] {
                nWaiting.fetch_sub(1);
                // Spins instead of sleeping, so that the threads leave the barrier as close
                // together as possible.
                while (nWaiting.load() != 0) {
                }
                // Aimed at the calling thread, so each thread runs the handler itself. It has run
                // by the time the call returns, so after the joins the hook's count is final.
                pthread_kill(pthread_self(), nSignal);
            });
        for (std::thread& rThread : vecThreads)
            rThread.join();
        // Which of the signals wins is open, so only a value other than 0 is asked for.
        if (SnHookCallsTogether != 1 || VistaSignalWatch::GetSignal() == 0)
            return false;
    }
    return true;
}

void ExitWith3(int) {
    // Ends the process without exit handlers, which a signal handler may do. Status 3 differs from
    // 0 and from 128 plus a signal number, so it shows that this handler ran.
    std::_Exit(3);
}
} // namespace

TEST(VistaSignalWatchTest, NothingArrivedAtFirst) {
    VistaSignalWatch oWatch;
    EXPECT_EQ(VistaSignalWatch::GetSignal(), 0);
}

// GoogleTest runs suites whose names end in DeathTest before the others.
class VistaSignalWatchPairDeathTest : public testing::TestWithParam<SignalPair> {};

// The child ends with 0 only if the first signal is still the recorded one and the hook was called
// once, with that signal. The pattern "^$" demands an empty standard error.
TEST_P(VistaSignalWatchPairDeathTest, ASecondSignalWithinTheGraceIsTheSameRequest) {
    EXPECT_EXIT(
        {
            VistaSignalWatch oWatch;
            VistaSignalWatch::SetInterruptHook(&Hook);
            std::raise(GetParam().nFirst);
            std::raise(GetParam().nSecond);
            std::exit(VistaSignalWatch::GetSignal() == GetParam().nFirst &&
                              SnHooked == GetParam().nFirst && SnHookCalls == 1
                          ? 0
                          : 1);
        },
        testing::ExitedWithCode(0), "^$");
}

// SIGINT is 2 and SIGTERM 15 on Linux, so the expected status is 130 or 143. The last line of the
// child is reached only if the second signal did not end it.
TEST_P(VistaSignalWatchPairDeathTest, ASecondSignalAfterTheGraceEndsTheProcessAtOnce) {
    EXPECT_EXIT(
        {
            VistaSignalWatch oWatch;
            std::raise(GetParam().nFirst);
            WaitOutTheGrace();
            std::raise(GetParam().nSecond);
            std::exit(0);
        },
        testing::ExitedWithCode(128 + GetParam().nSecond), "^$");
}

// The kernel, and with it the watch, goes before the interpreter's exit handlers run: a signal
// then still belongs to the request of the first one, within the grace and after it.
TEST_P(VistaSignalWatchPairDeathTest, ASecondSignalOnceTheWatchIsGoneIsTakenAsBefore) {
    EXPECT_EXIT(
        {
            {
                VistaSignalWatch oWatch;
                std::raise(GetParam().nFirst);
            }
            std::raise(GetParam().nSecond);
            if (VistaSignalWatch::GetSignal() != GetParam().nFirst)
                std::exit(1);
            WaitOutTheGrace();
            std::raise(GetParam().nSecond);
            std::exit(2);
        },
        testing::ExitedWithCode(128 + GetParam().nSecond), "^$");
}

// Exit handlers do not run then, but an output's temporary goes all the same.
TEST(VistaSignalWatchDeathTest, ASecondSignalAfterTheGraceRemovesTheOutputsTemporaries) {
    const TestDirectory oDirectory;
    const std::string strFile = oDirectory.GetFile("out.txt");
    EXPECT_EXIT(
        {
            VistaSignalWatch oWatch;
            std::string strError;
            VistaOutputFile oFile;
            if (!oFile.Open(strFile, "test file", strError))
                std::exit(1);
            std::raise(SIGTERM);
            WaitOutTheGrace();
            std::raise(SIGTERM);
            std::exit(0);
        },
        testing::ExitedWithCode(128 + SIGTERM), "^$");
    // Looked at by the parent after the child has gone: neither a temporary nor out.txt itself may
    // be left.
    EXPECT_TRUE(std::filesystem::is_empty(oDirectory.GetPath()));
}

// Signals sent to the process together may be handled at the same moment by several threads,
// each of which masks them only for itself, as when `timeout` signals the process and then its
// group: still one request, handed to the hook once, and nothing ends the process.
TEST(VistaSignalWatchDeathTest, SignalsHandledTogetherInSeveralThreadsAreOneRequest) {
    // A signal wrongly taken for a second request would end the child with 128 plus its number
    // instead of 0.
    EXPECT_EXIT(std::exit(RaiseTogetherInThreads() ? 0 : 1), testing::ExitedWithCode(0), "^$");
}

INSTANTIATE_TEST_SUITE_P(Signals, VistaSignalWatchPairDeathTest, testing::ValuesIn(SaPairs),
                         CaseName());

// The inner braces end the watch before the signal is raised. Status 3 means that the handler from
// before is back; 0 would mean that the watch's handler was still there.
TEST(VistaSignalWatchDeathTest, PutsThePreviousHandlersBack) {
    for (const int nSignal : {SIGINT, SIGTERM, SIGHUP}) {
        EXPECT_EXIT(
            {
                std::signal(nSignal, &ExitWith3);
                { VistaSignalWatch oWatch; }
                std::raise(nSignal);
                std::exit(0);
            },
            testing::ExitedWithCode(3), "^$");
    }
}

// The handlers a watch left in place for the end of its run are its own, not the ones found
// before: a later watch puts back those found before the first.
TEST(VistaSignalWatchDeathTest, AWatchAfterOneThatLeftItsHandlersPutsTheFirstOnesBack) {
    for (const int nSignal : {SIGINT, SIGTERM, SIGHUP}) {
        EXPECT_EXIT(
            {
                std::signal(nSignal, &ExitWith3);
                {
                    VistaSignalWatch oFirst;
                    std::raise(nSignal);
                }
                { VistaSignalWatch oSecond; }
                std::raise(nSignal);
                std::exit(0);
            },
            testing::ExitedWithCode(3), "^$");
    }
}

// The recorded signal itself is the exit status, so a leftover SIGTERM would show as 15 instead of
// 0.
TEST(VistaSignalWatchDeathTest, ANewWatchForgetsAnEarlierSignal) {
    EXPECT_EXIT(
        {
            {
                VistaSignalWatch oFirst;
                std::raise(SIGTERM);
            }
            VistaSignalWatch oSecond;
            std::exit(VistaSignalWatch::GetSignal());
        },
        testing::ExitedWithCode(0), "^$");
}

// A blocked signal stays pending when raised. Status 0 requires that building the watch lets it
// through, and that it has been recorded by the time of the next call.
TEST(VistaSignalWatchDeathTest, ASignalBlockedBeforeTheWatchArrivesWhenItStarts) {
    EXPECT_EXIT(
        {
            sigset_t oSet;
            sigemptyset(&oSet);
            sigaddset(&oSet, SIGTERM);
            sigprocmask(SIG_BLOCK, &oSet, nullptr);
            std::raise(SIGTERM);
            VistaSignalWatch oWatch;
            std::exit(VistaSignalWatch::GetSignal() == SIGTERM ? 0 : 1);
        },
        testing::ExitedWithCode(0), "^$");
}

// The signal raised inside the block must read as 0 there and as SIGINT once the block's scope has
// ended, so it is delayed and not lost.
TEST(VistaSignalWatchDeathTest, ABlockHoldsSignalsBackUntilItEnds) {
    EXPECT_EXIT(
        {
            VistaSignalWatch oWatch;
            int nDuring = -1;
            {
                VistaSignalWatch::Block oBlock;
                std::raise(SIGINT);
                nDuring = VistaSignalWatch::GetSignal();
            }
            std::exit(nDuring == 0 && VistaSignalWatch::GetSignal() == SIGINT ? 0 : 1);
        },
        testing::ExitedWithCode(0), "^$");
}

// With the foreign handler still in place the child would end with 3.
TEST(VistaSignalWatchDeathTest, ReinstallTakesTheHandlersBackFromOtherCode) {
    EXPECT_EXIT(
        {
            VistaSignalWatch oWatch;
            std::signal(SIGTERM, &ExitWith3);
            VistaSignalWatch::Reinstall();
            std::raise(SIGTERM);
            std::exit(VistaSignalWatch::GetSignal() == SIGTERM ? 0 : 1);
        },
        testing::ExitedWithCode(0), "^$");
}

// The forked process inherits the handlers of the watch, yet a signal must end it as if nothing
// caught it. The parent therefore asks for death by that signal, not for an exit status.
TEST(VistaSignalWatchDeathTest, AForkedProcessEndsByTheSignalsTheWatchCatches) {
    for (const int nSignal : {SIGINT, SIGTERM, SIGHUP}) {
        EXPECT_EXIT(
            {
                VistaSignalWatch oWatch;
                const pid_t nChild = fork();
                if (nChild == 0) {
                    std::raise(nSignal);
                    // Reached only if the signal was caught. _exit() skips the exit handlers and
                    // buffered output copied from the parent.
                    _exit(0);
                }
                int nStatus = 0;
                waitpid(nChild, &nStatus, 0);
                std::exit(WIFSIGNALED(nStatus) && WTERMSIG(nStatus) == nSignal ? 0 : 1);
            },
            testing::ExitedWithCode(0), "^$")
            << nSignal;
    }
}
