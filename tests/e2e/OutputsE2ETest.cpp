#include "DfnsphereProcess.h"
#include "PngImage.h"
#include "TextLines.h"
#include "TraceLog.h"
#include "XvfbServer.h"
#include "common/TestCases.h"
#include "common/TestDirectory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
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
// Registers the port the graph's first edge needs and a callback that computes nothing, so 'red'
// keeps its initial value. That is why the colour in SpcTrace is [0,0,0,1]. It prints nothing
// either, so a case that uses it can expect an empty standard output apart from what the program
// itself writes.
const char* const SpcScript = "dfnNode.registerOutPortFloat('red')\n"
                              "dfnNode.registerEvalCallback(lambda: None)\n";
// Ends the messages that refuse a screenshot's name. The message for an empty name words its list
// differently and is spelled out in its own case.
const char* const SpcSupported =
    "(supported: .png, .jpg, .jpeg, .bmp, .tga, .tif, .tiff, .rgb, .ppm)";
// The contents every output file has before the run; a run that fails before its first frame
// leaves them so.
const char* const SpcOld = "from an earlier run\n";
// The trace of the graph: the objects' first values, and no change after.
const char* const SpcTrace =
    "{\"frame\":0,\"time\":0,\"object\":\"SphereColor\",\"property\":\"color\",\"value\":[0,0,0,"
    "1]}\n"
    "{\"frame\":0,\"time\":0,\"object\":\"SpherePosition\",\"property\":\"position\",\"value\":[0,"
    "0,0,1]}\n";
// The minor numbers of the memory devices, as /dev/null and /dev/full have them.
constexpr unsigned SnNullDevice = 3;
// A write to such a device fails with ENOSPC, whose text "No space left on device" is what the
// cases expect.
constexpr unsigned SnFullDevice = 7;

// Makes a character device like /dev/null or /dev/full (major 1) in the test's folder; false
// with the reason when the system permits none.
bool MakeDevice(const std::string& strPath, unsigned nMinor, std::string& rstrWhyNot) {
    // The mode is subject to the process's umask, as for any new file. Creating a character device
    // takes privileges an ordinary user lacks, so a failure here is an expected outcome and not an
    // error of the test.
    if (mknod(strPath.c_str(), S_IFCHR | 0666, makedev(1, nMinor)) == 0)
        return true;
    // The reason becomes the message of the skipped test, so it says both what the system answered
    // and what would be needed.
    rstrWhyNot = std::string("mknod is not permitted here (") + std::strerror(errno) +
                 "): device nodes need root or CAP_MKNOD";
    return false;
}

// One run of dfnsphere as data: what lies in the folder before, how the program is called, and
// what must be true after. Fields left empty still count: an empty strErr or strOut demands that
// the stream stayed empty, while an empty list or map adds no check.
struct OutputCase : NamedCase {
    std::vector<std::string> vecArgs;
    // Files written before the run, name to text; "graph.xml", "script.py" and "run.ini" exist
    // unless listed here with other text.
    std::map<std::string, std::string> mapFiles;
    // Names made FIFOs before the run.
    std::vector<std::string> vecFifos;
    // Names made character devices before the run, name to minor number (major 1).
    std::map<std::string, unsigned> mapDevices;
    // Names made symbolic links before the run, name to the link's text.
    std::map<std::string, std::string> mapLinks;
    // A relative strStandardOutput or strStandardError in here is taken as a name in the test's
    // folder; an absolute one such as /dev/full is used as it is.
    DfnsphereOptions oOptions;
    // Has no initial value of its own. Case() zeroes it, so a case that does not set it expects
    // status 0.
    int nStatus;
    // "@" stands for the folder the run happens in.
    std::string strErr;
    // Compared as a whole, not as a prefix. It is what reaches the test through the captured
    // stream; output sent to a file by oOptions is checked through mapExpected instead.
    std::string strOut;
    // Files that must still hold what they held before the run.
    std::vector<std::string> vecUntouched;
    // Files expected after the run, name to text; "" only checks that it exists.
    std::map<std::string, std::string> mapExpected;
    // FIFOs, devices and links stay what they were, whatever the run wrote through them.
};

// Fills in the parts that vary in nearly every case; the caller sets the rest on the returned
// object. The name becomes part of the test's name, so it must be unique within the suite and hold
// only letters, digits and underscores, as GoogleTest demands.
OutputCase Case(const char* pcName, std::vector<std::string> vecArgs,
                DfnsphereOptions oOptions = DfnsphereOptions()) {
    // The braces matter: they value-initialise the struct, which sets nStatus to 0. Without them
    // it would be indeterminate in cases that expect success and therefore never assign it.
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

// Carries out one OutputCase: prepares the folder, runs the program to its end, then checks
// status, streams, files and file types. The texts are compared exactly, so an additional warning
// from the program fails a case just as a wrong message does.
TEST_P(OutputsE2ETest, EndsAsTheRulesSay) {
    const OutputCase& rCase = GetParam();
    // The defaults come first and the case's own files overwrite them by name, so a case lists
    // only what differs. The merged map is kept for the whole test because the check of
    // vecUntouched needs the original texts again.
    std::map<std::string, std::string> mapFiles = {{"graph.xml", SpcGraph},
                                                   {"script.py", SpcScript},
                                                   {"run.ini", "[graphs]\nfiles = graph.xml\n"}};
    for (const auto& [strName, strText] : rCase.mapFiles)
        mapFiles[strName] = strText;
    for (const auto& [strName, strText] : mapFiles)
        m_oDirectory.Write(strName, strText);
    // The FIFOs need the names to be free: mkfifo fails with EEXIST if a file of that name was
    // just written, and the assertion then ends the test.
    for (const std::string& strFifo : rCase.vecFifos)
        ASSERT_EQ(mkfifo(m_oDirectory.GetFile(strFifo).c_str(), 0644), 0);
    std::string strWhyNot;
    // Without the right to make devices the test is skipped, not failed. GTEST_SKIP returns from
    // the test body, so the program is not started in that case.
    for (const auto& [strName, nMinor] : rCase.mapDevices)
        if (!MakeDevice(m_oDirectory.GetFile(strName), nMinor, strWhyNot))
            GTEST_SKIP() << strWhyNot;
    // The link's text is stored as given and its target need not exist, which the cases with links
    // to files not yet written rely on. A relative text is resolved from the folder that holds the
    // link, not from the current one.
    for (const auto& [strName, strText] : rCase.mapLinks)
        std::filesystem::create_symlink(strText, m_oDirectory.GetFile(strName));
    // Works on a copy because the parameter is const, and the folder is known only now, when the
    // test runs.
    DfnsphereOptions oOptions = rCase.oOptions;
    oOptions.strWorkingDirectory = m_oDirectory.GetPath();
    // Turns "err.log" into a path inside the test's folder and leaves "/dev/full" alone. Empty
    // names are skipped, since they ask for no redirection to a file.
    for (std::string* pstrFile : {&oOptions.strStandardOutput, &oOptions.strStandardError})
        if (!pstrFile->empty() && (*pstrFile)[0] != '/')
            *pstrFile = m_oDirectory.GetFile(*pstrFile);

    DfnsphereProcess oProcess(rCase.vecArgs, oOptions);
    DfnsphereResult oResult;
    // The limit is 60 seconds times the harness's scale factor. It bounds a run that hangs, for
    // example on a FIFO, so that such a case fails with a message and does not block the suite.
    ASSERT_TRUE(oProcess.WaitFor(60.0 * DfnsphereProcess::GetTimeScale(), oResult))
        << "still running";
    EXPECT_EQ(oResult.nExitCode, rCase.nStatus) << oResult.strErr;
    // The canonical path is used for "@" because the program reports its folder with links
    // resolved, which differs from GetPath() when the temporary folder itself lies behind a link.
    EXPECT_EQ(oResult.strErr,
              InFolder(rCase.strErr, std::filesystem::canonical(m_oDirectory.GetPath()).string()));
    EXPECT_EQ(oResult.strOut, rCase.strOut);
    // Compares with the merged map, so default files such as graph.xml can be listed too. A listed
    // name must be a key there: operator[] would otherwise insert an empty text and compare with
    // that.
    for (const std::string& strName : rCase.vecUntouched)
        EXPECT_EQ(m_oDirectory.Read(strName), mapFiles[strName]) << strName;
    for (const auto& [strName, strText] : rCase.mapExpected) {
        // exists() follows links, so a link that leads nowhere does not count as an output.
        EXPECT_TRUE(std::filesystem::exists(m_oDirectory.GetFile(strName))) << strName;
        // The empty text is the marker for files whose contents vary or are binary, such as images
        // and statistics. A case therefore cannot use it to demand an empty file.
        if (!strText.empty()) {
            EXPECT_EQ(m_oDirectory.Read(strName), strText) << strName;
        }
    }
    // symlink_status looks at the name itself and not at what a link leads to. With status() a
    // link would report the type of its target, and an output that replaced the link by a regular
    // file would look the same as one written through it.
    const auto fnType = [&](const std::string& strName) {
        return std::filesystem::symlink_status(m_oDirectory.GetFile(strName)).type();
    };
    for (const std::string& strFifo : rCase.vecFifos)
        EXPECT_EQ(fnType(strFifo), std::filesystem::file_type::fifo) << strFifo;
    for (const auto& [strName, nMinor] : rCase.mapDevices)
        EXPECT_EQ(fnType(strName), std::filesystem::file_type::character) << strName;
    for (const auto& [strName, strText] : rCase.mapLinks)
        EXPECT_EQ(fnType(strName), std::filesystem::file_type::symlink) << strName;
    // No temporary output is left behind.
    for (const auto& rEntry : std::filesystem::recursive_directory_iterator(m_oDirectory.GetPath()))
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
    // A script is also found beside its graph file, so that name is an input too.
    OutputCase oTraceOnScriptBesideTheGraph =
        Case("TraceNamesTheScriptBesideTheGraph",
             {"--offscreen", "--frames", "2", "--trace", "g/script.py", "g/graph.xml"});
    oTraceOnScriptBesideTheGraph.mapFiles = {{"g/graph.xml", SpcGraph}, {"g/script.py", SpcScript}};
    oTraceOnScriptBesideTheGraph.nStatus = 255;
    oTraceOnScriptBesideTheGraph.strErr =
        "cannot write trace file \"g/script.py\": it is the file \"script.py\" that node "
        "'script' of \"g/graph.xml\" reads, an input of the run\n";
    oTraceOnScriptBesideTheGraph.vecUntouched = {"g/script.py"};
    vecCases.push_back(oTraceOnScriptBesideTheGraph);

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
    // An output that names a folder is refused before the graphs are built (the script would
    // print), not once the run is over.
    for (const auto& [pcName, pcOption, pcWhat] :
         {std::tuple{"TraceToAFolder", "--trace", "trace file"},
          std::tuple{"DotToAFolder", "--dot", "dot file"},
          std::tuple{"StatisticsToAFolder", "--stats-json", "statistics file"}}) {
        OutputCase oCase = Case(pcName, {"--offscreen", "--frames", "120", pcOption, "folder",
                                         "--screenshot", "shot.png", "graph.xml"});
        oCase.mapFiles = {{"folder/inside", SpcOld},
                          {"shot.png", SpcOld},
                          {"script.py", std::string("print('built')\n") + SpcScript}};
        oCase.nStatus = 255;
        oCase.strErr = std::string("cannot write ") + pcWhat + " \"folder\": Is a directory\n";
        oCase.vecUntouched = {"folder/inside", "shot.png"};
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
    // Smaller than the picture of a black sphere on the background, about 900 bytes as PNG.
    oTooLarge.oOptions.nFileSizeLimit = 256;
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

    // Also when standard output is a file that reached its size limit, where an empty write
    // still succeeds, buffered or not.
    for (const auto& [pcName, pcUnbuffered] :
         {std::pair{"ScriptOutputBeyondTheFileSizeLimit", ""},
          std::pair{"UnbufferedScriptOutputBeyondTheFileSizeLimit", "1"}}) {
        OutputCase oCase = Case(pcName, {"--offscreen", "--frames", "5", "graph.xml"});
        oCase.mapFiles = {{"script.py", "dfnNode.registerOutPortFloat('red')\n"
                                        "def evaluate():\n"
                                        "    for i in range(2000):\n"
                                        "        print('line', i)\n"
                                        "dfnNode.registerEvalCallback(evaluate)\n"}};
        oCase.oOptions.strStandardOutput = "out.txt";
        oCase.oOptions.nFileSizeLimit = 4096;
        if (*pcUnbuffered != '\0')
            oCase.oOptions.vecEnvironment = {"PYTHONUNBUFFERED=1"};
        oCase.nStatus = 255;
        oCase.strErr = "cannot write standard output: File too large\n";
        vecCases.push_back(oCase);
    }

    // Also when the reader of a pipe went away, as in "| head -1", whether the program writes
    // or a script, buffered or not.
    const char* const pcPrintMany = "dfnNode.registerOutPortFloat('red')\n"
                                    "def evaluate():\n"
                                    "    for i in range(2000):\n"
                                    "        print('line', i)\n"
                                    "dfnNode.registerEvalCallback(evaluate)\n";
    for (const auto& [pcName, vecArgs, pcScript, pcUnbuffered] :
         {std::tuple{
              "TraceToAPipeWithoutReader",
              std::vector<std::string>{"--offscreen", "--frames", "2", "--trace", "-", "graph.xml"},
              SpcScript, ""},
          std::tuple{"CallbackOutputToAPipeWithoutReader",
                     std::vector<std::string>{"--offscreen", "--frames", "2", "graph.xml"},
                     pcPrintMany, ""},
          std::tuple{"UnbufferedCallbackOutputToAPipeWithoutReader",
                     std::vector<std::string>{"--offscreen", "--frames", "2", "graph.xml"},
                     pcPrintMany, "1"},
          // Written before the interpreter, which ignores SIGPIPE, has started.
          std::tuple{"HelpToAPipeWithoutReader", std::vector<std::string>{"--help"}, SpcScript, ""},
          std::tuple{"VersionToAPipeWithoutReader", std::vector<std::string>{"--version"},
                     SpcScript, ""}}) {
        OutputCase oCase = Case(pcName, vecArgs);
        oCase.mapFiles = {{"script.py", pcScript}};
        oCase.oOptions.bStandardOutputReaderGone = true;
        oCase.oOptions.vecEnvironment = {std::string("PYTHONUNBUFFERED=") + pcUnbuffered};
        oCase.nStatus = 255;
        oCase.strErr = "cannot write standard output: Broken pipe\n";
        vecCases.push_back(oCase);
    }
    // A pipe of the script's own whose reader went away is the script's error.
    OutputCase oOwnPipe = Case("ScriptWritesToItsOwnPipeWithoutReader",
                               {"--offscreen", "--frames", "2", "graph.xml"});
    oOwnPipe.mapFiles = {{"script.py", "import os\n"
                                       "dfnNode.registerOutPortFloat('red')\n"
                                       "def evaluate():\n"
                                       "    reader, writer = os.pipe()\n"
                                       "    os.close(reader)\n"
                                       "    os.write(writer, b'lost')\n"
                                       "dfnNode.registerEvalCallback(evaluate)\n"}};
    oOwnPipe.nStatus = 255;
    oOwnPipe.strErr = "Traceback (most recent call last):\n"
                      "  File \"script.py\", line 6, in evaluate\n"
                      "    os.write(writer, b'lost')\n"
                      "BrokenPipeError: [Errno 32] Broken pipe\n"
                      "  in node 'script' (Python) at graph.xml:2, script script.py\n";
    vecCases.push_back(oOwnPipe);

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
                      "  in node 'py' (Python) at graph.xml:3, script script.py\n"
                      "PyDfnNode: node 'py' stopped; saving its script makes it anew\n";
    vecCases.push_back(oWatched);
    // Started without standard output: what scripts print goes nowhere, as in python3, and not
    // into the first file the run opens; the program's own writes there fail.
    OutputCase oPrintsWithoutStandardOutput =
        Case("ScriptOutputWithStandardOutputClosedStaysOutOfTheTrace",
             {"--offscreen", "--frames", "2", "--trace", "t.jsonl", "graph.xml"});
    oPrintsWithoutStandardOutput.mapFiles = {
        {"script.py", "import sys\n"
                      "print('top level', sys.stdout, sys.__stdout__)\n"
                      "dfnNode.registerOutPortFloat('red')\n"
                      "dfnNode.registerEvalCallback(lambda: print('frame'))\n"}};
    oPrintsWithoutStandardOutput.oOptions.bCloseStandardOutput = true;
    oPrintsWithoutStandardOutput.mapExpected = {{"t.jsonl", SpcTrace}};
    vecCases.push_back(oPrintsWithoutStandardOutput);
    OutputCase oTraceWithoutStandardOutput =
        Case("TraceToStandardOutputClosed",
             {"--offscreen", "--frames", "2", "--trace", "-", "graph.xml"});
    oTraceWithoutStandardOutput.oOptions.bCloseStandardOutput = true;
    oTraceWithoutStandardOutput.nStatus = 255;
    oTraceWithoutStandardOutput.strErr = "cannot write standard output: Bad file descriptor\n";
    vecCases.push_back(oTraceWithoutStandardOutput);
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

    // A device is written in place: what it does with the data is its own (a full one fails as
    // a full disk does), and it stays a device. A link is followed to where it leads.
    for (const auto& [pcName, pcOption, pcWhat] :
         {std::tuple{"TraceToAFullDevice", "--trace", "trace file"},
          std::tuple{"DotToAFullDevice", "--dot", "dot file"},
          std::tuple{"StatisticsToAFullDevice", "--stats-json", "statistics file"},
          std::tuple{"ScreenshotToAFullDevice", "--screenshot", "screenshot"}}) {
        OutputCase oCase = Case(pcName, {"--offscreen", "--size", "64x48", "--frames", "2",
                                         pcOption, "full.png", "graph.xml"});
        oCase.mapDevices = {{"full.png", SnFullDevice}};
        oCase.nStatus = 255;
        oCase.strErr = std::string("cannot write ") + pcWhat +
                       " \"full.png\": No space left on "
                       "device\n";
        vecCases.push_back(oCase);
    }
    // An output that fails at the end of the run loses no other: the screenshot and the trace
    // are still written, and every failure is reported.
    OutputCase oStatisticsFail =
        Case("StatisticsFailingAtTheEndLoseNoOtherOutput",
             {"--offscreen", "--size", "64x48", "--frames", "2", "--stats-json", "full.json",
              "--trace", "t.jsonl", "--screenshot", "shot.png", "graph.xml"});
    oStatisticsFail.mapDevices = {{"full.json", SnFullDevice}};
    oStatisticsFail.nStatus = 255;
    oStatisticsFail.strErr =
        "cannot write statistics file \"full.json\": No space left on device\n";
    oStatisticsFail.mapExpected = {{"shot.png", ""}, {"t.jsonl", SpcTrace}};
    vecCases.push_back(oStatisticsFail);
    OutputCase oBothFail = Case("StatisticsAndScreenshotFailingAtTheEndAreBothReported",
                                {"--offscreen", "--size", "64x48", "--frames", "2", "--stats-json",
                                 "full.json", "--screenshot", "full.png", "graph.xml"});
    oBothFail.mapDevices = {{"full.json", SnFullDevice}, {"full.png", SnFullDevice}};
    oBothFail.nStatus = 255;
    oBothFail.strErr = "cannot write statistics file \"full.json\": No space left on device\n"
                       "cannot write screenshot \"full.png\": No space left on device\n";
    vecCases.push_back(oBothFail);
    OutputCase oNull =
        Case("OutputsToNullDevices",
             {"--offscreen", "--size", "64x48", "--frames", "2", "--trace", "null1", "--dot",
              "null2", "--stats-json", "null3", "--screenshot", "shot.png", "graph.xml"});
    oNull.mapDevices = {{"null1", SnNullDevice},
                        {"null2", SnNullDevice},
                        {"null3", SnNullDevice},
                        {"null4", SnNullDevice}};
    oNull.mapLinks = {{"shot.png", "null4"}};
    vecCases.push_back(oNull);

    OutputCase oToStandardOutput =
        Case("TraceThroughALinkToStandardOutput",
             {"--offscreen", "--frames", "2", "--trace", "out.jsonl", "graph.xml"});
    oToStandardOutput.mapLinks = {{"out.jsonl", "/proc/self/fd/1"}};
    oToStandardOutput.strOut = SpcTrace;
    vecCases.push_back(oToStandardOutput);

    // The temporary goes beside the file the link leads to, and replaces that.
    for (const auto& [pcName, pcOld] : {std::pair{"TraceThroughALinkToAFile", SpcOld},
                                        std::pair{"TraceThroughALinkToNoFileYet", ""}}) {
        OutputCase oCase = Case(pcName, fnWithOutputs({"--frames", "2", "graph.xml"}));
        oCase.mapFiles = {{"sub/old.txt", SpcOld}};
        if (*pcOld != '\0')
            oCase.mapFiles["sub/trace.jsonl"] = pcOld;
        oCase.mapLinks = {{"trace.jsonl", "link.jsonl"}, {"link.jsonl", "sub/trace.jsonl"}};
        oCase.mapExpected = {{"sub/trace.jsonl", SpcTrace}, {"shot.png", ""}, {"graphs.dot", ""}};
        vecCases.push_back(oCase);
    }
    OutputCase oLinkToGraph =
        Case("TraceThroughALinkToTheGraph", {"--trace", "link.xml", "graph.xml"});
    oLinkToGraph.mapLinks = {{"link.xml", "graph.xml"}};
    oLinkToGraph.nStatus = 255;
    oLinkToGraph.strErr = "cannot write trace file \"link.xml\": it is the graph file "
                          "\"graph.xml\", an input of the run\n";
    oLinkToGraph.vecUntouched = {"graph.xml"};
    vecCases.push_back(oLinkToGraph);

    OutputCase oTwoThroughALink = Case("TwoOutputsNameOneFileThroughALink",
                                       {"--offscreen", "--frames", "2", "--trace", "link.jsonl",
                                        "--stats-json", "trace.jsonl", "graph.xml"});
    oTwoThroughALink.mapLinks = {{"link.jsonl", "trace.jsonl"}};
    oTwoThroughALink.nStatus = 255;
    oTwoThroughALink.strErr = "cannot write statistics file \"trace.jsonl\": the trace file is "
                              "written there too\n";
    vecCases.push_back(oTwoThroughALink);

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

    // An output naming one of the process's own descriptors writes through it, where the shell
    // redirected it, and replaces nothing: what else goes there, before and after, stays.
    const char* const pcTinyGraph = "<graph><node name=\"zero\" type=\"Constant\"/></graph>\n";
    const std::string strTinyDot =
        "digraph dfnsphere {\n  rankdir=LR;\n  node [shape=plain];\n  subgraph cluster_0 {\n"
        "    label=<tiny.xml>;\n    g0n0 [label=<<table border=\"0\" cellborder=\"1\" "
        "cellspacing=\"0\"><tr><td colspan=\"2\"><b>zero</b> (Constant)</td></tr><tr><td></td>"
        "<td port=\"o0\">out: float</td></tr></table>>];\n  }\n}\n";
    const std::string strBuiltScript = std::string("print('built', flush=True)\n") + SpcScript;
    OutputCase oOnStderr =
        Case("TraceOnDevStderrKeepsALaterError",
             {"--offscreen", "--frames", "5", "--trace", "/dev/stderr", "graph.xml"});
    oOnStderr.oOptions.strStandardError = "err.log";
    oOnStderr.mapFiles = {{"script.py", "frames = [0]\n"
                                        "def evaluate():\n"
                                        "    frames[0] += 1\n"
                                        "    if frames[0] == 3:\n"
                                        "        raise ValueError('late')\n"
                                        "dfnNode.registerOutPortFloat('red')\n"
                                        "dfnNode.registerEvalCallback(evaluate)\n"}};
    oOnStderr.nStatus = 255;
    oOnStderr.mapExpected = {
        {"err.log", std::string(SpcTrace) +
                        "Traceback (most recent call last):\n"
                        "  File \"script.py\", line 5, in evaluate\n"
                        "    raise ValueError('late')\n"
                        "ValueError: late\n"
                        "  in node 'script' (Python) at graph.xml:2, script script.py\n"}};
    vecCases.push_back(oOnStderr);

    OutputCase oOnStdout =
        Case("TraceOnDevStdoutKeepsWhatScriptsPrint",
             {"--offscreen", "--frames", "2", "--trace", "/dev/stdout", "graph.xml"});
    oOnStdout.oOptions.strStandardOutput = "out.txt";
    oOnStdout.mapFiles = {{"script.py", strBuiltScript}};
    oOnStdout.mapExpected = {{"out.txt", "built\n" + std::string(SpcTrace)}};
    vecCases.push_back(oOnStdout);

    OutputCase oAppended = oOnStdout;
    oAppended.pcName = "TraceOnDevStdoutAppends";
    oAppended.oOptions.bAppendToFiles = true;
    oAppended.mapFiles["out.txt"] = SpcOld;
    oAppended.mapExpected = {{"out.txt", SpcOld + std::string("built\n") + SpcTrace}};
    vecCases.push_back(oAppended);

    OutputCase oLinked = Case("TraceThroughALinkToDevStderr",
                              {"--offscreen", "--frames", "2", "--trace", "log", "graph.xml"});
    oLinked.mapLinks = {{"log", "/dev/stderr"}};
    oLinked.oOptions.strStandardError = "err.log";
    oLinked.oOptions.bAppendToFiles = true;
    oLinked.mapFiles = {{"err.log", SpcOld}};
    oLinked.mapExpected = {{"err.log", SpcOld + std::string(SpcTrace)}};
    vecCases.push_back(oLinked);

    // Standard output may be shared, by whatever name: the outputs arrive there in turn.
    OutputCase oDashAndName =
        Case("TraceAndDotShareStandardOutput",
             {"--offscreen", "--frames", "2", "--trace", "-", "--dot", "/dev/stdout", "tiny.xml"});
    oDashAndName.mapFiles = {{"tiny.xml", pcTinyGraph}};
    oDashAndName.oOptions.strStandardOutput = "so.txt";
    oDashAndName.mapExpected = {{"so.txt", strTinyDot + SpcTrace}};
    vecCases.push_back(oDashAndName);

    OutputCase oTwoNames =
        Case("TwoNamesOfStandardOutputShareIt", {"--offscreen", "--frames", "2", "--trace",
                                                 "/dev/stdout", "--dot", "/dev/fd/1", "tiny.xml"});
    oTwoNames.mapFiles = {{"tiny.xml", pcTinyGraph}};
    oTwoNames.strOut = strTinyDot + SpcTrace;
    vecCases.push_back(oTwoNames);

    // The file standard output goes to, named as a file, would replace what goes there.
    OutputCase oNameAndFile =
        Case("StandardOutputAndItsFile", {"--offscreen", "--frames", "2", "--trace", "/dev/stdout",
                                          "--dot", "out.txt", "graph.xml"});
    oNameAndFile.oOptions.strStandardOutput = "out.txt";
    oNameAndFile.nStatus = 255;
    oNameAndFile.strErr =
        "cannot write dot file \"out.txt\": the trace file is written there too\n";
    oNameAndFile.mapExpected = {{"out.txt", ""}};
    vecCases.push_back(oNameAndFile);

    // A check with frames writes its statistics too, so they cannot go where its dot file goes.
    OutputCase oCheckOnOne = Case("CheckWritesStatisticsWhereTheDotFileGoes",
                                  {"--check", "--frames", "2", "--dot", "graphs.dot",
                                   "--stats-json", "graphs.dot", "graph.xml"});
    oCheckOnOne.oOptions.bDisplay = false;
    oCheckOnOne.nStatus = 255;
    oCheckOnOne.strErr =
        "cannot write statistics file \"graphs.dot\": the dot file is written there too\n";
    vecCases.push_back(oCheckOnOne);

    OutputCase oClosed =
        Case("DescriptorNotOpen", {"--offscreen", "--trace", "/dev/fd/99", "graph.xml"});
    oClosed.nStatus = 255;
    oClosed.strErr = "cannot write trace file \"/dev/fd/99\": No such file or directory\n";
    vecCases.push_back(oClosed);

    // TIFF's writer goes back in its file: an output that cannot seek is refused before a
    // reader is waited for or a frame drawn.
    const char* const pcCannotSeek =
        "\": it cannot seek (a FIFO, a pipe, a socket or a terminal), and the writer of its format "
        "goes back in the file\n";
    OutputCase oTiffFifo = Case("TiffScreenshotToAFifo", {"--offscreen", "--frames", "2",
                                                          "--screenshot", "sf.tif", "graph.xml"});
    oTiffFifo.vecFifos = {"sf.tif"};
    oTiffFifo.nStatus = 255;
    oTiffFifo.strErr = std::string("cannot write screenshot \"sf.tif") + pcCannotSeek;
    vecCases.push_back(oTiffFifo);

    OutputCase oTiffPipe =
        Case("TiffScreenshotToAPipe",
             {"--offscreen", "--frames", "2", "--screenshot", "pipe.tiff", "graph.xml"});
    oTiffPipe.mapLinks = {{"pipe.tiff", "/dev/stdout"}};
    oTiffPipe.nStatus = 255;
    oTiffPipe.strErr = std::string("cannot write screenshot \"pipe.tiff") + pcCannotSeek;
    vecCases.push_back(oTiffPipe);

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
// The name labels the test; the extension is what chooses the writer in the program.
struct FormatCase : NamedCase {
    const char* pcExtension;
};

// Every format the documentation lists; TIFF's writer seeks back in its stream.
const FormatCase SaFormats[] = {{"Png", "png"},   {"Jpg", "jpg"}, {"Jpeg", "jpeg"},
                                {"Bmp", "bmp"},   {"Tga", "tga"}, {"Tif", "tif"},
                                {"Tiff", "tiff"}, {"Rgb", "rgb"}, {"Ppm", "ppm"}};
} // namespace

class OutputsE2EFormatTest : public testing::TestWithParam<FormatCase> {
protected:
    TestDirectory m_oDirectory;
};

// The white sphere on the default 0.1 grey, read back from the screenshot in each format.
TEST_P(OutputsE2EFormatTest, DisplayScreenshotIsWrittenInTheFormat) {
    // The full path is passed because this run sets no working directory, so a relative name would
    // not refer to the test's folder.
    const std::string strShot = m_oDirectory.GetFile(std::string("shot.") + GetParam().pcExtension);
    const DfnsphereResult oResult = DfnsphereProcess::Run(
        {"--offscreen", "--frames", "2", "--size", "64x48", "--screenshot", strShot});
    EXPECT_EQ(oResult.nExitCode, 0);
    EXPECT_EQ(oResult.strErr, "");
    const PngImage oImage(strShot);
    // An assertion and not an expectation: the pixels below may be read only from an image that
    // was decoded.
    ASSERT_TRUE(oImage.IsValid());
    EXPECT_EQ(oImage.GetWidth(), 64);
    EXPECT_EQ(oImage.GetHeight(), 48);
    // The middle of the 64x48 image, where the sphere is. Its shading darkens the white, so the
    // test asks for clearly bright channels and not for 255.
    const PngImage::Pixel oCentre = oImage.GetPixel(32, 24);
    EXPECT_GT(oCentre.nRed, 150);
    EXPECT_GT(oCentre.nGreen, 150);
    EXPECT_GT(oCentre.nBlue, 150);
    const PngImage::Pixel oCorner = oImage.GetPixel(0, 0);
    // 0.1 of 255 is 25.5, rounded to 26. The tolerance of 6 accepts 20 to 32, which leaves room
    // for the changes a lossy format such as JPEG makes.
    EXPECT_NEAR(oCorner.nRed, 26, 6);
    EXPECT_NEAR(oCorner.nGreen, 26, 6);
    EXPECT_NEAR(oCorner.nBlue, 26, 6);
}

INSTANTIATE_TEST_SUITE_P(Formats, OutputsE2EFormatTest, testing::ValuesIn(SaFormats), CaseName());

namespace {
// What a FIFO's writer sent until it closed its end, read through a descriptor opened without
// waiting; false when the guard ran out first.
bool ReadUntilTheWriterCloses(int nFifo, double dGuard, std::string& rstrText) {
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::duration<double>(dGuard);
    while (std::chrono::steady_clock::now() < tEnd) {
        // Waiting with poll before reading matters. A read on a FIFO without a writer returns 0 at
        // once, just as after a writer closed it; on Linux poll reports nothing until a writer has
        // been there. The 100 ms slices let the loop look at the deadline again.
        pollfd oPoll = {nFifo, POLLIN, 0};
        if (poll(&oPoll, 1, 100) <= 0)
            continue;
        char acData[4096];
        const ssize_t nRead = read(nFifo, acData, sizeof acData);
        if (nRead > 0)
            rstrText.append(acData, static_cast<std::size_t>(nRead));
        else if (nRead == 0 || errno != EAGAIN)
            return true;
    }
    return false;
}

// Describes who ends the program's wait for a reader. If bReaderFirst is set there is no wait to
// interrupt, so the table does not combine it with bSignal.
struct FifoCase : NamedCase {
    // The reader is there before the run starts; otherwise the run waits for one, and says so.
    bool bReaderFirst;
    // A signal rather than a reader ends the wait.
    bool bSignal;
    // The FIFO is the dot file of a check, which a signal leaves unfinished.
    bool bCheck;
};

// The flags follow the order of the struct: reader first, signal, check. Exchanging fields there
// would silently change the meaning of these rows.
const FifoCase SaFifoCases[] = {{"ReaderFirst", true, false, false},
                                {"ReaderComesLater", false, false, false},
                                {"SignalEndsTheWait", false, true, false},
                                {"SignalEndsTheWaitOfACheck", false, true, true}};
} // namespace

class OutputsE2EFifoTest : public testing::TestWithParam<FifoCase> {
protected:
    TestDirectory m_oDirectory;
};

// A FIFO is written in place, as a shell's redirection does: the run waits for its reader, and a
// signal ends that wait as any other moment of start-up.
TEST_P(OutputsE2EFifoTest, TheTraceReachesTheReader) {
    const FifoCase& rCase = GetParam();
    m_oDirectory.Write("graph.xml", SpcGraph);
    m_oDirectory.Write("script.py", std::string("print('built', flush=True)\n") + SpcScript);
    // The FIFO keeps this name in the check too, where it receives the dot text and not a trace;
    // the expected messages quote it.
    const std::string strFifo = m_oDirectory.GetFile("trace.jsonl");
    ASSERT_EQ(mkfifo(strFifo.c_str(), 0644), 0);
    const double dGuard = 60.0 * DfnsphereProcess::GetTimeScale();
    int nReader = -1;
    const auto fnOpenReader = [&] {
        // O_NONBLOCK lets the open succeed before there is a writer. O_CLOEXEC keeps the
        // descriptor out of the child: had dfnsphere inherited a reading end, the FIFO would still
        // have a reader after the test closed its own.
        nReader = open(strFifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(nReader, 0) << std::strerror(errno);
    };
    // Has to come before the process is started, so that the program finds a reader in place and
    // prints no waiting line.
    if (rCase.bReaderFirst)
        fnOpenReader();
    DfnsphereOptions oOptions;
    oOptions.strWorkingDirectory = m_oDirectory.GetPath();
    // A check has no frames to trace in this table, so its dot file takes the FIFO. Statistics go
    // to a regular file in both forms, which later shows whether the run got as far as writing
    // them.
    DfnsphereProcess oProcess({rCase.bCheck ? "--check" : "--offscreen", "--frames", "2",
                               rCase.bCheck ? "--dot" : "--trace", "trace.jsonl", "--stats-json",
                               "stats.json", "graph.xml"},
                              oOptions);
    const std::string strWaiting = std::string("waiting for a process to read ") +
                                   (rCase.bCheck ? "dot file" : "trace file") +
                                   " \"trace.jsonl\"\n";
    // Waiting for the line makes the order certain. Without it the signal could arrive before the
    // program reaches its wait, or the reader could open early, and the case would test something
    // else.
    if (!rCase.bReaderFirst) {
        ASSERT_TRUE(oProcess.WaitForError(strWaiting, dGuard)) << "never waited for a reader";
    }
    std::string strTrace;
    if (rCase.bSignal) {
        oProcess.SendSignal(SIGTERM);
    } else {
        // In the reader-first case the descriptor is already open. Opening a second one would
        // leave two readers competing for the same data.
        if (nReader < 0)
            fnOpenReader();
        EXPECT_TRUE(ReadUntilTheWriterCloses(nReader, dGuard, strTrace)) << "never closed";
    }
    DfnsphereResult oResult;
    ASSERT_TRUE(oProcess.WaitFor(dGuard, oResult)) << "still running";
    if (nReader >= 0)
        close(nReader);
    // An interrupted check did not finish checking.
    EXPECT_EQ(oResult.nExitCode, rCase.bCheck ? 128 + SIGTERM : 0);
    EXPECT_EQ(oResult.strErr, rCase.bReaderFirst ? "" : strWaiting);
    // The script prints 'built' while the graphs are built. Its absence after a signal shows that
    // the wait for the reader comes before that step, and the missing stats.json below confirms
    // that nothing ran afterwards.
    EXPECT_EQ(oResult.strOut, rCase.bSignal ? "" : "built\n");
    EXPECT_EQ(strTrace, rCase.bSignal ? "" : SpcTrace);
    EXPECT_EQ(std::filesystem::symlink_status(strFifo).type(), std::filesystem::file_type::fifo);
    EXPECT_EQ(std::filesystem::exists(m_oDirectory.GetFile("stats.json")), !rCase.bSignal);
    for (const auto& rEntry : std::filesystem::directory_iterator(m_oDirectory.GetPath()))
        EXPECT_NE(rEntry.path().filename().string()[0], '.') << rEntry.path();
}

INSTANTIATE_TEST_SUITE_P(Readers, OutputsE2EFifoTest, testing::ValuesIn(SaFifoCases), CaseName());

namespace {
// An output on standard output, and how it begins.
struct OrderCase : NamedCase {
    // The option that chooses the mode must come first: the test looks at the first entry to
    // decide whether the run needs a display.
    std::vector<std::string> vecArgs;
    // Only a beginning, because the rest of the dot text and above all the measured statistics are
    // not fixed.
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
    // The script prints at two moments, while it loads and in its first evaluation, so the start
    // of the output shows at which point the program wrote its own part in between. Later
    // evaluations print nothing.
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
                  "top level\nfirst frame\n{\n"},
        // Names of the process's own standard output write it as "-" does.
        OrderCase{{"DotToDevStdout"},
                  {"--check", "--dot", "/dev/stdout", "graph.xml"},
                  "top level\ndigraph dfnsphere {\n"},
        OrderCase{{"TraceToDevFd1"},
                  {"--offscreen", "--frames", "2", "--trace", "/dev/fd/1", "graph.xml"},
                  "top level\nfirst frame\n{\"frame\":0,"},
        OrderCase{{"StatisticsToProcSelfFd1"},
                  {"--offscreen", "--frames", "2", "--stats-json", "/proc/self/fd/1", "graph.xml"},
                  "top level\nfirst frame\n{\n"}),
    CaseName());

class ScriptStandardOutputE2ETest : public testing::Test {
protected:
    TestDirectory m_oDirectory;
};

// Every output to standard output flushes sys.stdout first; one without flush() is reported
// once, as python3 reports it at exit, not at every flush.
TEST_F(ScriptStandardOutputE2ETest, SysStdoutWithoutFlushIsReportedOnce) {
    m_oDirectory.Write("graph.xml", SpcGraph);
    // The class defines __repr__ so that the report reads "<Writer>"; the default text would
    // contain a memory address that changes from run to run. print() calls only write(), so the
    // missing flush() does not disturb the script itself.
    m_oDirectory.Write("script.py", "import sys\n"
                                    "class Writer:\n"
                                    "    def write(self, text):\n"
                                    "        sys.__stdout__.write(text)\n"
                                    "    def __repr__(self):\n"
                                    "        return '<Writer>'\n"
                                    "sys.stdout = Writer()\n"
                                    "print('top level')\n"
                                    "dfnNode.registerOutPortFloat('red')\n"
                                    "dfnNode.registerEvalCallback(lambda: None)\n");
    DfnsphereOptions oOptions;
    oOptions.strWorkingDirectory = m_oDirectory.GetPath();
    const DfnsphereResult oResult =
        DfnsphereProcess::Run({"--offscreen", "--frames", "2", "--dot", "-", "--trace", "-",
                               "--stats-json", "-", "graph.xml"},
                              oOptions);
    EXPECT_EQ(oResult.nExitCode, 0);
    EXPECT_EQ(oResult.strErr, "Exception ignored in: <Writer>\n"
                              "AttributeError: 'Writer' object has no attribute 'flush'\n");
    // Writer passes its text to sys.__stdout__, which has a buffer of its own. 'top level' comes
    // first only if that stream is flushed too, although flushing sys.stdout failed.
    EXPECT_THAT(oResult.strOut, testing::StartsWith("top level\ndigraph dfnsphere {\n"));
}

// After a signal ended the run, what a script's sys.stdout holds still comes before the
// statistics. The callback is a built-in, which runs no Python code: the signal's
// KeyboardInterrupt is still pending in the interpreter when the run ends.
TEST_F(ScriptStandardOutputE2ETest, HeldOutputComesBeforeTheStatisticsAfterASignal) {
    m_oDirectory.Write("graph.xml", SpcGraph);
    // Holder keeps the text in a Python attribute, so it reaches the real standard output only
    // through a call of its flush(). That call runs Python code, which is where a
    // KeyboardInterrupt still pending would be raised and the text lost.
    m_oDirectory.Write("script.py", "import sys\n"
                                    "class Holder:\n"
                                    "    held = ''\n"
                                    "    def write(self, text):\n"
                                    "        self.held += text\n"
                                    "    def flush(self):\n"
                                    "        sys.__stdout__.write(self.held)\n"
                                    "        sys.__stdout__.flush()\n"
                                    "        self.held = ''\n"
                                    "sys.stdout = Holder()\n"
                                    "print('held')\n"
                                    "dfnNode.registerOutPortFloat('red')\n"
                                    "dfnNode.registerEvalCallback(int)\n");
    DfnsphereOptions oOptions;
    oOptions.strWorkingDirectory = m_oDirectory.GetPath();
    DfnsphereProcess oProcess({"--offscreen", "--size", "64x48", "--trace", "trace.jsonl",
                               "--stats-json", "-", "graph.xml"},
                              oOptions);
    // The first frame's trace is in place once the main loop runs.
    const double dGuard = 60.0 * DfnsphereProcess::GetTimeScale();
    const auto oDeadline = std::chrono::steady_clock::now() +
                           std::chrono::milliseconds(static_cast<long>(dGuard * 1000.0));
    // The trace goes to a file of its own here so that it can be polled while the program runs and
    // standard output holds nothing but the held text and the statistics.
    while (m_oDirectory.Read("trace.jsonl").find("{\"frame\":0,") == std::string::npos) {
        ASSERT_LT(std::chrono::steady_clock::now(), oDeadline) << "the main loop never ran";
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    oProcess.SendSignal(SIGINT);
    DfnsphereResult oResult;
    ASSERT_TRUE(oProcess.WaitFor(dGuard, oResult)) << "still running";
    // An interrupt is a normal way to end an endless run: status 0 and no traceback of the
    // KeyboardInterrupt on standard error.
    EXPECT_EQ(oResult.nExitCode, 0);
    EXPECT_EQ(oResult.strErr, "");
    EXPECT_THAT(oResult.strOut, testing::StartsWith("held\n{\n"));
}

// A plain TEST with the suite's name: it has no fixture members and no parameter, and it runs
// once, apart from the cases of the table.
TEST(OutputsE2ETest, HelpWorksWithABrokenPython) {
    DfnsphereOptions oOptions;
    oOptions.bDisplay = false;
    oOptions.vecEnvironment = {"PYTHONHOME=/nonexistent"};
    const DfnsphereResult oResult = DfnsphereProcess::Run({"--help"}, oOptions);
    EXPECT_EQ(oResult.nExitCode, 0);
    EXPECT_EQ(oResult.strErr, "");
    // rfind with position 0 can match only at the very start, so this tests for a prefix and the
    // rest of the help text may change.
    EXPECT_EQ(oResult.strOut.rfind("Usage: dfnsphere [OPTIONS] [GRAPH.xml ...]\n", 0), 0u);
}

// A trace that runs out of room ends the run and keeps only whole lines, each a JSON object.
TEST(OutputsE2ETest, TraceThatRunsOutOfRoomKeepsWholeLines) {
    const TestDirectory oDirectory;
    DfnsphereOptions oOptions;
    oOptions.strWorkingDirectory = oDirectory.GetPath();
    oOptions.nFileSizeLimit = 5000;
    const DfnsphereResult oResult = DfnsphereProcess::Run(
        {"--offscreen", "--size", "64x48", "--frames", "1000", "--fixed-step", "0.01", "--trace",
         "trace.jsonl", DfnsphereProcess::GetDataDirectory() + "/color_and_motion.xml"},
        oOptions);
    EXPECT_EQ(oResult.nExitCode, 255);
    EXPECT_EQ(oResult.strErr, "cannot write trace file \"trace.jsonl\": File too large\n");
    const std::string strTrace = oDirectory.Read("trace.jsonl");
    ASSERT_FALSE(strTrace.empty());
    EXPECT_EQ(strTrace.back(), '\n');
    const TraceLog oTrace(strTrace);
    EXPECT_THAT(oTrace.GetStrayLines(), testing::IsEmpty());
    EXPECT_GT(oTrace.GetLastFrame(), 0u);
}

// The X server going away mid-run ends the run with one line, as every fatal error does.
TEST(OutputsE2ETest, DisplayLostMidRunIsOneLineAndStatus255) {
    // A server of this test's own, because it is stopped in the middle of the run; taking away one
    // that other tests use would break them.
    XvfbServer oServer;
    ASSERT_FALSE(oServer.GetOwnDisplay().empty()) << oServer.GetError();
    DfnsphereOptions oOptions;
    oOptions.bDisplay = false;
    // The program finds this server through DISPLAY alone, with bDisplay off so that the harness's
    // own choice does not interfere.
    oOptions.vecEnvironment = {"DISPLAY=" + oServer.GetOwnDisplay()};
    // The graph has to keep changing the objects. The trace records changes only, as SpcTrace
    // shows, so with SpcGraph no line for frame 2 would ever come and the wait below would fail.
    DfnsphereProcess oProcess({"--offscreen", "--size", "64x48", "--trace", "-",
                               DfnsphereProcess::GetDataDirectory() + "/color_and_motion.xml"},
                              oOptions);
    const double dGuard = 60.0 * DfnsphereProcess::GetTimeScale();
    // Frame 2 proves that the connection was in use by the main loop, so that the loss happens
    // mid-run and not during start-up.
    ASSERT_TRUE(oProcess.WaitForOutput("{\"frame\":2,", dGuard)) << "the main loop never ran";
    oServer.Stop();
    DfnsphereResult oResult;
    ASSERT_TRUE(oProcess.WaitFor(dGuard, oResult)) << "still running";
    EXPECT_EQ(oResult.nExitCode, 255);
    // The message must be the only text, so the X libraries' own report of a broken connection may
    // not appear beside it.
    EXPECT_EQ(oResult.strErr, "lost the X display \"" + oServer.GetOwnDisplay() +
                                  "\": its X server went away or closed the connection\n");
}
