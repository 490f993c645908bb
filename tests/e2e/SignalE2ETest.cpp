#include "DfnsphereProcess.h"
#include "PngImage.h"
#include "TraceLog.h"
#include "common/TestCases.h"
#include "common/TestDirectory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

namespace {
// Recolours the sphere in every frame and, in the third frame (frame 2), holds the frame until a
// file "release" appears in the working directory: a signal can then be sent while a frame is
// surely in progress, and the test decides when that frame may end.
const char* const SpcScript = R"(import os
import sys
import time

frames = [0]

def evaluate():
    frames[0] += 1
    dfnNode.setOutPortValue("red", frames[0] / 100.0)
    if frames[0] == 3:
        sys.stdout.write("holding\n")
        sys.stdout.flush()
        while not os.path.exists("release"):
            time.sleep(0.01)

dfnNode.registerOutPortFloat("red")
dfnNode.registerEvalCallback(evaluate)
)";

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

// Whether the process has a handler of its own for the signal, from the mask of caught signals
// in /proc/PID/status.
bool Catches(pid_t nPid, int nSignal) {
    std::ifstream ifsStatus("/proc/" + std::to_string(nPid) + "/status");
    for (std::string strLine; std::getline(ifsStatus, strLine);) {
        if (strLine.rfind("SigCgt:", 0) == 0)
            return ((std::stoull(strLine.substr(7), nullptr, 16) >> (nSignal - 1)) & 1u) != 0;
    }
    return false;
}

// The kernel's handler steps aside for both signals once it has noted the first one; until then
// a second signal could arrive before the first was handled and be merged with it.
bool WaitUntilHandled(pid_t nPid, double dSeconds) {
    const auto oDeadline = std::chrono::steady_clock::now() +
                           std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                               std::chrono::duration<double>(dSeconds));
    while (Catches(nPid, SIGINT) || Catches(nPid, SIGTERM)) {
        if (std::chrono::steady_clock::now() >= oDeadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::string Read(const std::string& strFile) {
    std::ifstream ifsFile(strFile);
    std::ostringstream ossText;
    ossText << ifsFile.rdbuf();
    return ossText.str();
}

struct SignalCase : NamedCase {
    int nFirst;
    // 0: none.
    int nSecond;
};
} // namespace

// Starts an unlimited run of the holding graph and waits until frame 2 is held, with the
// kernel's handlers in place.
class SignalE2ETest : public testing::TestWithParam<SignalCase> {
protected:
    void SetUp() override {
        m_oDirectory.Write("hold.py", SpcScript);
        m_oDirectory.Write("hold.xml", SpcGraph);
        DfnsphereOptions oOptions;
        oOptions.strWorkingDirectory = m_oDirectory.GetPath();
        m_pProcess = std::make_unique<DfnsphereProcess>(
            std::vector<std::string>{"--offscreen", "--size", "64x48", "--trace", GetTrace(),
                                     "--screenshot", GetScreenshot(), "hold.xml"},
            oOptions);
        ASSERT_TRUE(m_pProcess->WaitForOutput("holding\n", 60.0 * DfnsphereProcess::GetTimeScale()))
            << "frame 2 never came";
        ASSERT_TRUE(Catches(m_pProcess->GetPid(), SIGINT));
        ASSERT_TRUE(Catches(m_pProcess->GetPid(), SIGTERM));
    }

    // Sends the signal and waits until the kernel noted it, while frame 2 is still held.
    void SignalWhileHeld(int nSignal) {
        m_pProcess->SendSignal(nSignal);
        ASSERT_TRUE(WaitUntilHandled(m_pProcess->GetPid(), 30.0 * DfnsphereProcess::GetTimeScale()))
            << "signal " << nSignal << " never handled";
        DfnsphereResult oResult;
        ASSERT_FALSE(m_pProcess->WaitFor(0.0, oResult))
            << "ended in the middle of a frame: " << oResult.strErr;
    }

    DfnsphereResult WaitForEnd() {
        DfnsphereResult oResult;
        EXPECT_TRUE(m_pProcess->WaitFor(60.0 * DfnsphereProcess::GetTimeScale(), oResult))
            << "still running";
        return oResult;
    }

    std::string GetTrace() const { return m_oDirectory.GetFile("trace.jsonl"); }
    std::string GetScreenshot() const { return m_oDirectory.GetFile("shot.png"); }
    void Release() const { m_oDirectory.Write("release", ""); }

    TestDirectory m_oDirectory;
    std::unique_ptr<DfnsphereProcess> m_pProcess;
};

// One signal: the frame in progress is finished, with its trace lines and the screenshot, and
// the main loop ends before the next one, with status 0.
class FirstSignalE2ETest : public SignalE2ETest {};

TEST_P(FirstSignalE2ETest, DisplayFinishesTheFrameAndEndsWith0) {
    ASSERT_NO_FATAL_FAILURE(SignalWhileHeld(GetParam().nFirst));
    Release();
    const DfnsphereResult oResult = WaitForEnd();
    EXPECT_EQ(oResult.nExitCode, 0) << oResult.strErr;
    EXPECT_EQ(oResult.nSignal, 0);
    EXPECT_EQ(oResult.strErr, "");
    EXPECT_EQ(oResult.strOut, "holding\n");
    const TraceLog oTrace(Read(GetTrace()));
    EXPECT_EQ(oTrace.GetLastFrame(), 2u);
    EXPECT_EQ(oTrace.GetValue("SphereColor", "color", 2), "[0.0299999993,0,0,1]");
    const PngImage oImage(GetScreenshot());
    ASSERT_TRUE(oImage.IsValid());
    EXPECT_EQ(oImage.GetWidth(), 64);
}

INSTANTIATE_TEST_SUITE_P(Signals, FirstSignalE2ETest,
                         testing::Values(SignalCase{"Interrupt", SIGINT, 0},
                                         SignalCase{"Terminate", SIGTERM, 0}),
                         CaseName());

// A second signal ends the process at once, by that signal: the held frame never finishes, so
// it leaves neither trace lines nor a screenshot.
class SecondSignalE2ETest : public SignalE2ETest {};

TEST_P(SecondSignalE2ETest, DisplayEndsTheProcessInTheMiddleOfTheFrame) {
    ASSERT_NO_FATAL_FAILURE(SignalWhileHeld(GetParam().nFirst));
    m_pProcess->SendSignal(GetParam().nSecond);
    const DfnsphereResult oResult = WaitForEnd();
    EXPECT_EQ(oResult.nSignal, GetParam().nSecond) << oResult.strErr;
    EXPECT_EQ(oResult.nExitCode, -1);
    EXPECT_EQ(oResult.strErr, "");
    EXPECT_EQ(TraceLog(Read(GetTrace())).GetLastFrame(), 1u);
    EXPECT_FALSE(std::filesystem::exists(GetScreenshot()));
}

INSTANTIATE_TEST_SUITE_P(Signals, SecondSignalE2ETest,
                         testing::Values(SignalCase{"InterruptTwice", SIGINT, SIGINT},
                                         SignalCase{"TerminateTwice", SIGTERM, SIGTERM},
                                         SignalCase{"InterruptThenTerminate", SIGINT, SIGTERM}),
                         CaseName());

// A signal that arrives before the first frame, while the graphs are being built (here the
// script signals its own process), still lets that frame be drawn: status 0 and a screenshot.
TEST(EarlySignalE2ETest, DisplayDrawsTheFirstFrameAndEndsWith0) {
    TestDirectory oDirectory;
    oDirectory.Write("early.py", "import os\n"
                                 "import signal\n"
                                 "dfnNode.registerOutPortFloat(\"red\")\n"
                                 "dfnNode.registerEvalCallback(lambda: None)\n"
                                 "os.kill(os.getpid(), signal.SIGTERM)\n");
    oDirectory.Write("early.xml", "<graph>\n"
                                  "  <node name=\"early\" type=\"Python\">"
                                  "<param path=\"early.py\"/></node>\n"
                                  "</graph>\n");
    DfnsphereOptions oOptions;
    oOptions.strWorkingDirectory = oDirectory.GetPath();
    const DfnsphereResult oResult =
        DfnsphereProcess::Run({"--offscreen", "--size", "64x48", "--trace", "trace.jsonl",
                               "--screenshot", "shot.png", "early.xml"},
                              oOptions);
    EXPECT_EQ(oResult.nExitCode, 0) << oResult.strErr;
    EXPECT_EQ(oResult.strErr, "");
    EXPECT_EQ(TraceLog(Read(oDirectory.GetFile("trace.jsonl"))).GetLastFrame(), 0u);
    EXPECT_TRUE(PngImage(oDirectory.GetFile("shot.png")).IsValid());
}
