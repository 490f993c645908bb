#include <VistaKernel/VistaFrameClock.h>

#include <gtest/gtest.h>

#include <cstdint>

namespace {
// The wall clock the tests move by hand.
double SdNow = 0.0;
double FakeNow() {
    return SdNow;
}
// A wall clock that runs on by itself, to show a fixed step does not look at it.
double SdRunning = 0.0;
double RunningNow() {
    return SdRunning += 0.37;
}
} // namespace

TEST(VistaFrameClockTest, FixedStepGivesExactlyFrameTimesStep) {
    VistaFrameClock oClock(0.011, &RunningNow);
    double dSum = 0.0;
    bool bSumDrifted = false;
    for (std::uint64_t nFrame = 0; nFrame < 10000; ++nFrame) {
        const double dTime = oClock.GetFrameTime(nFrame);
        ASSERT_EQ(dTime, static_cast<double>(nFrame) * 0.011) << "frame " << nFrame;
        bSumDrifted = bSumDrifted || dSum != dTime;
        dSum += 0.011;
    }
    // Adding the step up would not have given these times.
    EXPECT_TRUE(bSumDrifted);
    EXPECT_EQ(oClock.GetFrameTime(0), 0.0);
}

TEST(VistaFrameClockTest, WallClockStartsAtZeroWithFrameZero) {
    VistaFrameClock oClock(0.0, &FakeNow);
    const struct {
        std::uint64_t nFrame;
        double dNow;
        double dExpected;
    } aSteps[] = {
        {0, 100.0, 0.0},
        {1, 100.25, 0.25},
        {2, 100.25, 0.25},
        {3, 101.5, 1.5},
        // Frame 0 again starts a new run.
        {0, 200.0, 0.0},
        {1, 200.5, 0.5},
    };
    for (const auto& oStep : aSteps) {
        SdNow = oStep.dNow;
        EXPECT_EQ(oClock.GetFrameTime(oStep.nFrame), oStep.dExpected)
            << "frame " << oStep.nFrame << " at " << oStep.dNow;
    }
}

TEST(VistaFrameClockTest, DefaultWallClockNeverRunsBackwards) {
    VistaFrameClock oClock;
    double dPrevious = oClock.GetFrameTime(0);
    EXPECT_EQ(dPrevious, 0.0);
    for (std::uint64_t nFrame = 1; nFrame < 100; ++nFrame) {
        const double dTime = oClock.GetFrameTime(nFrame);
        EXPECT_GE(dTime, dPrevious);
        dPrevious = dTime;
    }
}
