#include "DfnsphereProcess.h"
#include "PngImage.h"
#include "TextLines.h"
#include "TraceLog.h"
#include "XvfbServer.h"
#include "common/TestCases.h"
#include "common/TestDirectory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {
const char* const SpcGraph = R"(<graph>
  <node name="script" type="Python"><param path="script.py"/></node>
  <node name="zero" type="Constant"/>
  <node name="mix" type="ColorChanger"/>
  <node name="sphere" type="Action"><param object="SphereColor"/></node>
  <edge fromnode="script" fromport="red" tonode="mix" toport="change_red"/>
  <edge fromnode="zero" fromport="out" tonode="mix" toport="change_green"/>
  <edge fromnode="zero" fromport="out" tonode="mix" toport="change_blue"/>
  <edge fromnode="mix" fromport="color" tonode="sphere" toport="color"/>
</graph>
)";
const char* const SpcScript = "dfnNode.registerOutPortFloat('red')\n"
                              "dfnNode.registerEvalCallback(lambda: None)\n";
const char* const SpcSupported =
    "(supported: .png, .jpg, .jpeg, .bmp, .tga, .tif, .tiff, .rgb, .ppm)";
// The contents every output file has before the run; a run that fails before its first frame
// leaves them so.
const char* const SpcOld = "from an earlier run\n";

struct OutputCase : NamedCase {
    std::vector<std::string> vecArgs;
    // Files written before the run, name to text; "graph.xml", "script.py" and "run.ini" exist
    // unless listed here with other text.
    std::map<std::string, std::string> mapFiles;
    // Names made FIFOs before the run.
    std::vector<std::string> vecFifos;
    DfnsphereOptions oOptions;
    int nStatus;
    // "@" stands for the folder the run happens in.
    std::string strErr;
    std::string strOut;
    // Files that must still hold what they held before the run.
    std::vector<std::string> vecUntouched;
    // Files expected after the run, name to text; "" only checks that it exists.
    std::map<std::string, std::string> mapExpected;
};

OutputCase Case(const char* pcName, std::vector<std::string> vecArgs,
                DfnsphereOptions oOptions = DfnsphereOptions()) {
    OutputCase oCase{};
    oCase.pcName = pcName;
    oCase.vecArgs = std::move(vecArgs);
    oCase.oOptions = std::move(oOptions);
    return oCase;
}
} // namespace

class OutputsE2ETest : public testing::TestWithParam<OutputCase> {
protected:
    TestDirectory m_oDirectory;
};

TEST_P(OutputsE2ETest, EndsAsTheRulesSay) {
    const OutputCase& rCase = GetParam();
    std::map<std::string, std::string> mapFiles = {{"graph.xml", SpcGraph},
                                                   {"script.py", SpcScript},
                                                   {"run.ini", "[graphs]\nfiles = graph.xml\n"}};
    for (const auto& [strName, strText] : rCase.mapFiles)
        mapFiles[strName] = strText;
    for (const auto& [strName, strText] : mapFiles)
        m_oDirectory.Write(strName, strText);
    for (const std::string& strFifo : rCase.vecFifos)
        ASSERT_EQ(mkfifo(m_oDirectory.GetFile(strFifo).c_str(), 0644), 0);
    DfnsphereOptions oOptions = rCase.oOptions;
    oOptions.strWorkingDirectory = m_oDirectory.GetPath();
    if (!oOptions.strStandardOutput.empty() && oOptions.strStandardOutput[0] != '/')
        oOptions.strStandardOutput = m_oDirectory.GetFile(oOptions.strStandardOutput);

    DfnsphereProcess oProcess(rCase.vecArgs, oOptions);
    DfnsphereResult oResult;
    ASSERT_TRUE(oProcess.WaitFor(60.0 * DfnsphereProcess::GetTimeScale(), oResult))
        << "still running";
    EXPECT_EQ(oResult.nExitCode, rCase.nStatus) << oResult.strErr;
    EXPECT_EQ(oResult.strErr,
              InFolder(rCase.strErr, std::filesystem::canonical(m_oDirectory.GetPath()).string()));
    EXPECT_EQ(oResult.strOut, rCase.strOut);
    for (const std::string& strName : rCase.vecUntouched)
        EXPECT_EQ(m_oDirectory.Read(strName), mapFiles[strName]) << strName;
    for (const auto& [strName, strText] : rCase.mapExpected) {
        EXPECT_TRUE(std::filesystem::exists(m_oDirectory.GetFile(strName))) << strName;
        if (!strText.empty()) {
            EXPECT_EQ(m_oDirectory.Read(strName), strText) << strName;
        }
    }
    // No temporary output is left behind.
    for (const auto& rEntry : std::filesystem::directory_iterator(m_oDirectory.GetPath()))
        EXPECT_NE(rEntry.path().filename().string()[0], '.') << rEntry.path();
}

namespace {
std::vector<OutputCase> Cases() {
    std::vector<OutputCase> vecCases;
    const std::map<std::string, std::string> mapOldOutputs = {
        {"trace.jsonl", SpcOld}, {"graphs.dot", SpcOld}, {"shot.png", SpcOld}};
    const std::vector<std::string> vecOutputs = {"trace.jsonl", "graphs.dot", "shot.png"};
    const std::vector<std::string> vecAllOutputs = {"--offscreen", "--size",       "64x48",
                                                    "--trace",     "trace.jsonl",  "--dot",
                                                    "graphs.dot",  "--screenshot", "shot.png"};
    auto fnWithOutputs = [&](std::vector<std::string> vecMore) {
        std::vector<std::string> vecArgs = vecAllOutputs;
        vecArgs.insert(vecArgs.end(), vecMore.begin(), vecMore.end());
        return vecArgs;
    };

    // An output that names an input is refused before anything is written.
    OutputCase oTraceOnGraph = Case("TraceNamesTheGraph", {"--trace", "graph.xml", "graph.xml"});
    oTraceOnGraph.nStatus = 255;
    oTraceOnGraph.strErr = "cannot write trace file \"graph.xml\": it is the graph file "
                           "\"graph.xml\", an input of the run\n";
    oTraceOnGraph.vecUntouched = {"graph.xml"};
    vecCases.push_back(oTraceOnGraph);

    OutputCase oDotOnIni =
        Case("DotNamesTheConfiguration", {"-c", "run.ini", "--dot", "./run.ini"});
    oDotOnIni.nStatus = 255;
    oDotOnIni.strErr = "cannot write dot file \"./run.ini\": it is the configuration file "
                       "\"run.ini\", an input of the run\n";
    oDotOnIni.vecUntouched = {"run.ini"};
    vecCases.push_back(oDotOnIni);

    OutputCase oTraceOnScript = Case("TraceNamesTheScript", {"--trace", "script.py", "graph.xml"});
    oTraceOnScript.nStatus = 255;
    oTraceOnScript.strErr = "cannot write trace file \"script.py\": it is the file \"script.py\" "
                            "that node 'script' of \"graph.xml\" reads, an input of the run\n";
    oTraceOnScript.vecUntouched = {"script.py"};
    vecCases.push_back(oTraceOnScript);

    // Two outputs that name one file would leave only the last one written; the old file stays.
    OutputCase oTwoOnOne = Case("TwoOutputsNameOneFile",
                                fnWithOutputs({"--stats-json", "./trace.jsonl", "graph.xml"}));
    oTwoOnOne.mapFiles = mapOldOutputs;
    oTwoOnOne.nStatus = 255;
    oTwoOnOne.strErr = "cannot write statistics file \"./trace.jsonl\": the trace file is written "
                       "there too\n";
    oTwoOnOne.vecUntouched = vecOutputs;
    vecCases.push_back(oTwoOnOne);

    OutputCase oShotOnDot =
        Case("ScreenshotNamesTheDotFile",
             {"--offscreen", "--dot", "shot.png", "--screenshot", "shot.png", "graph.xml"});
    oShotOnDot.nStatus = 255;
    oShotOnDot.strErr = "cannot write screenshot \"shot.png\": the dot file is written there "
                        "too\n";
    vecCases.push_back(oShotOnDot);

    // The screenshot's name must name a format an image writer exists for.
    for (const auto& [pcName, pcFile, pcProblem] :
         {std::tuple{"ScreenshotWithoutExtension", "shot",
                     "the name has no extension to choose "
                     "the image format by"},
          std::tuple{"ScreenshotOfUnknownFormat", "shot.xyz", "no image writer for \".xyz\""},
          std::tuple{"ScreenshotOfAFolder", "folder.png", "it is a folder"}}) {
        OutputCase oCase = Case(pcName, {"--offscreen", "--screenshot", pcFile, "graph.xml"});
        if (std::string(pcFile) == "folder.png")
            oCase.mapFiles = {{"folder.png/inside", SpcOld}};
        oCase.nStatus = 255;
        oCase.strErr = std::string("cannot write screenshot \"") + pcFile + "\": " + pcProblem +
                       " " + SpcSupported + "\n";
        vecCases.push_back(oCase);
    }
    OutputCase oEmptyShot = Case("ScreenshotWithAnEmptyName", {"--screenshot=", "graph.xml"});
    oEmptyShot.nStatus = 255;
    oEmptyShot.strErr =
        "dfnsphere: option --screenshot: \"\" is not a file name ending in .png, "
        ".jpg, .jpeg, .bmp, .tga, .tif, .tiff, .rgb or .ppm: see dfnsphere --help\n";
    vecCases.push_back(oEmptyShot);

    OutputCase oJpeg = Case("ScreenshotAsJpeg", {"--offscreen", "--frames", "2", "--screenshot",
                                                 "shot.jpg", "graph.xml"});
    oJpeg.mapExpected = {{"shot.jpg", ""}};
    vecCases.push_back(oJpeg);

    // A run that fails before its first frame leaves the old outputs as they were.
    OutputCase oUnbuilt =
        Case("FailureBeforeTheFirstFrameLeavesOldOutputs", fnWithOutputs({"graph.xml"}));
    oUnbuilt.mapFiles = mapOldOutputs;
    oUnbuilt.mapFiles["script.py"] = "dfnNode.registerOutPortFloat('green')\n"
                                     "dfnNode.registerEvalCallback(lambda: None)\n";
    oUnbuilt.nStatus = 255;
    oUnbuilt.strErr = "graph.xml:6: node 'script' (Python) has no out-port 'red' (its out-ports: "
                      "green)\n";
    oUnbuilt.vecUntouched = vecOutputs;
    vecCases.push_back(oUnbuilt);

    OutputCase oScriptFails = Case("ScriptFailureLeavesOldOutputs", fnWithOutputs({"graph.xml"}));
    oScriptFails.mapFiles = mapOldOutputs;
    oScriptFails.mapFiles["script.py"] = "import sys\nsys.stderr.write('bad\\n')\nsys.exit(7)\n";
    oScriptFails.nStatus = 7;
    oScriptFails.strErr = "bad\n";
    oScriptFails.vecUntouched = vecOutputs;
    vecCases.push_back(oScriptFails);

    OutputCase oReplaced =
        Case("ARunReplacesOldOutputs", fnWithOutputs({"--frames", "2", "graph.xml"}));
    oReplaced.mapFiles = mapOldOutputs;
    oReplaced.mapExpected = {{"trace.jsonl", ""}, {"graphs.dot", ""}, {"shot.png", ""}};
    vecCases.push_back(oReplaced);

    // A screenshot that cannot be written is an error, and the old one stays.
    OutputCase oTooLarge =
        Case("ScreenshotWriteFails", {"--offscreen", "--size", "320x240", "--frames", "2",
                                      "--screenshot", "shot.png", "graph.xml"});
    oTooLarge.mapFiles = mapOldOutputs;
    oTooLarge.oOptions.nFileSizeLimit = 1024;
    oTooLarge.nStatus = 255;
    oTooLarge.strErr = "cannot write screenshot \"shot.png\": File too large\n";
    oTooLarge.vecUntouched = {"shot.png"};
    vecCases.push_back(oTooLarge);

    // A write to standard output that fails is an error, whoever writes.
    for (const auto& [pcName, vecArgs, pcScript] :
         {std::tuple{"VersionToAFullDisk", std::vector<std::string>{"--version"}, SpcScript},
          std::tuple{"HelpToAFullDisk", std::vector<std::string>{"--help"}, SpcScript},
          std::tuple{
              "TraceToAFullDisk",
              std::vector<std::string>{"--offscreen", "--frames", "2", "--trace", "-", "graph.xml"},
              SpcScript},
          std::tuple{"ScriptOutputToAFullDisk",
                     std::vector<std::string>{"--offscreen", "--frames", "2", "graph.xml"},
                     "print('hello')\ndfnNode.registerOutPortFloat('red')\n"
                     "dfnNode.registerEvalCallback(lambda: None)\n"}}) {
        OutputCase oCase = Case(pcName, vecArgs);
        oCase.mapFiles = {{"script.py", pcScript}};
        oCase.oOptions.strStandardOutput = "/dev/full";
        oCase.nStatus = 255;
        oCase.strErr = "cannot write standard output: No space left on device\n";
        vecCases.push_back(oCase);
    }

    // Also when the script writes in a callback and Python does not buffer it.
    OutputCase oUnbuffered =
        Case("UnbufferedCallbackOutputToAFullDisk", {"--offscreen", "--frames", "2", "graph.xml"});
    oUnbuffered.mapFiles = {{"script.py",
                             "dfnNode.registerOutPortFloat('red')\n"
                             "dfnNode.registerEvalCallback(lambda: print('hello'))\n"}};
    oUnbuffered.oOptions.strStandardOutput = "/dev/full";
    oUnbuffered.oOptions.vecEnvironment = {"PYTHONUNBUFFERED=1"};
    oUnbuffered.nStatus = 255;
    oUnbuffered.strErr = "cannot write standard output: No space left on device\n";
    vecCases.push_back(oUnbuffered);

    // A script's own OSError takes the way of its other exceptions, also while standard output
    // is closed; a closed sys.stdout is skipped at the end, as python3 skips it.
    const char* const pcTimerGraph =
        "<graph>\n"
        "  <node name=\"timer\" type=\"Timer\"/>\n"
        "  <node name=\"py\" type=\"Python\"><param path=\"script.py\"/></node>\n"
        "  <edge fromnode=\"timer\" fromport=\"time\" tonode=\"py\" toport=\"time\"/>\n"
        "</graph>\n";
    const std::string strOpenMissing = "open('/nonexistent/config.txt')\n";
    auto fnMissingFileError = [&](const char* pcWhere) {
        return std::string("Traceback (most recent call last):\n  File \"script.py\", ") + pcWhere +
               "\n    " + strOpenMissing +
               "FileNotFoundError: [Errno 2] No such file or directory: "
               "'/nonexistent/config.txt'\n";
    };
    const std::string strInNode = "  in node 'py' (Python) at graph.xml:3, script script.py\n";
    const std::string strCallback =
        "dfnNode.registerInPortFloat('time')\ndfnNode.registerEvalCallback(lambda: None)\n";
    for (const auto& [pcName, pcPrefix, pcWhere, bClosed] :
         {std::tuple{"ScriptErrorAfterClosingSysStdout", "import sys\nsys.stdout.close()\n",
                     "line 4, in <module>", false},
          std::tuple{"ScriptErrorWithStandardOutputClosed", "", "line 2, in <module>", true}}) {
        OutputCase oCase = Case(pcName, {"--check", "graph.xml"});
        oCase.mapFiles = {
            {"graph.xml", pcTimerGraph},
            {"script.py",
             std::string(pcPrefix) + "dfnNode.registerInPortFloat('time')\n" + strOpenMissing}};
        oCase.oOptions.bDisplay = false;
        oCase.oOptions.bCloseStandardOutput = bClosed;
        oCase.nStatus = 255;
        oCase.strErr = fnMissingFileError(pcWhere) + strInNode;
        vecCases.push_back(oCase);
    }
    OutputCase oWatched = Case("WatchedCallbackErrorWithStandardOutputClosed",
                               {"--watch", "--offscreen", "--frames", "3", "graph.xml"});
    oWatched.mapFiles = {{"graph.xml", pcTimerGraph},
                         {"script.py", "dfnNode.registerInPortFloat('time')\n"
                                       "def evaluate():\n"
                                       "    " +
                                           strOpenMissing +
                                           "dfnNode.registerEvalCallback(evaluate)\n"}};
    oWatched.oOptions.bCloseStandardOutput = true;
    oWatched.strErr = fnMissingFileError("line 3, in evaluate") +
                      "PyDfnNode: node 'py' stopped; saving its script makes it anew\n";
    vecCases.push_back(oWatched);
    const char* const pcRebind = "with open('log.txt', 'w') as sys.stdout:\n    print('to log')\n";
    for (const auto& [pcName, pcClose, pcLog, vecArgs] :
         {std::tuple{"CheckAfterRebindingSysStdoutToAClosedFile", pcRebind, "to log\n",
                     std::vector<std::string>{"--check", "--frames", "2", "graph.xml"}},
          std::tuple{"RunAfterRebindingSysStdoutToAClosedFile", pcRebind, "to log\n",
                     std::vector<std::string>{"--offscreen", "--frames", "2", "graph.xml"}},
          std::tuple{"CheckAfterClosingSysStdout", "sys.stdout.close()\n", "",
                     std::vector<std::string>{"--check", "--frames", "2", "graph.xml"}}}) {
        OutputCase oCase = Case(pcName, vecArgs);
        oCase.mapFiles = {
            {"graph.xml", pcTimerGraph},
            {"script.py", "import sys\nprint('before')\n" + std::string(pcClose) + strCallback}};
        oCase.oOptions.bDisplay = vecArgs[0] != "--check";
        // Block buffered, so that "before" is still held when sys.stdout is closed or rebound.
        oCase.oOptions.vecEnvironment = {"PYTHONUNBUFFERED="};
        oCase.strOut = "before\n";
        if (*pcLog != '\0')
            oCase.mapExpected = {{"log.txt", pcLog}};
        vecCases.push_back(oCase);
    }

    // A FIFO is no file to read: refused at once instead of waiting for a writer.
    OutputCase oFifoGraph = Case("FifoAsGraph", {"--check", "fifo.xml"});
    oFifoGraph.vecFifos = {"fifo.xml"};
    oFifoGraph.oOptions.bDisplay = false;
    oFifoGraph.nStatus = 255;
    oFifoGraph.strErr = "fifo.xml:0: cannot read the file: it is not a regular file\n";
    vecCases.push_back(oFifoGraph);

    OutputCase oFifoIni = Case("FifoAsConfiguration", {"--check", "-c", "fifo.ini"});
    oFifoIni.vecFifos = {"fifo.ini"};
    oFifoIni.oOptions.bDisplay = false;
    oFifoIni.nStatus = 255;
    oFifoIni.strErr = "cannot read configuration file \"fifo.ini\": it is not a regular file\n";
    vecCases.push_back(oFifoIni);

    OutputCase oFifoScript = Case("FifoAsScript", {"--check", "graph.xml"});
    oFifoScript.mapFiles = {{"graph.xml", "<graph>\n  <node name=\"fifo\" type=\"Python\">"
                                          "<param path=\"fifo.py\"/></node>\n</graph>\n"}};
    oFifoScript.vecFifos = {"fifo.py"};
    oFifoScript.oOptions.bDisplay = false;
    oFifoScript.nStatus = 255;
    oFifoScript.strErr = "PyDfnNode::PyDfnNode(): Unable to open script file fifo.py\n"
                         "  tried @ (the folder dfnsphere runs in): it is not a regular file\n"
                         "  in node 'fifo' (Python) at graph.xml:2, script fifo.py\n";
    vecCases.push_back(oFifoScript);

    // What a script wrote is kept: atexit handlers run, open files are flushed, and the real
    // standard output still arrives after sys.stdout was rebound.
    OutputCase oKept = Case("ScriptOutputIsKept", {"--offscreen", "--frames", "2", "graph.xml"});
    oKept.mapFiles = {{"script.py", "import atexit, io, sys\n"
                                    "log = open('log.txt', 'w')\n"
                                    "log.write('left open\\n')\n"
                                    "atexit.register(lambda: sys.__stdout__.write('atexit\\n'))\n"
                                    "sys.stdout = io.StringIO()\n"
                                    "sys.__stdout__.write('real stdout\\n')\n"
                                    "dfnNode.registerOutPortFloat('red')\n"
                                    "dfnNode.registerEvalCallback(lambda: None)\n"}};
    oKept.strOut = "real stdout\natexit\n";
    // Block buffered, as in a pipe, whatever the tests' own environment says.
    oKept.oOptions.vecEnvironment = {"PYTHONUNBUFFERED="};
    oKept.mapExpected = {{"log.txt", "left open\n"}};
    vecCases.push_back(oKept);

    // sys.exit() ends the process at once with its status, even while a thread still runs.
    for (const auto& [pcName, pcCode, nStatus] :
         {std::tuple{"ExitWithAThreadRunning", "3", 3}, std::tuple{"ExitOutOfRange", "256", 255},
          std::tuple{"ExitNegative", "-2", 255}}) {
        OutputCase oCase =
            Case(pcName, {"--offscreen", "--frames", "100", "--trace", "trace.jsonl", "graph.xml"});
        oCase.mapFiles = {{"script.py", std::string("import sys, threading, time\n"
                                                    "threading.Thread(target=time.sleep, "
                                                    "args=(1000,)).start()\n"
                                                    "frames = [0]\n"
                                                    "def evaluate():\n"
                                                    "    frames[0] += 1\n"
                                                    "    if frames[0] == 3:\n"
                                                    "        print('exiting')\n"
                                                    "        sys.exit(") +
                                            pcCode +
                                            ")\n"
                                            "dfnNode.registerOutPortFloat('red')\n"
                                            "dfnNode.registerEvalCallback(evaluate)\n"}};
        oCase.nStatus = nStatus;
        oCase.strOut = "exiting\n";
        vecCases.push_back(oCase);
    }

    // Processes the script starts end when told to: the pool's workers are terminated when it
    // closes, and a process of its own on terminate().
    OutputCase oPool =
        Case("MultiprocessingInACallback", {"--offscreen", "--frames", "2", "graph.xml"});
    oPool.mapFiles = {{"script.py", "import multiprocessing, time\n"
                                    "def square(n):\n"
                                    "    return n * n\n"
                                    "def evaluate():\n"
                                    "    with multiprocessing.Pool(2) as pool:\n"
                                    "        print(pool.map(square, [1, 2, 3]), flush=True)\n"
                                    "def sleep():\n"
                                    "    time.sleep(1000)\n"
                                    "process = multiprocessing.Process(target=sleep)\n"
                                    "process.start()\n"
                                    "process.terminate()\n"
                                    "process.join()\n"
                                    "print(process.exitcode, flush=True)\n"
                                    "dfnNode.registerOutPortFloat('red')\n"
                                    "dfnNode.registerEvalCallback(evaluate)\n"}};
    oPool.strOut = "-15\n[1, 4, 9]\n[1, 4, 9]\n";
    vecCases.push_back(oPool);

    // A script that changes the current folder moves no output: each goes where the run
    // started, also those written once the scripts ran.
    OutputCase oChangedFolder =
        Case("ScriptChangesTheCurrentFolder",
             fnWithOutputs({"--frames", "2", "--stats-json", "stats.json", "graph.xml"}));
    oChangedFolder.mapFiles = {
        {"script.py", std::string("import os\nos.chdir('/')\n") + SpcScript}};
    oChangedFolder.mapExpected = {
        {"trace.jsonl", ""}, {"graphs.dot", ""}, {"shot.png", ""}, {"stats.json", ""}};
    vecCases.push_back(oChangedFolder);

    // --help and --version do not need Python; everything else says in one line that it is
    // broken.
    DfnsphereOptions oBrokenPython;
    oBrokenPython.bDisplay = false;
    oBrokenPython.vecEnvironment = {"PYTHONHOME=/nonexistent"};
    OutputCase oVersion = Case("VersionWithABrokenPython", {"--version"}, oBrokenPython);
    oVersion.strOut = "dfnsphere 0.1.0\n";
    vecCases.push_back(oVersion);
    OutputCase oBroken = Case("CheckWithABrokenPython", {"--check", "graph.xml"}, oBrokenPython);
    oBroken.nStatus = 255;
    oBroken.strErr = "cannot start the embedded Python interpreter: failed to get the Python "
                     "codec of the filesystem encoding: check PYTHONHOME and PYTHONPATH\n";
    vecCases.push_back(oBroken);
    return vecCases;
}
} // namespace

INSTANTIATE_TEST_SUITE_P(Rules, OutputsE2ETest, testing::ValuesIn(Cases()), CaseName());

namespace {
// An output on standard output, and how it begins.
struct OrderCase : NamedCase {
    std::vector<std::string> vecArgs;
    const char* pcStart;
};
} // namespace

class ScriptOutputOrderE2ETest : public testing::TestWithParam<OrderCase> {
protected:
    TestDirectory m_oDirectory;
};

// What scripts printed before the program writes an output to standard output comes before
// it, although Python holds what they print in its own buffer.
TEST_P(ScriptOutputOrderE2ETest, ScriptOutputComesFirst) {
    m_oDirectory.Write("graph.xml", SpcGraph);
    m_oDirectory.Write("script.py", "print('top level')\n"
                                    "frames = []\n"
                                    "def evaluate():\n"
                                    "    if not frames:\n"
                                    "        print('first frame')\n"
                                    "    frames.append(1)\n"
                                    "dfnNode.registerOutPortFloat('red')\n"
                                    "dfnNode.registerEvalCallback(evaluate)\n");
    DfnsphereOptions oOptions;
    oOptions.strWorkingDirectory = m_oDirectory.GetPath();
    oOptions.bDisplay = GetParam().vecArgs[0] != "--check";
    // Block buffered, as in a pipe, whatever the tests' own environment says.
    oOptions.vecEnvironment = {"PYTHONUNBUFFERED="};
    const DfnsphereResult oResult = DfnsphereProcess::Run(GetParam().vecArgs, oOptions);
    EXPECT_EQ(oResult.nExitCode, 0) << oResult.strErr;
    EXPECT_EQ(oResult.strErr, "");
    EXPECT_THAT(oResult.strOut, testing::StartsWith(GetParam().pcStart));
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, ScriptOutputOrderE2ETest,
    testing::Values(
        OrderCase{{"DotOfACheck"},
                  {"--check", "--dot", "-", "graph.xml"},
                  "top level\ndigraph dfnsphere {\n"},
        // The dot output comes before the first frame, its trace after that frame's prints.
        OrderCase{{"DotOfARun"},
                  {"--offscreen", "--frames", "2", "--dot", "-", "graph.xml"},
                  "top level\ndigraph dfnsphere {\n"},
        OrderCase{{"Trace"},
                  {"--offscreen", "--frames", "2", "--trace", "-", "graph.xml"},
                  "top level\nfirst frame\n{\"frame\":0,"},
        OrderCase{{"Statistics"},
                  {"--offscreen", "--frames", "2", "--stats-json", "-", "graph.xml"},
                  "top level\nfirst frame\n{\n"}),
    CaseName());

TEST(OutputsE2ETest, HelpWorksWithABrokenPython) {
    DfnsphereOptions oOptions;
    oOptions.bDisplay = false;
    oOptions.vecEnvironment = {"PYTHONHOME=/nonexistent"};
    const DfnsphereResult oResult = DfnsphereProcess::Run({"--help"}, oOptions);
    EXPECT_EQ(oResult.nExitCode, 0);
    EXPECT_EQ(oResult.strErr, "");
    EXPECT_EQ(oResult.strOut.rfind("Usage: dfnsphere [OPTIONS] [GRAPH.xml ...]\n", 0), 0u);
}

// The X server going away mid-run ends the run with one line, as every fatal error does.
TEST(OutputsE2ETest, DisplayLostMidRunIsOneLineAndStatus255) {
    XvfbServer oServer;
    ASSERT_FALSE(oServer.GetOwnDisplay().empty()) << oServer.GetError();
    DfnsphereOptions oOptions;
    oOptions.bDisplay = false;
    oOptions.vecEnvironment = {"DISPLAY=" + oServer.GetOwnDisplay()};
    DfnsphereProcess oProcess({"--offscreen", "--size", "64x48", "--trace", "-",
                               DfnsphereProcess::GetDataDirectory() + "/color_and_motion.xml"},
                              oOptions);
    const double dGuard = 60.0 * DfnsphereProcess::GetTimeScale();
    ASSERT_TRUE(oProcess.WaitForOutput("{\"frame\":2,", dGuard)) << "the main loop never ran";
    oServer.Stop();
    DfnsphereResult oResult;
    ASSERT_TRUE(oProcess.WaitFor(dGuard, oResult)) << "still running";
    EXPECT_EQ(oResult.nExitCode, 255);
    EXPECT_EQ(oResult.strErr, "lost the X display \"" + oServer.GetOwnDisplay() +
                                  "\": its X server went away or closed the connection\n");
}
