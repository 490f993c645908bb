#include "DfnsphereProcess.h"
#include "PngImage.h"
#include "ScreenshotProbe.h"
#include "TextLines.h"
#include "TraceLog.h"
#include "common/TestCases.h"
#include "common/TestDirectory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// The graphs and scripts of these tests; the graphs name their scripts relative to it, so the
// binary runs there.
std::string PythonDirectory() {
    return DfnsphereProcess::GetDataDirectory() + "/../python";
}

// Script output goes to a pipe here: without PYTHONUNBUFFERED, which the environment may set,
// the interpreter buffers it, as it does for any user.
DfnsphereOptions InPythonDirectory() {
    DfnsphereOptions oOptions;
    oOptions.strWorkingDirectory = PythonDirectory();
    oOptions.vecEnvironment = {"PYTHONUNBUFFERED="};
    return oOptions;
}
} // namespace

class PythonNodeE2ETest : public testing::Test {
protected:
    TestDirectory m_oDirectory;
};

// RandomNumber -> Python -> ColorChanger -> Action on "SphereColor": in every frame the red
// channel of the sphere's colour is the value that the script wrote, and printed.
TEST_F(PythonNodeE2ETest, DisplayRedChannelFollowsTheScript) {
    const std::string strTrace = m_oDirectory.GetFile("trace.jsonl");
    const std::string strShot = m_oDirectory.GetFile("shot.png");
    const DfnsphereResult oResult = DfnsphereProcess::Run(
        {"--offscreen", "--size", "64x48", "--frames", "10", "--seed", "7", "--fixed-step", "0.1",
         "--trace", strTrace, "--screenshot", strShot, PythonDirectory() + "/random_red.xml"},
        InPythonDirectory());
    EXPECT_EQ(oResult.nExitCode, 0) << oResult.strErr;
    EXPECT_EQ(oResult.strErr, "");

    const std::vector<std::string> vecWritten = SplitLines(oResult.strOut);
    ASSERT_EQ(vecWritten.size(), 10u) << oResult.strOut;
    const TraceLog oTrace(m_oDirectory.Read("trace.jsonl"));
    EXPECT_TRUE(oTrace.GetStrayLines().empty());
    std::vector<TraceLog::Entry> vecColors;
    for (const TraceLog::Entry& rEntry : oTrace.GetEntries())
        if (rEntry.strObject == "SphereColor")
            vecColors.push_back(rEntry);
    ASSERT_EQ(vecColors.size(), 10u);
    for (std::size_t nFrame = 0; nFrame < vecColors.size(); ++nFrame) {
        SCOPED_TRACE("frame " + std::to_string(nFrame));
        const double dRed = std::stod(vecWritten[nFrame]);
        EXPECT_GE(dRed, 0.5);
        EXPECT_LE(dRed, 1.0);
        EXPECT_EQ(vecColors[nFrame].nFrame, nFrame);
        EXPECT_EQ(vecColors[nFrame].strProperty, "color");
        EXPECT_EQ(vecColors[nFrame].strValue, "[" + vecWritten[nFrame] + ",0.125,0.125,1]");
    }
    // Random numbers, not one value over and over.
    EXPECT_NE(vecWritten.front(), vecWritten.back());

    // The last colour is on screen.
    const PngImage oImage(strShot);
    ASSERT_TRUE(oImage.IsValid());
    EXPECT_EQ(ScreenshotProbe::At(0, 0, 64, 48, ScreenshotProbe::LOOK_RED).Check(oImage), "");
}

namespace {
struct FatalCase : NamedCase {
    const char* pcGraph;
    // All of standard error: the node's line, or the interpreter's report and nothing of ours.
    const char* pcErr;
    const char* pcOut;
};
} // namespace

class PythonNodeFatalE2ETest : public testing::TestWithParam<FatalCase> {};

TEST_P(PythonNodeFatalE2ETest, DisplayEndsWith255AndItsMessage) {
    const DfnsphereResult oResult =
        DfnsphereProcess::Run({"--offscreen", "--size", "64x48", "--frames", "3",
                               PythonDirectory() + "/" + GetParam().pcGraph},
                              InPythonDirectory());
    EXPECT_EQ(oResult.nExitCode, 255);
    EXPECT_EQ(oResult.strErr, GetParam().pcErr);
    EXPECT_EQ(oResult.strOut, GetParam().pcOut);
}

INSTANTIATE_TEST_SUITE_P(
    Graphs, PythonNodeFatalE2ETest,
    testing::Values(
        FatalCase{"MissingScript", "missing_script.xml",
                  "PyDfnNode::PyDfnNode(): Unable to open script file no_such_script.py\n", ""},
        FatalCase{"FolderAsScript", "directory_as_script.xml",
                  "PyDfnNode::PyDfnNode(): Unable to open script file .\n", ""},
        FatalCase{"NoPath", "no_path.xml",
                  "PyDfnNodeCreate::CreateNode(): xml-param 'path' missing!\n", ""},
        FatalCase{"NoCallback", "no_callback.xml",
                  "PyDfnNode::DoEvalNode(): Evaluation callback not registered!\n", ""},
        FatalCase{"UnregisteredInPort", "unregistered_in_port.xml",
                  "PyDfnNode::pyGetInPortValue(): Port name \"speed\" not registered!\n", ""},
        FatalCase{"UnconnectedInPort", "unconnected_in_port.xml",
                  "PyDfnNode::pyGetInPortValue(): Port random not found!\n", ""},
        // What the script printed before arrives although the process ends.
        FatalCase{"UnregisteredOutPort", "unregistered_out_port.xml",
                  "PyDfnNode::pySetOutPortValue(): Port name \"redd\" not registered!\n",
                  "evaluating\n"},
        FatalCase{"TextValue", "text_value.xml",
                  "PyDfnNode::pySetOutPortValue(): Unsupported python value type for port red\n",
                  ""},
        FatalCase{"CallbackRaises", "callback_raises.xml",
                  "Traceback (most recent call last):\n"
                  "  File \"callback_raises.py\", line 6, in evaluate\n"
                  "    dfnNode.setOutPortValue(\"red\", 1 / 0)\n"
                  "                                   ~~^~~\n"
                  "ZeroDivisionError: division by zero\n",
                  ""},
        // Nothing of the script runs: not even its first line's print().
        FatalCase{"SyntaxError", "syntax_error.xml",
                  "  File \"syntax_error.py\", line 3\n"
                  "    def evaluate(:\n"
                  "                 ^\n"
                  "SyntaxError: invalid syntax\n",
                  ""}),
    CaseName());
