#include "DfnsphereProcess.h"
#include "HttpExchange.h"
#include "PngImage.h"
#include "ScreenshotProbe.h"
#include "TraceLog.h"
#include "Xdotool.h"
#include "common/TestCases.h"
#include "common/TestDirectory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// --watch end to end: dfnsphere runs a graph with a fixed step and its trace on standard output
// while the test edits the graph file and its scripts. The sphere's position shows three things:
// x counts the frames in a Python node that is kept through every reload, y comes from a second
// Python node's script, z from a "Constant" node's parameter. Every wait is for an event (a line
// on standard error, a frame in the trace), with a generous guard against a hang.
namespace {
const char* const SpcGraph = R"(<graph>
  <node name="counter" type="Python"><param path="counter.py"/></node>
  <node name="offset" type="Python"><param path="offset.py"/></node>
  <node name="depth" type="Constant"><param value="0.5"/></node>
  <node name="point" type="Compose3DVector"/>
  <node name="sphere" type="Action"><param object="SpherePosition"/></node>
  <edge fromnode="counter" fromport="count" tonode="point" toport="x"/>
  <edge fromnode="offset" fromport="y" tonode="point" toport="y"/>
  <edge fromnode="depth" fromport="out" tonode="point" toport="z"/>
  <edge fromnode="point" fromport="out" tonode="sphere" toport="position"/>
</graph>
)";

// Counts its evaluations in its closure: one per frame.
const char* const SpcCounter = R"(def setup(node):
    node.registerOutPortFloat("count")
    state = {"count": 0}
    def evaluate():
        state["count"] += 1
        node.setOutPortValue("count", state["count"])
    node.registerEvalCallback(evaluate)
setup(dfnNode)
)";

// Y is the value the test edits; "bias" is an in-port nothing reads, for a cycle.
std::string OffsetScript(const std::string& strY) {
    return "Y = " + strY +
           "\n"
           "def setup(node):\n"
           "    node.registerInPortFloat(\"bias\")\n"
           "    node.registerOutPortFloat(\"y\")\n"
           "    def evaluate():\n"
           "        node.setOutPortValue(\"y\", Y)\n"
           "    node.registerEvalCallback(evaluate)\n"
           "setup(dfnNode)\n";
}

std::string GraphWith(const std::string& strFrom, const std::string& strTo) {
    std::string strGraph = SpcGraph;
    strGraph.replace(strGraph.find(strFrom), strFrom.size(), strTo);
    return strGraph;
}

const char* const SpcReloadedScript = "reloaded graph.xml: 4 nodes kept, 1 made anew, 4 edges\n";

// The text up to its last line end: output read while the process runs may end in a line
// whose number is not written yet.
std::string WholeLines(const std::string& strText) {
    const std::size_t nEnd = strText.rfind('\n');
    return nEnd == std::string::npos ? std::string() : strText.substr(0, nEnd + 1);
}

double Guard() {
    return 60.0 * DfnsphereProcess::GetTimeScale();
}

// The sphere's position in each frame of the trace, from the first on.
std::vector<std::vector<double>> Positions(const std::string& strOut) {
    std::vector<std::vector<double>> vecPositions;
    const TraceLog oTrace(strOut);
    for (const TraceLog::Entry& oEntry : oTrace.GetEntries())
        if (oEntry.strObject == "SpherePosition" && oEntry.strProperty == "position")
            vecPositions.push_back(TraceLog::GetNumbers(oEntry.strValue));
    return vecPositions;
}

// Saves the file as one change, by renaming a new file over it: a file written in steps could
// be reloaded half-written when the test is slower than the quiet time.
void SaveIn(const TestDirectory& rDirectory, const std::string& strName,
            const std::string& strText) {
    rDirectory.Write(strName + ".saving", strText);
    std::filesystem::rename(rDirectory.GetFile(strName + ".saving"), rDirectory.GetFile(strName));
}

class WatchE2ETest : public testing::Test {
protected:
    void SetUp() override {
        m_oDirectory.Write("graph.xml", SpcGraph);
        m_oDirectory.Write("counter.py", SpcCounter);
        m_oDirectory.Write("offset.py", OffsetScript("0.25"));
    }

    void Start(std::vector<std::string> vecArgs = {"graph.xml"}) {
        Launch(std::move(vecArgs));
        WaitForFrames(3);
    }

    // Starts the run without waiting for it.
    void Launch(std::vector<std::string> vecArgs = {"graph.xml"}) {
        std::vector<std::string> vecAll = {"--watch", "--fixed-step", "0.01",    "--offscreen",
                                           "--size",  "64x64",        "--trace", "-"};
        vecAll.insert(vecAll.end(), vecArgs.begin(), vecArgs.end());
        DfnsphereOptions oOptions;
        oOptions.strWorkingDirectory = m_oDirectory.GetPath();
        m_pProcess = std::make_unique<DfnsphereProcess>(vecAll, oOptions);
    }

    // Waits until nFrames more frames are in the trace than now.
    void WaitForFrames(unsigned long nFrames) {
        const std::string strOut = WholeLines(m_pProcess->GetOutputSoFar());
        const std::size_t nAt = strOut.rfind("{\"frame\":");
        const unsigned long nNow =
            nAt == std::string::npos ? 0 : std::stoul(strOut.substr(nAt + 9));
        ASSERT_TRUE(m_pProcess->WaitForOutput("{\"frame\":" + std::to_string(nNow + nFrames) + ",",
                                              Guard()))
            << m_pProcess->GetError();
    }

    void WaitForError(const std::string& strText) {
        ASSERT_TRUE(m_pProcess->WaitForError(strText, Guard()))
            << "waiting for: " << strText << "\nstandard error:\n"
            << m_pProcess->GetError();
    }

    void Save(const std::string& strName, const std::string& strText) {
        SaveIn(m_oDirectory, strName, strText);
    }

    // The lines of standard error, without their line ends.
    static std::vector<std::string> Lines(const std::string& strText) {
        std::vector<std::string> vecLines;
        std::istringstream oText(strText);
        for (std::string strLine; std::getline(oText, strLine);)
            vecLines.push_back(strLine);
        return vecLines;
    }

    // The run reloaded the graph in the end; any reload before failed (a change of several
    // steps that took longer than the quiet time).
    static void ExpectReloadedAfterFailures(const DfnsphereResult& rResult,
                                            const std::string& strReloaded) {
        const std::vector<std::string> vecLines = Lines(rResult.strErr);
        ASSERT_FALSE(vecLines.empty());
        EXPECT_EQ(vecLines.back() + "\n", strReloaded);
        // A message's further lines (the folders a missing script was looked for in) are
        // indented.
        for (std::size_t n = 0; n + 1 < vecLines.size(); ++n) {
            if (vecLines[n].rfind("  ", 0) != 0) {
                EXPECT_EQ(vecLines[n].rfind("reload failed: ", 0), 0u) << vecLines[n];
            }
        }
    }

    DfnsphereResult Stop() {
        m_pProcess->SendSignal(SIGTERM);
        return m_pProcess->Wait();
    }

    // Waits for the line on standard error and for the end of a position in the trace (by
    // default y = 0.75), then ends the run, which must end well.
    DfnsphereResult StopOnceReloaded(const std::string& strLine,
                                     const std::string& strPosition = ",0.75,0.5,1]") {
        WaitForError(strLine);
        EXPECT_TRUE(m_pProcess->WaitForOutput(strPosition, Guard()));
        const DfnsphereResult oResult = Stop();
        EXPECT_EQ(oResult.nExitCode, 0);
        return oResult;
    }

    // x counted every frame through every reload; y and z were yBefore and zBefore first and
    // then, from one frame on, yAfter and zAfter.
    static void ExpectPositions(const DfnsphereResult& rResult, double dYBefore, double dYAfter,
                                double dZBefore = 0.5, double dZAfter = 0.5) {
        const std::vector<std::vector<double>> vecPositions = Positions(rResult.strOut);
        ASSERT_GT(vecPositions.size(), 3u) << rResult.strErr;
        bool bChanged = false;
        for (std::size_t n = 0; n < vecPositions.size(); ++n) {
            ASSERT_EQ(vecPositions[n].size(), 4u);
            ASSERT_EQ(vecPositions[n][0], static_cast<double>(n + 1)) << "frame " << n;
            bChanged = bChanged || (vecPositions[n][1] == dYAfter && vecPositions[n][2] == dZAfter);
            ASSERT_EQ(vecPositions[n][1], bChanged ? dYAfter : dYBefore) << "frame " << n;
            ASSERT_EQ(vecPositions[n][2], bChanged ? dZAfter : dZBefore) << "frame " << n;
        }
        EXPECT_TRUE(bChanged);
    }

    TestDirectory m_oDirectory;
    std::unique_ptr<DfnsphereProcess> m_pProcess;
};

TEST_F(WatchE2ETest, ChangedParameterShowsInTheNextFramesAndTheRestGoesOn) {
    Start();
    std::string strGraph = SpcGraph;
    strGraph.replace(strGraph.find("value=\"0.5\""), 11, "value=\"0.75\"");
    Save("graph.xml", strGraph);
    WaitForError("reloaded graph.xml: 4 nodes kept, 1 made anew, 4 edges\n");
    ASSERT_TRUE(m_pProcess->WaitForOutput(",0.75,1]", Guard()));
    const DfnsphereResult oResult = Stop();
    EXPECT_EQ(oResult.nExitCode, 0);
    EXPECT_EQ(oResult.strErr, "reloaded graph.xml: 4 nodes kept, 1 made anew, 4 edges\n");
    ExpectPositions(oResult, 0.25, 0.25, 0.5, 0.75);
}

TEST_F(WatchE2ETest, ChangedScriptRunsAnewWhileTheKeptCounterGoesOn) {
    Start();
    Save("offset.py", OffsetScript("0.75"));
    const DfnsphereResult oResult = StopOnceReloaded(SpcReloadedScript);
    EXPECT_EQ(oResult.strErr, SpcReloadedScript);
    ExpectPositions(oResult, 0.25, 0.75);
}

TEST_F(WatchE2ETest, GraphFromTheConfigurationFileIsWatched) {
    m_oDirectory.Write("run.ini", "[graphs]\nfiles = graph.xml\n");
    Start({"--config", "run.ini"});
    Save("offset.py", OffsetScript("0.75"));
    // Named as the configuration file's folder and its line give it.
    const std::string strLine = "reloaded graph.xml: 4 nodes kept, 1 made anew, 4 edges\n";
    const DfnsphereResult oResult = StopOnceReloaded(strLine);
    EXPECT_EQ(oResult.strErr, strLine);
    ExpectPositions(oResult, 0.25, 0.75);
}

struct SaveCase : NamedCase {
    void (*pfSave)(const std::string& strFile, const std::string& strText);
};

class WatchSaveE2ETest : public WatchE2ETest, public testing::WithParamInterface<SaveCase> {};

TEST_P(WatchSaveE2ETest, EachEditorsWayOfSavingIsPickedUp) {
    Start();
    GetParam().pfSave(m_oDirectory.GetFile("offset.py"), OffsetScript("0.75"));
    const DfnsphereResult oResult = StopOnceReloaded(SpcReloadedScript);
    // The changes of one save are taken together: one reload, unless the save took longer than
    // the quiet time, when a half-saved file may fail a reload first.
    std::istringstream oErr(oResult.strErr);
    std::vector<std::string> vecLines;
    for (std::string strLine; std::getline(oErr, strLine);)
        vecLines.push_back(strLine);
    ASSERT_FALSE(vecLines.empty());
    EXPECT_EQ(vecLines.back() + "\n", SpcReloadedScript);
    for (std::size_t n = 0; n + 1 < vecLines.size(); ++n)
        EXPECT_EQ(vecLines[n].rfind("reload failed: ", 0), 0u) << vecLines[n];
    ExpectPositions(oResult, 0.25, 0.75);
}

INSTANTIATE_TEST_SUITE_P(
    Editors, WatchSaveE2ETest,
    testing::Values(
        // The new text is as long as the old one: only bytes in the middle change.
        SaveCase{"WriteInPlace",
                 [](const std::string& strFile, const std::string& strText) {
                     std::fstream oFile(strFile, std::ios::in | std::ios::out);
                     oFile.seekp(0);
                     oFile << strText;
                 }},
        SaveCase{"TruncateAndWrite",
                 [](const std::string& strFile, const std::string& strText) {
                     std::ofstream(strFile, std::ios::trunc) << strText;
                 }},
        SaveCase{"WriteNewFileAndRenameOverTheOld",
                 [](const std::string& strFile, const std::string& strText) {
                     std::ofstream(strFile + ".tmp") << strText;
                     std::filesystem::rename(strFile + ".tmp", strFile);
                 }},
        SaveCase{"DeleteAndCreate",
                 [](const std::string& strFile, const std::string& strText) {
                     std::filesystem::remove(strFile);
                     std::ofstream(strFile) << strText;
                 }}),
    CaseName());

struct BrokenCase : NamedCase {
    const char* pcFile;
    std::string strBroken;
    // What follows "reload failed: ", line by line; a line ending in "..." is compared up to
    // there.
    std::vector<std::string> vecMessage;
};

class WatchBrokenE2ETest : public WatchE2ETest, public testing::WithParamInterface<BrokenCase> {};

TEST_P(WatchBrokenE2ETest, BrokenFileKeepsTheOldGraphRunningAndTheFixReloads) {
    Start();
    const BrokenCase& rCase = GetParam();
    if (rCase.strBroken.empty())
        std::filesystem::remove(m_oDirectory.GetFile(rCase.pcFile));
    else
        Save(rCase.pcFile, rCase.strBroken);
    WaitForError("reload failed: ");
    // The old values go on flowing.
    WaitForFrames(5);
    // The fix changes a value too, so that the trace shows when it took: z for the graph, y for
    // the script.
    const bool bGraph = std::string(rCase.pcFile) == "graph.xml";
    if (bGraph)
        Save("graph.xml", GraphWith("value=\"0.5\"", "value=\"0.75\""));
    else
        Save("offset.py", OffsetScript("0.75"));
    const DfnsphereResult oResult =
        StopOnceReloaded("reloaded graph.xml: ", bGraph ? ",0.25,0.75,1]" : ",0.75,0.5,1]");

    std::vector<std::string> vecLines;
    std::istringstream oErr(oResult.strErr);
    for (std::string strLine; std::getline(oErr, strLine);)
        vecLines.push_back(strLine);
    ASSERT_EQ(vecLines.size(), rCase.vecMessage.size() + 1) << oResult.strErr;
    for (std::size_t n = 0; n < rCase.vecMessage.size(); ++n) {
        const std::string strExpected = (n == 0 ? "reload failed: " : "") + rCase.vecMessage[n];
        if (strExpected.size() > 3 && strExpected.compare(strExpected.size() - 3, 3, "...") == 0)
            EXPECT_EQ(vecLines[n].substr(0, strExpected.size() - 3),
                      strExpected.substr(0, strExpected.size() - 3));
        else
            EXPECT_EQ(vecLines[n], strExpected);
    }
    EXPECT_EQ(vecLines.back(), "reloaded graph.xml: 4 nodes kept, 1 made anew, 4 edges");
    ExpectPositions(oResult, 0.25, bGraph ? 0.25 : 0.75, 0.5, bGraph ? 0.75 : 0.5);
}

INSTANTIATE_TEST_SUITE_P(
    Broken, WatchBrokenE2ETest,
    testing::Values(
        BrokenCase{"MalformedXml",
                   "graph.xml",
                   "<graph>\n  <node name=\"a\"\n",
                   {"graph.xml:2: the XML is not well-formed: ..."}},
        BrokenCase{"GraphFileGone", "graph.xml", "", {"graph.xml:0: cannot read ..."}},
        BrokenCase{"UnknownType",
                   "graph.xml",
                   GraphWith("type=\"Compose3DVector\"", "type=\"Compose4DVector\""),
                   {"graph.xml:5: node 'point' has the unknown type 'Compose4DVector' ..."}},
        BrokenCase{"UnknownPort",
                   "graph.xml",
                   GraphWith("toport=\"z\"", "toport=\"depth\""),
                   {"graph.xml:9: node 'point' (Compose3DVector) has no in-port 'depth' (its "
                    "in-ports: x, y, z, w)"}},
        BrokenCase{
            "TypeMismatch",
            "graph.xml",
            GraphWith("fromnode=\"point\" fromport=\"out\"", "fromnode=\"depth\" fromport=\"out\""),
            {"graph.xml:10: out-port 'out' of node 'depth' carries float, but in-port "
             "'position' of node 'sphere' takes VistaVector3D"}},
        BrokenCase{"Cycle",
                   "graph.xml",
                   GraphWith("</graph>", "  <edge fromnode=\"offset\" fromport=\"y\" "
                                         "tonode=\"offset\" toport=\"bias\"/>\n</graph>"),
                   {"graph.xml:3: the graph has a cycle: offset -> offset"}},
        BrokenCase{"MissingScript",
                   "graph.xml",
                   GraphWith("offset.py", "nowhere.py"),
                   {"graph.xml:3: node 'offset' (Python): PyDfnNode::PyDfnNode(): Unable to open "
                    "script file nowhere.py",
                    "  tried ..."}},
        BrokenCase{"PythonSyntaxError",
                   "offset.py",
                   "Y = (\n",
                   {"graph.xml:3: node 'offset' (Python):   File \"offset.py\", line 1",
                    "    Y = (", "        ^", "SyntaxError: '(' was never closed"}},
        BrokenCase{"PythonExceptionAtTheTopLevel",
                   "offset.py",
                   "Y = 1 / 0\n",
                   {"graph.xml:3: node 'offset' (Python): Traceback (most recent call last):",
                    "  File \"offset.py\", line 1, in <module>", "    Y = 1 / 0", "        ~~^~~",
                    "ZeroDivisionError: division by zero"}},
        BrokenCase{"FatalErrorAtTheTopLevel",
                   "offset.py",
                   "dfnNode.setOutPortValue('y', 1.0)\n",
                   {"graph.xml:3: node 'offset' (Python): PyDfnNode::pySetOutPortValue(): Port "
                    "name \"y\" not registered!"}}),
    CaseName());

TEST_F(WatchE2ETest, InspectorShowsTheNewGraphsAndTheLastReloadsResult) {
    Start({"--inspect", "0", "graph.xml"});
    const std::string strPrefix = "inspector: http://127.0.0.1:";
    WaitForError(strPrefix);
    WaitForError("/\n");
    const std::string& strErr = m_pProcess->GetError();
    const int nPort = std::stoi(strErr.substr(strErr.find(strPrefix) + strPrefix.size()));
    const auto fnGraphs = [nPort]() {
        return HttpExchange::GetBody(HttpExchange::Send(
            nPort, "GET /api/graphs HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(nPort) +
                       "\r\nConnection: close\r\n\r\n"));
    };
    // The reply is one JSON object; its keys come in name order, the graphs first.
    EXPECT_THAT(fnGraphs(), testing::EndsWith("\"reload\":\"\",\"revision\":1}"));

    Save("offset.py", "Y = (\n");
    WaitForError("reload failed: ");
    // The page's data is a snapshot taken between frames: the next frames carry the reload.
    WaitForFrames(2);
    EXPECT_THAT(fnGraphs(), testing::EndsWith("\"reload\":\"reload failed: graph.xml:3: node "
                                              "'offset' (Python):   File \\\"offset.py\\\", "
                                              "line 1\\n    Y = (\\n        ^\\nSyntaxError: "
                                              "'(' was never closed\\n\",\"revision\":2}"));

    Save("offset.py", OffsetScript("0.75"));
    WaitForError(SpcReloadedScript);
    WaitForFrames(2);
    const std::string strGraphs = fnGraphs();
    EXPECT_THAT(strGraphs, testing::EndsWith("\"reload\":\"reloaded graph.xml: 4 nodes kept, 1 "
                                             "made anew, 4 edges\\n\",\"revision\":3}"));
    EXPECT_NE(strGraphs.find("\"name\":\"offset\""), std::string::npos);
    EXPECT_EQ(Stop().nExitCode, 0);
}

TEST_F(WatchE2ETest, ErrorAtStartUpStillEndsTheRunNamingTheNode) {
    m_oDirectory.Write("offset.py", "Y = 1 / 0\n");
    DfnsphereOptions oOptions;
    oOptions.strWorkingDirectory = m_oDirectory.GetPath();
    const DfnsphereResult oResult =
        DfnsphereProcess::Run({"--watch", "--offscreen", "--frames", "2", "graph.xml"}, oOptions);
    EXPECT_EQ(oResult.nExitCode, 255);
    EXPECT_EQ(oResult.strErr, "graph.xml:3: node 'offset' (Python): Traceback (most recent call "
                              "last):\n"
                              "  File \"offset.py\", line 1, in <module>\n"
                              "    Y = 1 / 0\n"
                              "        ~~^~~\n"
                              "ZeroDivisionError: division by zero\n");
}

TEST_F(WatchE2ETest, FailingCallbackStopsOnlyItsNodeUntilItsScriptIsSaved) {
    m_oDirectory.Write("offset.py", R"(calls = []
def evaluate(node=dfnNode):
    calls.append(1)
    node.setOutPortValue("y", 0.25)
    if len(calls) == 5:
        raise RuntimeError("fifth call")
dfnNode.registerInPortFloat("bias")
dfnNode.registerOutPortFloat("y")
dfnNode.registerEvalCallback(evaluate)
)");
    Start();
    WaitForError("saving its script makes it anew\n");
    WaitForFrames(5);
    Save("offset.py", OffsetScript("0.75"));
    const DfnsphereResult oResult = StopOnceReloaded(SpcReloadedScript);
    EXPECT_EQ(oResult.strErr,
              "Traceback (most recent call last):\n"
              "  File \"offset.py\", line 6, in evaluate\n"
              "    raise RuntimeError(\"fifth call\")\n"
              "RuntimeError: fifth call\n"
              "  in node 'offset' (Python) at graph.xml:3, script offset.py\n"
              "PyDfnNode: node 'offset' stopped; saving its script makes it anew\n" +
                  std::string(SpcReloadedScript));
    // The stopped node's out-port kept its last value; the counter never stopped.
    ExpectPositions(oResult, 0.25, 0.75);
}

// One edit of the graph or of the offset script, and the position that shows it took.
struct EditCase : NamedCase {
    const char* pcFile;
    std::string strText;
    const char* pcPosition;
    double dYAfter;
    double dZAfter;
};

const EditCase SaEdits[] = {
    {{"Script"}, "offset.py", OffsetScript("0.75"), ",0.75,0.5,1]", 0.75, 0.5},
    {{"Graph"},
     "graph.xml",
     GraphWith("value=\"0.5\"", "value=\"0.75\""),
     ",0.25,0.75,1]",
     0.25,
     0.75}};

// The top level of a script that says it waits and then waits until the file "go" exists.
std::string WaitingForGo(const std::string& strName) {
    return "import os, sys, time\n"
           "sys.stderr.write('" +
           strName +
           " waits\\n')\n"
           "sys.stderr.flush()\n"
           "for _ in range(600000):\n"
           "    if os.path.exists('go'):\n"
           "        break\n"
           "    time.sleep(0.0001)\n";
}

class WatchStartUpE2ETest : public WatchE2ETest, public testing::WithParamInterface<EditCase> {};

TEST_P(WatchStartUpE2ETest, SaveWhileTheGraphsAreBuiltReloads) {
    // The script holds the start-up in its top level, after the graph file and the script were
    // read, until the test has saved.
    m_oDirectory.Write("offset.py", WaitingForGo("offset.py") + OffsetScript("0.25"));
    Launch();
    WaitForError("offset.py waits\n");
    const EditCase& rCase = GetParam();
    Save(rCase.pcFile, rCase.strText);
    m_oDirectory.Write("go", "");
    // The reload may come in the first frames: a few more show that the run goes on.
    WaitForError(SpcReloadedScript);
    WaitForFrames(3);
    const DfnsphereResult oResult = StopOnceReloaded(SpcReloadedScript, rCase.pcPosition);
    EXPECT_EQ(oResult.strErr, "offset.py waits\n" + std::string(SpcReloadedScript));
    ExpectPositions(oResult, 0.25, rCase.dYAfter, 0.5, rCase.dZAfter);
}

INSTANTIATE_TEST_SUITE_P(Edits, WatchStartUpE2ETest, testing::ValuesIn(SaEdits), CaseName());

TEST_F(WatchE2ETest, SaveWhileAReloadRunsAScriptInANewFolderReloadsAgain) {
    Start();
    // The reload reads the script from a folder that nothing watched before; it holds the
    // rebuild in its top level until the test has saved it again.
    m_oDirectory.Write("sub/offset.py", WaitingForGo("sub/offset.py") + OffsetScript("0.25"));
    Save("graph.xml", GraphWith("\"offset.py\"", "\"sub/offset.py\""));
    WaitForError("sub/offset.py waits\n");
    SaveIn(m_oDirectory, "sub/offset.py", OffsetScript("0.75"));
    m_oDirectory.Write("go", "");
    const std::string strTwoReloads = std::string(SpcReloadedScript) + SpcReloadedScript;
    const DfnsphereResult oResult = StopOnceReloaded(strTwoReloads);
    EXPECT_EQ(oResult.strErr, "sub/offset.py waits\n" + strTwoReloads);
    ExpectPositions(oResult, 0.25, 0.75);
}

class WatchChangedFolderE2ETest : public WatchE2ETest,
                                  public testing::WithParamInterface<EditCase> {};

TEST_P(WatchChangedFolderE2ETest, EditAfterAScriptChangedTheCurrentFolderReloads) {
    m_oDirectory.Write("counter.py", std::string("import os\nos.chdir('/')\n") + SpcCounter);
    Start();
    const EditCase& rCase = GetParam();
    Save(rCase.pcFile, rCase.strText);
    // The counter's script is read where the run started: it is kept, and counts on.
    const DfnsphereResult oResult = StopOnceReloaded(SpcReloadedScript, rCase.pcPosition);
    EXPECT_EQ(oResult.strErr, SpcReloadedScript);
    ExpectPositions(oResult, 0.25, rCase.dYAfter, 0.5, rCase.dZAfter);
}

INSTANTIATE_TEST_SUITE_P(Edits, WatchChangedFolderE2ETest, testing::ValuesIn(SaEdits), CaseName());

// A file of the run that is a symbolic link to a file in the folder "real".
struct LinkCase : NamedCase {
    const char* pcLink;
    void (*pfEdit)(const TestDirectory& rDirectory);
    const char* pcPosition;
    double dYAfter;
    double dZAfter;
};

class WatchLinkE2ETest : public WatchE2ETest, public testing::WithParamInterface<LinkCase> {};

TEST_P(WatchLinkE2ETest, EditThroughASymbolicLinkReloads) {
    const LinkCase& rCase = GetParam();
    const std::string strTarget = std::string("real/") + rCase.pcLink;
    m_oDirectory.Write(strTarget, m_oDirectory.Read(rCase.pcLink));
    std::filesystem::remove(m_oDirectory.GetFile(rCase.pcLink));
    std::filesystem::create_symlink(strTarget, m_oDirectory.GetFile(rCase.pcLink));
    Start();
    rCase.pfEdit(m_oDirectory);
    const DfnsphereResult oResult = StopOnceReloaded(SpcReloadedScript, rCase.pcPosition);
    EXPECT_EQ(oResult.strErr, SpcReloadedScript);
    ExpectPositions(oResult, 0.25, rCase.dYAfter, 0.5, rCase.dZAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Links, WatchLinkE2ETest,
    testing::Values(LinkCase{{"ScriptsTargetSaved"},
                             "offset.py",
                             [](const TestDirectory& rDirectory) {
                                 SaveIn(rDirectory, "real/offset.py", OffsetScript("0.75"));
                             },
                             ",0.75,0.5,1]",
                             0.75,
                             0.5},
                    LinkCase{{"GraphsTargetSaved"},
                             "graph.xml",
                             [](const TestDirectory& rDirectory) {
                                 SaveIn(rDirectory, "real/graph.xml",
                                        GraphWith("value=\"0.5\"", "value=\"0.75\""));
                             },
                             ",0.25,0.75,1]",
                             0.25,
                             0.75},
                    LinkCase{{"LinkReplacedByALinkToAnotherFile"},
                             "offset.py",
                             [](const TestDirectory& rDirectory) {
                                 rDirectory.Write("real/other.py", OffsetScript("0.75"));
                                 std::filesystem::create_symlink(
                                     "real/other.py", rDirectory.GetFile("offset.py.saving"));
                                 std::filesystem::rename(rDirectory.GetFile("offset.py.saving"),
                                                         rDirectory.GetFile("offset.py"));
                             },
                             ",0.75,0.5,1]",
                             0.75,
                             0.5}),
    CaseName());

// The offset script in the folder "sub", which goes away or comes later.
struct FolderCase : NamedCase {
    // Whether the graph names sub/offset.py from the start.
    bool bInFolderFromStart;
    // Null, or what makes a reload fail first.
    void (*pfBreak)(const TestDirectory& rDirectory);
    void (*pfFix)(const TestDirectory& rDirectory);
};

class WatchFolderE2ETest : public WatchE2ETest, public testing::WithParamInterface<FolderCase> {};

TEST_P(WatchFolderE2ETest, ScriptInAFolderThatComesBackReloads) {
    const FolderCase& rCase = GetParam();
    if (rCase.bInFolderFromStart) {
        m_oDirectory.Write("sub/offset.py", OffsetScript("0.25"));
        m_oDirectory.Write("graph.xml", GraphWith("\"offset.py\"", "\"sub/offset.py\""));
    }
    Start();
    if (rCase.pfBreak != nullptr) {
        rCase.pfBreak(m_oDirectory);
        WaitForError("reload failed: ");
    }
    rCase.pfFix(m_oDirectory);
    const DfnsphereResult oResult = StopOnceReloaded(SpcReloadedScript);
    ExpectReloadedAfterFailures(oResult, SpcReloadedScript);
    ExpectPositions(oResult, 0.25, 0.75);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, WatchFolderE2ETest,
    testing::Values(FolderCase{{"MadeAfterTheGraphNamedIt"},
                               false,
                               [](const TestDirectory& rDirectory) {
                                   SaveIn(rDirectory, "graph.xml",
                                          GraphWith("\"offset.py\"", "\"sub/offset.py\""));
                               },
                               [](const TestDirectory& rDirectory) {
                                   rDirectory.Write("sub/offset.py", OffsetScript("0.75"));
                               }},
                    FolderCase{{"DeletedAndMadeAgain"},
                               true,
                               [](const TestDirectory& rDirectory) {
                                   std::filesystem::remove_all(rDirectory.GetFile("sub"));
                               },
                               [](const TestDirectory& rDirectory) {
                                   rDirectory.Write("sub/offset.py", OffsetScript("0.75"));
                               }},
                    FolderCase{{"SwappedByRenaming"},
                               true,
                               nullptr,
                               [](const TestDirectory& rDirectory) {
                                   rDirectory.Write("sub.new/offset.py", OffsetScript("0.75"));
                                   std::filesystem::rename(rDirectory.GetFile("sub"),
                                                           rDirectory.GetFile("sub.old"));
                                   std::filesystem::rename(rDirectory.GetFile("sub.new"),
                                                           rDirectory.GetFile("sub"));
                               }}),
    CaseName());

// A folder two levels above the script swapped for a new one, as when a project folder is
// replaced by a fresh copy: the script in the new folder is watched, not the one moved away.
// A relative script path is looked for in the folder dfnsphere runs in, then beside the graph
// file: a script that appears where it is looked for first takes over, as it would at a start,
// and once it is gone again the one beside the graph file is back.
TEST_F(WatchE2ETest, ScriptThatAppearsEarlierInTheLookupOrderTakesOverUntilItGoes) {
    std::filesystem::remove(m_oDirectory.GetFile("offset.py"));
    m_oDirectory.Write("sub/graph.xml", SpcGraph);
    m_oDirectory.Write("sub/offset.py", OffsetScript("0.25"));
    Start({"sub/graph.xml"});
    const std::string strReloaded = "reloaded sub/graph.xml: 4 nodes kept, 1 made anew, 4 edges\n";
    Save("offset.py", OffsetScript("0.75"));
    WaitForError(strReloaded);
    ASSERT_TRUE(m_pProcess->WaitForOutput(",0.75,0.5,1]", Guard())) << m_pProcess->GetError();
    std::filesystem::remove(m_oDirectory.GetFile("offset.py"));
    // The latest frame's position, not one before the first reload.
    ASSERT_TRUE(m_pProcess->WaitForOutputWhere(
        [](const std::string& strOut) {
            const std::string strEnd = ",0.25,0.5,1]}\n";
            return strOut.size() > strEnd.size() &&
                   strOut.compare(strOut.size() - strEnd.size(), strEnd.size(), strEnd) == 0 &&
                   strOut.find(",0.75,0.5,1]") != std::string::npos;
        },
        Guard()))
        << m_pProcess->GetError();
    const DfnsphereResult oResult = Stop();
    EXPECT_EQ(oResult.nExitCode, 0);
    EXPECT_EQ(oResult.strErr, strReloaded + strReloaded);
}

TEST_F(WatchE2ETest, AFolderAboveTheScriptsFolderSwappedForANewOneReloads) {
    m_oDirectory.Write("sub/deep/offset.py", OffsetScript("0.25"));
    m_oDirectory.Write("graph.xml", GraphWith("\"offset.py\"", "\"sub/deep/offset.py\""));
    Start();
    m_oDirectory.Write("sub.new/deep/offset.py", OffsetScript("0.75"));
    std::filesystem::rename(m_oDirectory.GetFile("sub"), m_oDirectory.GetFile("sub.old"));
    std::filesystem::rename(m_oDirectory.GetFile("sub.new"), m_oDirectory.GetFile("sub"));
    const DfnsphereResult oResult = StopOnceReloaded(SpcReloadedScript);
    ExpectReloadedAfterFailures(oResult, SpcReloadedScript);
    ExpectPositions(oResult, 0.25, 0.75);
}

// A link to a folder on the way to the script, pointed at another folder (as a deploy that
// switches a "current" link does): the script where it now leads is run.
TEST_F(WatchE2ETest, AFolderLinkOnTheWayPointedElsewhereReloads) {
    m_oDirectory.Write("one/offset.py", OffsetScript("0.25"));
    m_oDirectory.Write("two/offset.py", OffsetScript("0.75"));
    std::filesystem::create_directory_symlink("one", m_oDirectory.GetFile("current"));
    m_oDirectory.Write("graph.xml", GraphWith("\"offset.py\"", "\"current/offset.py\""));
    Start();
    // Replaced by renaming a new link over it, as "ln -sfn" does in one step.
    std::filesystem::create_directory_symlink("two", m_oDirectory.GetFile("current.new"));
    std::filesystem::rename(m_oDirectory.GetFile("current.new"), m_oDirectory.GetFile("current"));
    const DfnsphereResult oResult = StopOnceReloaded(SpcReloadedScript);
    ExpectReloadedAfterFailures(oResult, SpcReloadedScript);
    ExpectPositions(oResult, 0.25, 0.75);
}

struct RefusedCase : NamedCase {
    // The options before the graph file; the file a trace option names is where the trace goes.
    std::vector<std::string> vecOptions;
    // The node the reload adds to the graph.
    const char* pcNode;
    // What the start-up would refuse the graphs with.
    const char* pcMessage;
};

class WatchRefusedE2ETest : public WatchE2ETest, public testing::WithParamInterface<RefusedCase> {};

// A reload that a start with the new graph would refuse fails with the start's message, before
// any of its scripts run; the old graph goes on (the counter is kept through the next reload).
// "extra.py" is a script that says when it runs; an output named so replaces it at the end,
// once the graphs no longer read it.
TEST_P(WatchRefusedE2ETest, ReloadThatAStartWouldRefuseFailsAndTheOldGraphGoesOn) {
    const RefusedCase& rCase = GetParam();
    const char* const pcExtra = "import sys\n"
                                "sys.stderr.write('extra ran\\n')\n"
                                "dfnNode.registerEvalCallback(lambda: None)\n";
    for (const char* pcName : {"extra.py", "extra.png"})
        m_oDirectory.Write(pcName, pcExtra);
    m_oDirectory.Write("c.ini", "[camera]\nposition = 0 0 1\nlook_at = 0 0 1\n");
    std::vector<std::string> vecArgs = rCase.vecOptions;
    vecArgs.push_back("graph.xml");
    Launch(vecArgs);
    // The frames run: the trace shows them, on standard output or in its file once in place.
    const bool bTraceFile = rCase.vecOptions[0] == "--trace";
    if (bTraceFile)
        ASSERT_TRUE(m_pProcess->WaitForOutputWhere(
            [this, &rCase](const std::string&) {
                return std::filesystem::exists(m_oDirectory.GetFile(rCase.vecOptions[1]));
            },
            Guard()))
            << m_pProcess->GetError();
    else
        WaitForFrames(3);
    Save("graph.xml", GraphWith("</graph>", std::string("  ") + rCase.pcNode + "\n</graph>"));
    const std::string strRefused = std::string("reload failed: ") + rCase.pcMessage + "\n";
    WaitForError(strRefused);
    Save("graph.xml", GraphWith("value=\"0.5\"", "value=\"0.75\""));
    WaitForError(SpcReloadedScript);
    DfnsphereResult oResult = Stop();
    EXPECT_EQ(oResult.nExitCode, 0);
    EXPECT_EQ(oResult.strErr, strRefused + SpcReloadedScript);
    if (bTraceFile)
        oResult.strOut = m_oDirectory.Read(rCase.vecOptions[1]);
    ExpectPositions(oResult, 0.25, 0.25, 0.5, 0.75);
}

INSTANTIATE_TEST_SUITE_P(
    Refused, WatchRefusedE2ETest,
    testing::Values(
        RefusedCase{"ScriptThatIsTheStatisticsFile",
                    {"--stats-json", "extra.py"},
                    "<node name=\"ex\" type=\"Python\"><param path=\"extra.py\"/></node>",
                    "cannot write statistics file \"extra.py\": it is the file \"extra.py\" that "
                    "node 'ex' of \"graph.xml\" reads, an input of the run"},
        RefusedCase{"ScriptThatIsTheScreenshot",
                    {"--screenshot", "extra.png"},
                    "<node name=\"ex\" type=\"Python\"><param path=\"extra.png\"/></node>",
                    "cannot write screenshot \"extra.png\": it is the file \"extra.png\" that "
                    "node 'ex' of \"graph.xml\" reads, an input of the run"},
        RefusedCase{"ScriptThatIsTheTraceBeingWritten",
                    {"--trace", "trace.jsonl"},
                    "<node name=\"ex\" type=\"Python\"><param path=\"trace.jsonl\"/></node>",
                    "cannot write trace file \"trace.jsonl\": it is the file \"trace.jsonl\" that "
                    "node 'ex' of \"graph.xml\" reads, an input of the run"},
        RefusedCase{"ScriptThatIsTheDotFile",
                    {"--dot", "graph.dot"},
                    "<node name=\"ex\" type=\"Python\"><param path=\"graph.dot\"/></node>",
                    "cannot write dot file \"graph.dot\": it is the file \"graph.dot\" that node "
                    "'ex' of \"graph.xml\" reads, an input of the run"},
        RefusedCase{"MouseNodeThatFixesACameraWithoutAView",
                    {"-c", "c.ini"},
                    "<node name=\"m\" type=\"Mouse\"/>",
                    "c.ini:3: [camera] look_at: \"0 0 1\" is the same point as position: a fixed "
                    "camera cannot tell which way to look (a graph's \"Mouse\" node makes the "
                    "camera fixed)"}),
    CaseName());

struct CameraCase : NamedCase {
    bool bMouseAtTheStart;
    const char* pcReloaded;
    // What the pixel that showed the sphere before the drag shows after it.
    ScreenshotProbe::eLook eAfterTheDrag;
};

class WatchCameraE2ETest : public WatchE2ETest, public testing::WithParamInterface<CameraCase> {
protected:
    // Waits until standard output has nFrames more "frame N" lines than now.
    void WaitForPrintedFrames(int nFrames) {
        const std::string strOut = WholeLines(m_pProcess->GetOutputSoFar());
        const std::size_t nAt = strOut.rfind("frame ");
        const int nNow = nAt == std::string::npos ? 0 : std::stoi(strOut.substr(nAt + 6));
        ASSERT_TRUE(
            m_pProcess->WaitForOutput("frame " + std::to_string(nNow + nFrames) + "\n", Guard()))
            << m_pProcess->GetError();
    }
};

// A reload chooses the camera as a start with the new graph would: fixed while a graph has a
// "Mouse" node, the trackball otherwise. A drag across the window (real X events, xdotool) turns
// the trackball's view away from the sphere at x = 0.3 and leaves the fixed camera's as it was.
// The frames are counted by a script that prints them.
TEST_P(WatchCameraE2ETest, DisplayReloadChoosesTheCameraAsAStartWould) {
    const CameraCase& rCase = GetParam();
    m_oDirectory.Write("frames.py", "frames = [0]\n"
                                    "def evaluate():\n"
                                    "    print('frame', frames[0], flush=True)\n"
                                    "    frames[0] += 1\n"
                                    "dfnNode.registerEvalCallback(evaluate)\n");
    const auto fnGraph = [](bool bMouse) {
        return std::string("<graph>\n"
                           "  <node name=\"frames\" type=\"Python\"><param path=\"frames.py\"/>"
                           "</node>\n"
                           "  <node name=\"x\" type=\"Constant\"><param value=\"0.3\"/></node>\n"
                           "  <node name=\"zero\" type=\"Constant\"><param value=\"0\"/></node>\n"
                           "  <node name=\"point\" type=\"Compose3DVector\"/>\n"
                           "  <node name=\"sphere\" type=\"Action\"><param "
                           "object=\"SpherePosition\"/></node>\n") +
               (bMouse ? "  <node name=\"m\" type=\"Mouse\"/>\n" : "") +
               "  <edge fromnode=\"x\" fromport=\"out\" tonode=\"point\" toport=\"x\"/>\n"
               "  <edge fromnode=\"zero\" fromport=\"out\" tonode=\"point\" toport=\"y\"/>\n"
               "  <edge fromnode=\"zero\" fromport=\"out\" tonode=\"point\" toport=\"z\"/>\n"
               "  <edge fromnode=\"point\" fromport=\"out\" tonode=\"sphere\" "
               "toport=\"position\"/>\n"
               "</graph>\n";
    };
    m_oDirectory.Write("graph.xml", fnGraph(rCase.bMouseAtTheStart));
    DfnsphereOptions oOptions;
    oOptions.strWorkingDirectory = m_oDirectory.GetPath();
    m_pProcess = std::make_unique<DfnsphereProcess>(
        std::vector<std::string>{"--watch", "--fixed-step", "0.01", "--size", "200x200",
                                 "--screenshot", "shot.png", "graph.xml"},
        oOptions);
    WaitForPrintedFrames(3);
    Save("graph.xml", fnGraph(!rCase.bMouseAtTheStart));
    WaitForError(rCase.pcReloaded);
    WaitForPrintedFrames(2);
    // The window opens at (50, 50); the drag ends where it moved last, so the trackball is not
    // thrown and stays where the drag left it.
    ASSERT_EQ(Xdotool::Run({"mousemove", "--sync", "150", "150"}), "");
    ASSERT_EQ(Xdotool::Run({"mousedown", "1"}), "");
    for (const int nStep : {20, 40, 60})
        ASSERT_EQ(Xdotool::Run({"mousemove", "--sync", std::to_string(150 + nStep), "150"}), "");
    ASSERT_EQ(Xdotool::Run({"mouseup", "1"}), "");
    WaitForPrintedFrames(3);
    const DfnsphereResult oResult = Stop();
    EXPECT_EQ(oResult.nExitCode, 0);
    EXPECT_EQ(oResult.strErr, rCase.pcReloaded);
    const PngImage oShot(m_oDirectory.GetFile("shot.png"));
    ASSERT_TRUE(oShot.IsValid());
    EXPECT_EQ(ScreenshotProbe::At(0.3f, 0.0f, 200, 200, rCase.eAfterTheDrag).Check(oShot), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cameras, WatchCameraE2ETest,
    testing::Values(CameraCase{"MouseNodeAddedFixesTheCamera", false,
                               "reloaded graph.xml: 5 nodes kept, 1 made anew, 4 edges\n",
                               ScreenshotProbe::LOOK_SPHERE},
                    CameraCase{"MouseNodeRemovedBringsTheTrackball", true,
                               "reloaded graph.xml: 5 nodes kept, 0 made anew, 4 edges\n",
                               ScreenshotProbe::LOOK_BACKGROUND}),
    CaseName());

TEST_F(WatchE2ETest, StatisticsCountTheKeptNodesEvaluationsFromTheStart) {
    Start({"--stats-json", "stats.json", "graph.xml"});
    Save("graph.xml", GraphWith("value=\"0.5\"", "value=\"0.75\""));
    const DfnsphereResult oResult = StopOnceReloaded(SpcReloadedScript, ",0.25,0.75,1]");
    const nlohmann::json oStatistics = nlohmann::json::parse(m_oDirectory.Read("stats.json"));
    const std::size_t nFrames = Positions(oResult.strOut).size();
    EXPECT_EQ(oStatistics["frames"], nFrames);
    // The counter and the point were kept and evaluated in every frame.
    std::size_t nChecked = 0;
    for (const nlohmann::json& oNode : oStatistics["nodes"]) {
        if (oNode["node"] != "counter" && oNode["node"] != "point")
            continue;
        EXPECT_EQ(oNode["evaluations"], nFrames) << oNode["node"];
        ++nChecked;
    }
    EXPECT_EQ(nChecked, 2u);
}
} // namespace
