#include "DfnsphereProcess.h"
#include "PngImage.h"
#include "TraceLog.h"
#include "common/TestCases.h"
#include "common/TestDirectory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace {
// Recolours the sphere in every frame; in frame 3 (its fourth evaluation) the callback does what
// the case says, and the script's top level may do something of its own after registering.
std::string Script(const std::string& strTopLevel, const std::string& strInFrame3) {
    return "import os\n"
           "import signal\n"
           "import sys\n"
           "import time\n"
           "\n"
           "frames = [0]\n"
           "\n"
           "def wait_for_release():\n"
           "    while not os.path.exists('release'):\n"
           "        time.sleep(0.01)\n"
           "\n"
           "def evaluate():\n"
           "    frames[0] += 1\n"
           "    dfnNode.setOutPortValue('red', frames[0] / 100.0)\n"
           "    if frames[0] == 4:\n" +
           (strInFrame3.empty() ? std::string("        pass\n") : strInFrame3) +
           "\n"
           "dfnNode.registerOutPortFloat('red')\n"
           "dfnNode.registerEvalCallback(evaluate)\n" +
           strTopLevel;
}

const char* const SpcGraph = R"(<graph>
  <node name="hold" type="Python"><param path="hold.py"/></node>
  <node name="zero" type="Constant"/>
  <node name="mix" type="ColorChanger"/>
  <node name="sphere" type="Action"><param object="SphereColor"/></node>
  <edge fromnode="hold" fromport="red" tonode="mix" toport="change_red"/>
  <edge fromnode="zero" fromport="out" tonode="mix" toport="change_green"/>
  <edge fromnode="zero" fromport="out" tonode="mix" toport="change_blue"/>
  <edge fromnode="mix" fromport="color" tonode="sphere" toport="color"/>
</graph>
)";

// What the callback of frame 3 may do.
const char* const SpcLoop = "        print('looping', flush=True)\n"
                            "        while True:\n"
                            "            pass\n";
const char* const SpcSleep = "        print('sleeping', flush=True)\n"
                             "        time.sleep(1000)\n";
// Survives the interruption, then holds the frame until the test releases it. It says so inside
// the try, so that a signal sent once it has said so is always caught.
const char* const SpcHold = "        try:\n"
                            "            print('holding', flush=True)\n"
                            "            wait_for_release()\n"
                            "        except KeyboardInterrupt:\n"
                            "            print('interrupted', flush=True)\n"
                            "            wait_for_release()\n";

// The trace file as it was before the run: a run that ends before its first frame leaves it.
const char* const SpcOldTrace = "an older trace\n";
// The trace's last frame when the run left the old trace alone.
constexpr int SnUntouched = -1;

struct SignalCase : NamedCase {
    std::string strTopLevel;
    std::string strInFrame3;
    bool bCheck;
    std::vector<std::string> vecMoreArgs;
    // Standard output to wait for before the first signal; empty: the signal is sent right
    // after the start and waits, blocked, until dfnsphere takes it.
    std::string strWaitFor;
    int nFirst;
    // Standard output to wait for after the first signal; empty: none.
    std::string strWaitAfterFirst;
    // 0: none.
    int nSecond;
    // The second signal comes after the grace of one second rather than at once.
    bool bLate;
    // The test creates the file that lets a held frame end.
    bool bRelease;
    int nStatus;
    std::string strOut;
    int nLastFrame;
    bool bScreenshot;
    // More environment for dfnsphere, "NAME=value" each.
    std::vector<std::string> vecEnvironment;
};

SignalCase Case(const char* pcName) {
    SignalCase oCase{};
    oCase.pcName = pcName;
    oCase.nFirst = SIGTERM;
    return oCase;
}
} // namespace

class SignalE2ETest : public testing::TestWithParam<SignalCase> {
protected:
    TestDirectory m_oDirectory;
};

TEST_P(SignalE2ETest, EndsAsTheRulesSay) {
    const SignalCase& rCase = GetParam();
    m_oDirectory.Write("hold.py", Script(rCase.strTopLevel, rCase.strInFrame3));
    m_oDirectory.Write("hold.xml", SpcGraph);
    m_oDirectory.Write("trace.jsonl", SpcOldTrace);
    std::vector<std::string> vecArgs = {"--check"};
    if (!rCase.bCheck) {
        vecArgs = {"--offscreen", "--size",       "64x48",   "--trace",
                   "trace.jsonl", "--screenshot", "shot.png"};
        vecArgs.insert(vecArgs.end(), rCase.vecMoreArgs.begin(), rCase.vecMoreArgs.end());
    }
    vecArgs.push_back("hold.xml");
    DfnsphereOptions oOptions;
    oOptions.bDisplay = !rCase.bCheck;
    oOptions.strWorkingDirectory = m_oDirectory.GetPath();
    oOptions.vecEnvironment = rCase.vecEnvironment;
    if (rCase.strWaitFor.empty())
        oOptions.vecBlockedSignals = {rCase.nFirst};
    const double dGuard = 60.0 * DfnsphereProcess::GetTimeScale();

    DfnsphereProcess oProcess(vecArgs, oOptions);
    if (!rCase.strWaitFor.empty()) {
        ASSERT_TRUE(oProcess.WaitForOutput(rCase.strWaitFor, dGuard)) << "never got there";
    }
    oProcess.SendSignal(rCase.nFirst);
    if (rCase.nSecond != 0 && !rCase.bLate)
        oProcess.SendSignal(rCase.nSecond);
    if (!rCase.strWaitAfterFirst.empty()) {
        ASSERT_TRUE(oProcess.WaitForOutput(rCase.strWaitAfterFirst, dGuard))
            << "the signal never arrived";
    }
    if (rCase.nSecond != 0 && rCase.bLate) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        oProcess.SendSignal(rCase.nSecond);
    }
    if (rCase.bRelease)
        m_oDirectory.Write("release", "");

    DfnsphereResult oResult;
    ASSERT_TRUE(oProcess.WaitFor(dGuard, oResult)) << "still running";
    EXPECT_EQ(oResult.nExitCode, rCase.nStatus) << oResult.strErr;
    EXPECT_EQ(oResult.nSignal, 0);
    EXPECT_EQ(oResult.strErr, "");
    EXPECT_EQ(oResult.strOut, rCase.strOut);
    const std::string strTrace = m_oDirectory.Read("trace.jsonl");
    if (rCase.nLastFrame == SnUntouched) {
        EXPECT_EQ(strTrace, SpcOldTrace);
    } else {
        const TraceLog oTrace(strTrace);
        EXPECT_EQ(oTrace.GetStrayLines().size(), 0u) << strTrace;
        EXPECT_EQ(oTrace.GetLastFrame(), static_cast<unsigned long>(rCase.nLastFrame));
    }
    const std::string strShot = m_oDirectory.GetFile("shot.png");
    if (rCase.bScreenshot) {
        const PngImage oImage(strShot);
        ASSERT_TRUE(oImage.IsValid());
        EXPECT_EQ(oImage.GetWidth(), 64);
    } else {
        EXPECT_FALSE(std::filesystem::exists(strShot));
    }
    // No temporary output is left behind.
    for (const auto& rEntry : std::filesystem::directory_iterator(m_oDirectory.GetPath()))
        EXPECT_NE(rEntry.path().filename().string()[0], '.') << rEntry.path();
}

namespace {
std::vector<SignalCase> Cases() {
    std::vector<SignalCase> vecCases;
    auto fnAdd = [&](SignalCase oCase) { vecCases.push_back(std::move(oCase)); };

    // Before anything else, even the interpreter: nothing ran, nothing was written.
    for (const auto& [pcName, nSignal] : {std::pair{"BeforeTheInterpreterTerminate", SIGTERM},
                                          std::pair{"BeforeTheInterpreterInterrupt", SIGINT},
                                          std::pair{"BeforeTheInterpreterHangUp", SIGHUP}}) {
        SignalCase oCase = Case(pcName);
        oCase.nFirst = nSignal;
        oCase.nLastFrame = SnUntouched;
        fnAdd(oCase);
    }

    // While a script's top level runs, as the graphs are built: it is interrupted, the run
    // ends before any frame, and what it printed is kept.
    SignalCase oTopLoop = Case("TopLevelLoop");
    oTopLoop.strTopLevel = "print('top', flush=True)\nwhile True:\n    pass\n";
    oTopLoop.strWaitFor = "top\n";
    oTopLoop.strOut = "top\n";
    oTopLoop.nLastFrame = SnUntouched;
    fnAdd(oTopLoop);

    SignalCase oTopSleep = oTopLoop;
    oTopSleep.pcName = "TopLevelSleepInterrupt";
    oTopSleep.strTopLevel = "print('top', flush=True)\ntime.sleep(1000)\n";
    oTopSleep.nFirst = SIGINT;
    fnAdd(oTopSleep);

    // The script signals its own process, and the test sends none (signal 0 only probes): one
    // sent after it could come later than the second signal's grace, under load, and end the
    // process at once.
    SignalCase oSelf = oTopLoop;
    oSelf.pcName = "TopLevelSignalsItself";
    oSelf.strTopLevel = "print('top', flush=True)\n"
                        "os.kill(os.getpid(), signal.SIGTERM)\n"
                        "while True:\n"
                        "    pass\n";
    oSelf.nFirst = 0;
    fnAdd(oSelf);

    // A check that is interrupted did not finish checking.
    for (const auto& [pcName, nSignal] : {std::pair{"CheckInTopLevelTerminate", SIGTERM},
                                          std::pair{"CheckInTopLevelInterrupt", SIGINT}}) {
        SignalCase oCheck = oTopSleep;
        oCheck.pcName = pcName;
        oCheck.bCheck = true;
        oCheck.nFirst = nSignal;
        oCheck.nStatus = 128 + nSignal;
        fnAdd(oCheck);
    }
    SignalCase oCheckEarly = Case("CheckBeforeTheInterpreter");
    oCheckEarly.bCheck = true;
    oCheckEarly.nStatus = 128 + SIGTERM;
    oCheckEarly.nLastFrame = SnUntouched;
    fnAdd(oCheckEarly);

    // In a callback that loops or sleeps: the call is interrupted, its frame abandoned, and the
    // frame before it is the last one traced and drawn. With a frame limit too.
    for (const auto& [pcName, nSignal, pcInFrame3, pcWaitFor, bFrames] :
         {std::tuple{"CallbackLoopTerminate", SIGTERM, SpcLoop, "looping\n", false},
          std::tuple{"CallbackLoopInterrupt", SIGINT, SpcLoop, "looping\n", false},
          std::tuple{"CallbackLoopHangUp", SIGHUP, SpcLoop, "looping\n", false},
          std::tuple{"CallbackSleepTerminate", SIGTERM, SpcSleep, "sleeping\n", false},
          std::tuple{"CallbackSleepWithFramesTerminate", SIGTERM, SpcSleep, "sleeping\n", true},
          std::tuple{"CallbackLoopWithFramesInterrupt", SIGINT, SpcLoop, "looping\n", true}}) {
        SignalCase oCase = Case(pcName);
        oCase.nFirst = nSignal;
        oCase.strInFrame3 = pcInFrame3;
        oCase.strWaitFor = pcWaitFor;
        oCase.strOut = pcWaitFor;
        if (bFrames)
            oCase.vecMoreArgs = {"--frames", "1000000"};
        oCase.nLastFrame = 2;
        oCase.bScreenshot = true;
        fnAdd(oCase);
    }

    // Output still in the script's buffers arrives after the signal: standard output is block
    // buffered here, as in a pipe, whatever the tests' own environment says.
    for (const auto& [pcName, nSignal] : {std::pair{"BufferedOutputKeptTerminate", SIGTERM},
                                          std::pair{"BufferedOutputKeptHangUp", SIGHUP}}) {
        SignalCase oCase = Case(pcName);
        oCase.nFirst = nSignal;
        oCase.strTopLevel = "print('top')\n";
        oCase.strInFrame3 = "        print('pending')\n"
                            "        os.write(1, b'looping\\n')\n"
                            "        while True:\n"
                            "            pass\n";
        oCase.strWaitFor = "looping\n";
        oCase.strOut = "looping\ntop\npending\n";
        oCase.nLastFrame = 2;
        oCase.bScreenshot = true;
        oCase.vecEnvironment = {"PYTHONUNBUFFERED="};
        fnAdd(oCase);
    }

    // In the middle of a frame whose callback survives the interruption: the frame is finished,
    // traced and drawn, and the run ends after it. A second signal at once is the same request.
    SignalCase oHeld = Case("MidFrameTerminate");
    oHeld.strInFrame3 = SpcHold;
    oHeld.strWaitFor = "holding\n";
    oHeld.strWaitAfterFirst = "interrupted\n";
    oHeld.bRelease = true;
    oHeld.strOut = "holding\ninterrupted\n";
    oHeld.nLastFrame = 3;
    oHeld.bScreenshot = true;
    fnAdd(oHeld);

    SignalCase oHeldFrames = oHeld;
    oHeldFrames.pcName = "MidFrameWithFramesInterrupt";
    oHeldFrames.nFirst = SIGINT;
    oHeldFrames.vecMoreArgs = {"--frames", "1000000"};
    fnAdd(oHeldFrames);

    for (const auto& [pcName, nFirst, nSecond] :
         {std::tuple{"DuplicateTerminate", SIGTERM, SIGTERM},
          std::tuple{"DuplicateInterruptThenTerminate", SIGINT, SIGTERM},
          std::tuple{"DuplicateHangUpThenTerminate", SIGHUP, SIGTERM}}) {
        SignalCase oDuplicate = oHeld;
        oDuplicate.pcName = pcName;
        oDuplicate.nFirst = nFirst;
        oDuplicate.nSecond = nSecond;
        fnAdd(oDuplicate);
    }

    // A second signal after the grace ends the process at once: the held frame never ends.
    for (const auto& [pcName, nFirst, nSecond] :
         {std::tuple{"LateSecondTerminate", SIGTERM, SIGTERM},
          std::tuple{"LateSecondInterrupt", SIGTERM, SIGINT},
          std::tuple{"LateSecondHangUp", SIGINT, SIGHUP}}) {
        SignalCase oLate = oHeld;
        oLate.pcName = pcName;
        oLate.nFirst = nFirst;
        oLate.nSecond = nSecond;
        oLate.bLate = true;
        oLate.bRelease = false;
        oLate.nStatus = 128 + nSecond;
        oLate.nLastFrame = 2;
        oLate.bScreenshot = false;
        fnAdd(oLate);
    }
    // The statistics are written at the end, which never comes: their temporary goes.
    SignalCase oLateStatistics = vecCases.back();
    oLateStatistics.pcName = "LateSecondWithStatistics";
    oLateStatistics.vecMoreArgs = {"--stats-json", "stats.json"};
    fnAdd(oLateStatistics);
    return vecCases;
}
} // namespace

INSTANTIATE_TEST_SUITE_P(Moments, SignalE2ETest, testing::ValuesIn(Cases()), CaseName());
