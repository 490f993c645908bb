#include <VistaKernel/VistaSignalWatch.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

// Signals go to whole processes, so every case that raises one runs in a child.

TEST(VistaSignalWatchTest, NothingArrivedAtFirst) {
    VistaSignalWatch oWatch;
    EXPECT_EQ(oWatch.GetSignal(), 0);
}

TEST(VistaSignalWatchDeathTest, FirstSignalIsOnlyNoted) {
    for (const int nSignal : {SIGINT, SIGTERM}) {
        EXPECT_EXIT(
            {
                VistaSignalWatch oWatch;
                std::raise(nSignal);
                std::exit(oWatch.GetSignal() == nSignal ? 0 : 1);
            },
            testing::ExitedWithCode(0), "^$")
            << nSignal;
    }
}

TEST(VistaSignalWatchDeathTest, SecondSignalEndsTheProcessAtOnce) {
    const struct {
        int nFirst;
        int nSecond;
    } aCases[] = {{SIGTERM, SIGTERM}, {SIGINT, SIGTERM}, {SIGTERM, SIGINT}};
    for (const auto& oCase : aCases) {
        EXPECT_EXIT(
            {
                VistaSignalWatch oWatch;
                std::raise(oCase.nFirst);
                std::raise(oCase.nSecond);
                std::exit(0);
            },
            testing::KilledBySignal(oCase.nSecond), "^$");
    }
}

namespace {
void ExitWith3(int) {
    std::_Exit(3);
}
} // namespace

TEST(VistaSignalWatchDeathTest, PutsThePreviousHandlersBack) {
    for (const int nSignal : {SIGINT, SIGTERM}) {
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

TEST(VistaSignalWatchDeathTest, ANewWatchForgetsAnEarlierSignal) {
    EXPECT_EXIT(
        {
            {
                VistaSignalWatch oFirst;
                std::raise(SIGTERM);
            }
            VistaSignalWatch oSecond;
            std::exit(oSecond.GetSignal());
        },
        testing::ExitedWithCode(0), "^$");
}
