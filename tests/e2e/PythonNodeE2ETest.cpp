#include "DfnsphereProcess.h"
#include "PngImage.h"
#include "ScreenshotProbe.h"
#include "TextLines.h"
#include "TraceLog.h"
#include "common/TestCases.h"
#include "common/TestDirectory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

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

// A script's thread runs while frames are drawn. While the main thread runs no Python code, the
// interpreter's lock is free only then, so the steps that the thread took at such times grow over
// the frames; when exactly the thread gets to run is the system's choice, hence a few dozen
// frames.
TEST_F(PythonNodeE2ETest, DisplayScriptThreadRunsWhileFramesAreDrawn) {
    const DfnsphereResult oResult =
        DfnsphereProcess::Run({"--offscreen", "--size", "64x48", "--frames", "40", "--fixed-step",
                               "0.1", PythonDirectory() + "/thread_between_frames.xml"},
                              InPythonDirectory());
    EXPECT_EQ(oResult.nExitCode, 0) << oResult.strErr;
    EXPECT_EQ(oResult.strErr, "");
    const std::vector<std::string> vecSteps = SplitLines(oResult.strOut);
    ASSERT_EQ(vecSteps.size(), 40u) << oResult.strOut;
    EXPECT_GT(std::stoull(vecSteps.back()), std::stoull(vecSteps.front())) << oResult.strOut;
}

namespace {
struct CheckExitCase : NamedCase {
    // After "--check"; what a run with a display gives instead, status and standard error.
    std::vector<std::string> vecCheckArgs;
    const char* pcGraph;
    int nRunStatus;
    const char* pcRunErr;
    // All of the check's standard error; "@" stands for the folder the run happens in.
    const char* pcErr;
};
} // namespace

// A script's sys.exit() ends a run with its status, but a check that it ends has not checked
// what comes after it: it must not end with the status of a check that found nothing.
class PythonNodeCheckExitE2ETest : public testing::TestWithParam<CheckExitCase> {};

TEST_P(PythonNodeCheckExitE2ETest, CheckEndsWith255NamingTheNode) {
    DfnsphereOptions oOptions = InPythonDirectory();
    oOptions.bDisplay = false;
    std::vector<std::string> vecArgs = {"--check"};
    vecArgs.insert(vecArgs.end(), GetParam().vecCheckArgs.begin(), GetParam().vecCheckArgs.end());
    vecArgs.push_back(GetParam().pcGraph);
    const DfnsphereResult oCheck = DfnsphereProcess::Run(vecArgs, oOptions);
    EXPECT_EQ(oCheck.nExitCode, 255);
    EXPECT_EQ(oCheck.strErr,
              InFolder(GetParam().pcErr, std::filesystem::canonical(PythonDirectory()).string()));

    const DfnsphereResult oRun = DfnsphereProcess::Run(
        {"--offscreen", "--size", "64x48", "--frames", "3", GetParam().pcGraph},
        InPythonDirectory());
    EXPECT_EQ(oRun.nExitCode, GetParam().nRunStatus);
    EXPECT_EQ(oRun.strErr, GetParam().pcRunErr);
}

INSTANTIATE_TEST_SUITE_P(
    Graphs, PythonNodeCheckExitE2ETest,
    testing::Values(CheckExitCase{"AtTheTopLevel",
                                  {},
                                  "exit_at_top.xml",
                                  0,
                                  "",
                                  "PyDfnNode: the script called sys.exit(), which ends a check "
                                  "before it has checked everything\n"
                                  "  in node 'script' (Python) at exit_at_top.xml:3, script "
                                  "exit_at_top.py\n"},
                    CheckExitCase{"InTheCallback",
                                  {"--frames", "2"},
                                  "exit_in_callback.xml",
                                  3,
                                  "",
                                  "PyDfnNode: the script called sys.exit(), which ends a check "
                                  "before it has checked everything\n"
                                  "  in node 'script' (Python) at exit_in_callback.xml:3, script "
                                  "exit_in_callback.py\n"}),
    CaseName());

namespace {
struct FatalCase : NamedCase {
    const char* pcGraph;
    // All of standard error: the node's line, or the interpreter's report, then the line naming
    // node, graph file and script. "@" stands for the folder the run happens in.
    const char* pcErr;
    const char* pcOut;
};
} // namespace

class PythonNodeFatalE2ETest : public testing::TestWithParam<FatalCase> {};

TEST_P(PythonNodeFatalE2ETest, DisplayEndsWith255AndItsMessage) {
    const DfnsphereResult oResult = DfnsphereProcess::Run(
        {"--offscreen", "--size", "64x48", "--frames", "3", GetParam().pcGraph},
        InPythonDirectory());
    EXPECT_EQ(oResult.nExitCode, 255);
    EXPECT_EQ(oResult.strErr,
              InFolder(GetParam().pcErr, std::filesystem::canonical(PythonDirectory()).string()));
    EXPECT_EQ(oResult.strOut, GetParam().pcOut);
}

// A check that evaluates frames finds every one of these without a display, as a run would.
TEST_P(PythonNodeFatalE2ETest, CheckWithFramesEndsWith255AndTheSameMessage) {
    DfnsphereOptions oOptions = InPythonDirectory();
    oOptions.bDisplay = false;
    const DfnsphereResult oResult =
        DfnsphereProcess::Run({"--check", "--frames", "3", GetParam().pcGraph}, oOptions);
    EXPECT_EQ(oResult.nExitCode, 255);
    // The check's warnings come first.
    std::string strErr = oResult.strErr;
    while (strErr.rfind("warning: ", 0) == 0)
        strErr.erase(0, strErr.find('\n') + 1);
    EXPECT_EQ(strErr,
              InFolder(GetParam().pcErr, std::filesystem::canonical(PythonDirectory()).string()));
    EXPECT_EQ(oResult.strOut, GetParam().pcOut);
}

INSTANTIATE_TEST_SUITE_P(
    Graphs, PythonNodeFatalE2ETest,
    testing::Values(
        FatalCase{"MissingScript", "missing_script.xml",
                  "PyDfnNode::PyDfnNode(): Unable to open script file no_such_script.py\n"
                  "  tried @ (the folder dfnsphere runs in): No such file or directory\n"
                  "  in node 'script' (Python) at missing_script.xml:3, script "
                  "no_such_script.py\n",
                  ""},
        // The folder named is still the one the run started in, where the script was looked for.
        FatalCase{"MissingScriptAfterAScriptChangedFolder", "missing_after_chdir.xml",
                  "PyDfnNode::PyDfnNode(): Unable to open script file no_such_script.py\n"
                  "  tried @ (the folder dfnsphere runs in): No such file or directory\n"
                  "  in node 'script' (Python) at missing_after_chdir.xml:4, script "
                  "no_such_script.py\n",
                  ""},
        FatalCase{"FolderAsScript", "directory_as_script.xml",
                  "PyDfnNode::PyDfnNode(): Unable to open script file .\n"
                  "  tried @ (the folder dfnsphere runs in): Is a directory\n"
                  "  in node 'script' (Python) at directory_as_script.xml:3, script .\n",
                  ""},
        FatalCase{"NoPath", "no_path.xml",
                  "PyDfnNodeCreate::CreateNode(): xml-param 'path' missing!\n"
                  "  in node 'script' (Python) at no_path.xml:3\n",
                  ""},
        FatalCase{"NoCallback", "no_callback.xml",
                  "PyDfnNode::DoEvalNode(): Evaluation callback not registered!\n"
                  "  in node 'script' (Python) at no_callback.xml:3, script no_callback.py\n",
                  ""},
        FatalCase{"UnregisteredInPort", "unregistered_in_port.xml",
                  "PyDfnNode::pyGetInPortValue(): Port name \"speed\" not registered!\n"
                  "  in node 'script' (Python) at unregistered_in_port.xml:3, script "
                  "unregistered_in_port.py\n",
                  ""},
        FatalCase{"UnconnectedInPort", "unconnected_in_port.xml",
                  "PyDfnNode::pyGetInPortValue(): Port random not found!\n"
                  "  in node 'script' (Python) at unconnected_in_port.xml:3, script "
                  "unconnected_in_port.py\n",
                  ""},
        // What the script printed before arrives although the process ends.
        FatalCase{"UnregisteredOutPort", "unregistered_out_port.xml",
                  "PyDfnNode::pySetOutPortValue(): Port name \"redd\" not registered!\n"
                  "  in node 'script' (Python) at unregistered_out_port.xml:3, script "
                  "unregistered_out_port.py\n",
                  "evaluating\n"},
        FatalCase{"TextValue", "text_value.xml",
                  "PyDfnNode::pySetOutPortValue(): Unsupported python value type for port red\n"
                  "  in node 'script' (Python) at text_value.xml:3, script text_value.py\n",
                  ""},
        FatalCase{"CallbackRaises", "callback_raises.xml",
                  "Traceback (most recent call last):\n"
                  "  File \"callback_raises.py\", line 6, in evaluate\n"
                  "    dfnNode.setOutPortValue(\"red\", 1 / 0)\n"
                  "                                   ~~^~~\n"
                  "ZeroDivisionError: division by zero\n"
                  "  in node 'script' (Python) at callback_raises.xml:3, script "
                  "callback_raises.py\n",
                  ""},
        // The source line is read where the run started, as the script's name is meant.
        FatalCase{"CallbackRaisesAfterAScriptChangedFolder", "raises_after_chdir.xml",
                  "Traceback (most recent call last):\n"
                  "  File \"raises_after_chdir.py\", line 7, in evaluate\n"
                  "    raise RuntimeError(\"after chdir\")\n"
                  "RuntimeError: after chdir\n"
                  "  in node 'script' (Python) at raises_after_chdir.xml:3, script "
                  "raises_after_chdir.py\n",
                  ""},
        // Nothing of the script runs: not even its first line's print().
        FatalCase{"SyntaxError", "syntax_error.xml",
                  "  File \"syntax_error.py\", line 3\n"
                  "    def evaluate(:\n"
                  "                 ^\n"
                  "SyntaxError: invalid syntax\n"
                  "  in node 'script' (Python) at syntax_error.xml:3, script syntax_error.py\n",
                  ""}),
    CaseName());

// Under --watch the tracebacks of a callback and of a failed start-up come from the traceback
// module; their source lines, too, are read as the scripts' names are meant, from where the run
// started.
struct WatchTracebackCase : NamedCase {
    const char* pcGraph;
    int nStatus;
    const char* pcErr;
};

class PythonNodeWatchTracebackE2ETest : public testing::TestWithParam<WatchTracebackCase> {};

TEST_P(PythonNodeWatchTracebackE2ETest, ShowsTheSourceLineAfterAScriptChangedFolder) {
    const DfnsphereResult oResult = DfnsphereProcess::Run(
        {"--watch", "--offscreen", "--size", "64x48", "--frames", "3", GetParam().pcGraph},
        InPythonDirectory());
    EXPECT_EQ(oResult.nExitCode, GetParam().nStatus);
    EXPECT_EQ(oResult.strErr, GetParam().pcErr);
}

INSTANTIATE_TEST_SUITE_P(
    Graphs, PythonNodeWatchTracebackE2ETest,
    testing::Values(
        WatchTracebackCase{{"Callback"},
                           "raises_after_chdir.xml",
                           0,
                           "Traceback (most recent call last):\n"
                           "  File \"raises_after_chdir.py\", line 7, in evaluate\n"
                           "    raise RuntimeError(\"after chdir\")\n"
                           "RuntimeError: after chdir\n"
                           "  in node 'script' (Python) at raises_after_chdir.xml:3, script "
                           "raises_after_chdir.py\n"
                           "PyDfnNode: node 'script' stopped; saving its script makes it anew\n"},
        WatchTracebackCase{{"StartUp"},
                           "top_raises_after_chdir.xml",
                           255,
                           "top_raises_after_chdir.xml:3: node 'script' (Python): Traceback (most "
                           "recent call last):\n"
                           "  File \"top_raises_after_chdir.py\", line 4, in <module>\n"
                           "    raise ValueError(\"at the top after chdir\")\n"
                           "ValueError: at the top after chdir\n"}),
    CaseName());

// From another folder the script is looked for there first, then beside the graph file; the
// traceback and the context name the path that ran.
TEST_F(PythonNodeE2ETest, ScriptsAreFoundBesideTheGraphFileFromAnotherFolder) {
    DfnsphereOptions oOptions = InPythonDirectory();
    oOptions.strWorkingDirectory = PythonDirectory() + "/..";
    const std::string strHere = std::filesystem::canonical(oOptions.strWorkingDirectory).string();
    const DfnsphereResult oMissing = DfnsphereProcess::Run(
        {"--offscreen", "--frames", "1", "python/missing_script.xml"}, oOptions);
    EXPECT_EQ(oMissing.nExitCode, 255);
    EXPECT_EQ(oMissing.strErr,
              "PyDfnNode::PyDfnNode(): Unable to open script file no_such_script.py\n"
              "  tried " +
                  strHere +
                  " (the folder dfnsphere runs in): No such file or directory\n"
                  "  tried python (the graph file's folder): No such file or directory\n"
                  "  in node 'script' (Python) at python/missing_script.xml:3, script "
                  "no_such_script.py\n");

    const DfnsphereResult oRaises = DfnsphereProcess::Run(
        {"--offscreen", "--frames", "1", "python/callback_raises.xml"}, oOptions);
    EXPECT_EQ(oRaises.nExitCode, 255);
    EXPECT_THAT(oRaises.strErr,
                testing::AllOf(testing::HasSubstr("  File \"python/callback_raises.py\", line 6"),
                               testing::EndsWith("\nZeroDivisionError: division by zero\n"
                                                 "  in node 'script' (Python) at "
                                                 "python/callback_raises.xml:3, script "
                                                 "python/callback_raises.py\n")));
}

// A file in the working folder where the script's path needs a folder is no script there
// either ("Not a directory"): the script beside the graph file runs.
TEST_F(PythonNodeE2ETest, ScriptsAreFoundBesideTheGraphFilePastAFileInTheWorkingFolder) {
    m_oDirectory.Write("here/sub", "a file, not a folder\n");
    m_oDirectory.Write("g/graph.xml", "<graph>\n  <node name=\"script\" type=\"Python\"><param "
                                      "path=\"sub/s.py\"/></node>\n</graph>\n");
    m_oDirectory.Write("g/sub/s.py", "print('beside the graph file')\n"
                                     "dfnNode.registerEvalCallback(lambda: None)\n");
    DfnsphereOptions oOptions;
    oOptions.strWorkingDirectory = m_oDirectory.GetFile("here");
    oOptions.bDisplay = false;
    const DfnsphereResult oResult =
        DfnsphereProcess::Run({"--check", "--frames", "1", "../g/graph.xml"}, oOptions);
    EXPECT_EQ(oResult.nExitCode, 0) << oResult.strErr;
    EXPECT_EQ(oResult.strErr, "");
    EXPECT_EQ(oResult.strOut, "beside the graph file\n");
}

namespace {
struct CheckCase : NamedCase {
    const char* pcGraph;
    // All of standard error; the status is 0.
    const char* pcErr;
};
} // namespace

// Without frames a check runs no callback: it warns of what it can see, and succeeds.
class PythonNodeCheckE2ETest : public testing::TestWithParam<CheckCase> {};

TEST_P(PythonNodeCheckE2ETest, CheckWarnsAndSucceeds) {
    DfnsphereOptions oOptions = InPythonDirectory();
    oOptions.bDisplay = false;
    const DfnsphereResult oResult =
        DfnsphereProcess::Run({"--check", GetParam().pcGraph}, oOptions);
    EXPECT_EQ(oResult.nExitCode, 0);
    EXPECT_EQ(oResult.strErr, GetParam().pcErr);
    EXPECT_EQ(oResult.strOut, "");
}

INSTANTIATE_TEST_SUITE_P(
    Graphs, PythonNodeCheckE2ETest,
    testing::Values(
        CheckCase{"NoCallback", "no_callback.xml",
                  "warning: no_callback.xml:3: node 'script' (Python): its script registered no "
                  "evaluation callback\n"},
        CheckCase{"UnconnectedInPort", "unconnected_in_port.xml",
                  "warning: unconnected_in_port.xml:3: node 'script' (Python): no edge feeds its "
                  "in-port 'random'\n"},
        CheckCase{"BothAtOnce", "two_warnings.xml",
                  "warning: two_warnings.xml:4: node 'idle' (Python): its script registered no "
                  "evaluation callback\n"
                  "warning: two_warnings.xml:4: node 'idle' (Python): no edge feeds its in-port "
                  "'count'\n"},
        // Seen only when the callback runs: --check --frames finds it.
        CheckCase{"UnregisteredInPort", "unregistered_in_port.xml",
                  "warning: unregistered_in_port.xml:3: node 'script' (Python): no edge feeds "
                  "its in-port 'random'\n"},
        CheckCase{"GoodGraph", "frame_time.xml", ""}),
    CaseName());

// Frame F runs at F times the fixed step, or F/60 s without one, as a run would; nothing is drawn.
TEST_F(PythonNodeE2ETest, CheckWithFramesEvaluatesAtTheFrameTimesOfARun) {
    DfnsphereOptions oOptions = InPythonDirectory();
    oOptions.bDisplay = false;
    const DfnsphereResult oDefault =
        DfnsphereProcess::Run({"--check", "--frames", "3", "frame_time.xml"}, oOptions);
    EXPECT_EQ(oDefault.nExitCode, 0) << oDefault.strErr;
    EXPECT_EQ(oDefault.strErr, "");
    EXPECT_EQ(oDefault.strOut, "0\n1\n2\n");

    const DfnsphereResult oFixed = DfnsphereProcess::Run(
        {"--check", "--frames", "3", "--fixed-step", "0.25", "frame_time.xml"}, oOptions);
    EXPECT_EQ(oFixed.nExitCode, 0) << oFixed.strErr;
    EXPECT_EQ(oFixed.strOut, "0\n15\n30\n");
}
