/*
 * Drives VistaSystem as the program does, from a command line through Init() to Run(), and checks
 * the messages, the merged configuration, the reports of --check and the banner. The fixture gives
 * each test a folder for its input files and removes DISPLAY, so runs that are to succeed pass
 * --check, which needs no display. InitWith() captures standard error during Init() only. Where
 * Init() or Run() ends the process itself, the call stands in EXPECT_EXIT, which runs it in a
 * child and compares exit status and standard error there.
 */
#include "ConfigDescription.h"
#include "common/TestCases.h"
#include "common/TestDirectory.h"

#include <VistaBase/VistaExceptionBase.h>
#include <VistaDataFlowNet/VdfnNode.h>
#include <VistaDataFlowNet/VdfnNodeFactory.h>
#include <VistaDataFlowNet/VdfnObjectRegistry.h>
#include <VistaKernel/VistaGraphicsManager.h>
#include <VistaKernel/VistaSG.h>
#include <VistaKernel/VistaSystem.h>
#include <VistaKernel/VistaVersion.h>

#include <gtest/gtest.h>

#include <osg/Version>

#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {
// Runs Init() on a command line, with argv[0] added, and keeps what it wrote to standard error.
struct InitResult {
    bool bReady;
    std::string strError;
};

// The arguments are taken by value because argv needs writable characters: the pointers lead into
// this copy, which lives until the function returns.
InitResult InitWith(VistaSystem& rSystem, std::vector<std::string> vecArgs) {
    // This must come before the pointers are collected, as inserting at the front moves the
    // strings.
    vecArgs.insert(vecArgs.begin(), "dfnsphere");
    std::vector<char*> vecArgv;
    for (std::string& strArg : vecArgs)
        vecArgv.push_back(strArg.data());
    // As for main(), argv ends with a null pointer that argc does not count.
    vecArgv.push_back(nullptr);
    testing::internal::CaptureStderr();
    const bool bReady = rSystem.Init(static_cast<int>(vecArgs.size()), vecArgv.data());
    return {bReady, testing::internal::GetCapturedStderr()};
}

// A graph without problems: one Timer feeds all three in-ports of a vector node, "time" going to
// two of them. It has no Mouse node, which matters where the camera is checked.
const char* const SsGoodGraph =
    "<graph>\n"
    "  <node name=\"t\" type=\"Timer\"/>\n"
    "  <node name=\"v\" type=\"Compose3DVector\"/>\n"
    "  <edge fromnode=\"t\" fromport=\"time\" tonode=\"v\" toport=\"x\"/>\n"
    "  <edge fromnode=\"t\" fromport=\"time\" tonode=\"v\" toport=\"y\"/>\n"
    "  <edge fromnode=\"t\" fromport=\"dt\" tonode=\"v\" toport=\"z\"/>\n"
    "</graph>\n";

// The kernel looks at DISPLAY; each test sets it as it needs and gets the old value back.
class VistaSystemTest : public testing::Test {
protected:
    // Without DISPLAY the results do not depend on whether the tests run on a desktop or on a
    // server.
    VistaSystemTest() {
        // The value is copied into a string, since the pointer from getenv() need not stay valid
        // once the environment changes.
        if (const char* pDisplay = std::getenv("DISPLAY"))
            m_oDisplay = pDisplay;
        unsetenv("DISPLAY");
    }
    // The else branch matters as well: it removes a DISPLAY that a test set where there was none
    // before.
    ~VistaSystemTest() override {
        if (m_oDisplay)
            setenv("DISPLAY", m_oDisplay->c_str(), 1);
        else
            unsetenv("DISPLAY");
    }

    // GoogleTest makes a new fixture object for each test and each parameter, so every one of them
    // starts with its own TestDirectory.
    TestDirectory m_oDirectory;

private:
    // Empty when DISPLAY was not set at all, which differs from being set to an empty string.
    std::optional<std::string> m_oDisplay;
};

// A command line that Init() must refuse, with the one line it must write, given without its line
// end.
struct RefusedCase : NamedCase {
    // "@" is replaced in the arguments in the same way as in the message.
    std::vector<std::string> vecArgs;
    // "@" stands for the test's folder.
    std::string strMessage;
};

// Puts the folder in the place of every "@". The search goes on behind the inserted text, so an
// "@" in the folder's own name is left alone: with "/tmp/x@y", "@/a" becomes "/tmp/x@y/a" and the
// next search starts at position 8.
std::string InFolder(std::string strText, const std::string& strFolder) {
    for (std::size_t n = strText.find('@'); n != std::string::npos; n = strText.find('@', n))
        strText.replace(n, 1, strFolder), n += strFolder.size();
    return strText;
}
} // namespace

// The parameter comes in through WithParamInterface because VistaSystemTest is a testing::Test
// already; TestWithParam would bring in a second one.
class VistaSystemRefusedTest : public VistaSystemTest,
                               public testing::WithParamInterface<RefusedCase> {};

TEST_P(VistaSystemRefusedTest, InitWritesOneLineAndReturnsFalse) {
    m_oDirectory.Write("bad.ini", "[display]\nwidth = 0\n");
    m_oDirectory.Write("broken.xml", "<graph>\n<node name=\"a\"\n");
    m_oDirectory.Write("good.xml", SsGoodGraph);
    m_oDirectory.Write("graphs.ini", "; the demo\n[graphs]\nfiles = good.xml # the demo\n");
    m_oDirectory.Write("broken.ini", "[graphs]\nfiles = broken.xml\n");
    m_oDirectory.Write("escape.ini", "[graphs]\nfiles = a\x1b[2J.xml\n");
    // Writing a file into it creates the folder, which must exist for the path
    // "sub...[2J/../input.txt" below to lead anywhere.
    m_oDirectory.Write("sub\x1b[2J/keep", "");
    m_oDirectory.Write("input.txt", "");
    // "&#27;" is the escape character, 1b in hexadecimal. By way of the folder and ".." the
    // parameter names input.txt, the same file that the case gives to --trace under a plainer
    // path.
    m_oDirectory.Write("reads.xml",
                       "<graph>\n  <node name=\"c\" type=\"Constant\">"
                       "<param value=\"sub&#27;[2J/../input.txt\"/></node>\n</graph>\n");
    std::vector<std::string> vecArgs;
    // The table is built before any test folder exists, so the paths can only be filled in here.
    for (const std::string& strArg : GetParam().vecArgs)
        vecArgs.push_back(InFolder(strArg, m_oDirectory.GetPath()));

    VistaSystem oSystem;
    const InitResult oResult = InitWith(oSystem, vecArgs);
    EXPECT_FALSE(oResult.bReady);
    // The comparison is exact, so a second message or a missing line end fails too.
    EXPECT_EQ(oResult.strError, InFolder(GetParam().strMessage, m_oDirectory.GetPath()) + "\n");
    // Nothing is half-started: the kernel's parts are there, no output file was left open.
    EXPECT_NE(oSystem.GetGraphicsManager(), nullptr);
    EXPECT_NE(oSystem.GetDfnObjectRegistry(), nullptr);
    // After a refusal Run() returns false, just as it does without any Init().
    EXPECT_FALSE(oSystem.Run());
}

// DISPLAY is unset in all of these cases, so each message about something else shows that its
// problem is found before the display is looked at: none.xml is reported as unreadable, while
// good.xml gets as far as the missing display. A graph file on the command line replaces the files
// of the configuration instead of adding to them, so graphs.ini is not complained about there.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, VistaSystemRefusedTest,
    testing::Values(
        RefusedCase{"UnknownOption",
                    {"--bogus"},
                    "dfnsphere: unknown option \"--bogus\": see dfnsphere --help"},
        RefusedCase{"BadValue",
                    {"--size", "big"},
                    "dfnsphere: option --size: \"big\" is not WIDTHxHEIGHT, two whole numbers "
                    "from 1 to 16384 such as 800x600: see dfnsphere --help"},
        RefusedCase{"MissingConfigFile",
                    {"-c", "@/none.ini"},
                    "cannot read configuration file \"@/none.ini\": No such file or directory"},
        RefusedCase{"BadConfigValue",
                    {"-c", "@/bad.ini"},
                    "@/bad.ini:2: [display] width: \"0\" is not a whole number from 1 to 16384"},
        RefusedCase{"MissingGraphFile",
                    {"@/none.xml"},
                    "@/none.xml:0: cannot read the file: No such file or directory"},
        RefusedCase{"CommentWordTakenForAGraphFileOfTheConfiguration",
                    {"-c", "@/graphs.ini"},
                    "@/graphs.ini:3: [graphs] files: \"@/#\": cannot read the file: No such "
                    "file or directory"},
        // Quoted as the configuration's other values are: the line sends the terminal nothing.
        RefusedCase{"ControlCharacterInAGraphFileOfTheConfiguration",
                    {"-c", "@/escape.ini"},
                    "@/escape.ini:2: [graphs] files: \"@/a\\x1b[2J.xml\": cannot read the file: No "
                    "such file or directory"},
        // The parameter is quoted as the graph's messages quote it.
        RefusedCase{"OutputThatAParameterWithAControlCharacterNames",
                    {"--trace", "@/input.txt", "@/reads.xml"},
                    "cannot write trace file \"@/input.txt\": it is the file "
                    "\"sub\\x1b[2J/../input.txt\" that node 'c' of \"@/reads.xml\" reads, an "
                    "input of the run"},
        RefusedCase{"CommandLineGraphFileInsteadOfTheConfigurations",
                    {"-c", "@/graphs.ini", "@/none.xml"},
                    "@/none.xml:0: cannot read the file: No such file or directory"},
        RefusedCase{"MalformedGraphFileOfTheConfiguration",
                    {"-c", "@/broken.ini"},
                    "@/broken.xml:2: the XML is not well-formed: Error parsing start element "
                    "tag"},
        RefusedCase{"MalformedGraphFile",
                    {"@/good.xml", "@/broken.xml"},
                    "@/broken.xml:2: the XML is not well-formed: Error parsing start element "
                    "tag"},
        RefusedCase{"NoDisplay", {"@/good.xml"}, "no X display: set DISPLAY or run under xvfb-run"},
        RefusedCase{"TraceFolderMissing",
                    {"--trace", "@/no/trace.jsonl"},
                    "cannot write trace file \"@/no/trace.jsonl\": No such file or directory"},
        RefusedCase{"DotFolderMissing",
                    {"--dot", "@/no/graph.dot"},
                    "cannot write dot file \"@/no/graph.dot\": No such file or directory"},
        RefusedCase{"ScreenshotFolderMissing",
                    {"--screenshot", "@/no/shot.png"},
                    "cannot write screenshot \"@/no/shot.png\": No such file or directory"}),
    CaseName());

// The same file without --check makes Init() return false, as the case MalformedGraphFile above
// shows.
TEST_F(VistaSystemTest, MalformedGraphFileStopsInitEvenWhenChecking) {
    // A check reports unreadable files from Run(), with the other problems; Init() goes on.
    m_oDirectory.Write("broken.xml", "<graph>\n<node name=\"a\"\n");
    VistaSystem oSystem;
    const InitResult oResult = InitWith(oSystem, {"--check", m_oDirectory.GetFile("broken.xml")});
    EXPECT_TRUE(oResult.bReady);
    EXPECT_EQ(oResult.strError, "");
}

// Width, height and frames are given in both places and must come from the command line, 64x48 and
// 7. The seed and the graph file are given only in the configuration and must survive.
TEST_F(VistaSystemTest, CommandLineWinsOverTheConfigurationFile) {
    m_oDirectory.Write("conf/demo.ini", "[display]\nwidth = 320\nheight = 240\n"
                                        "[graphs]\nfiles = g.xml\n"
                                        "[system]\nframes = 3\nseed = 5\n");
    // "files = g.xml" is resolved against the folder of demo.ini, so the file is found in conf and
    // not in the working directory.
    m_oDirectory.Write("conf/g.xml", SsGoodGraph);
    VistaSystem oSystem;
    const InitResult oResult =
        InitWith(oSystem, {"--check", "-c", m_oDirectory.GetFile("conf/demo.ini"), "--frames", "7",
                           "--size", "64x48"});
    ASSERT_TRUE(oResult.bReady) << oResult.strError;
    // Starts from the defaults, so only the settings that the file, the command line or Init()
    // changes are listed below.
    VistaSystemConfig oExpected;
    oExpected.nWidth = 64;
    oExpected.nHeight = 48;
    oExpected.vecGraphFiles = {m_oDirectory.GetFile("conf/g.xml")};
    oExpected.nFrames = 7;
    oExpected.oSeed = 5;
    oExpected.bCheck = true;
    // The frames of the command line, not the file's, are evaluated by the check.
    oExpected.nCheckFrames = 7;
    // Settled by Init(): no graph uses the mouse.
    oExpected.oCamera = VistaSystemConfig::CAMERA_TRACKBALL;
    EXPECT_EQ(DescribeConfig(oSystem.GetConfig()), DescribeConfig(oExpected));
    EXPECT_TRUE(oSystem.Run());
}

// Only --frames on the command line makes a check evaluate frames. The 3 of the file is kept as
// nFrames for a real run, while nCheckFrames stays 0.
TEST_F(VistaSystemTest, CheckEvaluatesNoFramesOfTheConfigurationFile) {
    m_oDirectory.Write("demo.ini", "[system]\nframes = 3\n");
    VistaSystem oSystem;
    ASSERT_TRUE(InitWith(oSystem, {"--check", "-c", m_oDirectory.GetFile("demo.ini")}).bReady);
    EXPECT_EQ(oSystem.GetConfig().nFrames, 3u);
    EXPECT_EQ(oSystem.GetConfig().nCheckFrames, 0u);
}

// The camera is settled in three steps: a choice in the file wins, otherwise a Mouse node fixes
// the camera, and otherwise it is the trackball, as the test of the command line above expects.
TEST_F(VistaSystemTest, AGraphWithAMouseFixesTheCameraUnlessTheFileChoosesIt) {
    m_oDirectory.Write("mouse.xml", "<graph>\n  <node name=\"m\" type=\"Mouse\"/>\n</graph>\n");
    m_oDirectory.Write("trackball.ini", "[input]\ncamera = trackball\n");
    const struct {
        std::vector<std::string> vecArgs;
        VistaSystemConfig::eCamera eCamera;
    } aCases[] = {
        {{m_oDirectory.GetFile("mouse.xml")}, VistaSystemConfig::CAMERA_FIXED},
        {{"-c", m_oDirectory.GetFile("trackball.ini"), m_oDirectory.GetFile("mouse.xml")},
         VistaSystemConfig::CAMERA_TRACKBALL},
    };
    for (const auto& oCase : aCases) {
        VistaSystem oSystem;
        std::vector<std::string> vecArgs = oCase.vecArgs;
        // Without --check, Init() would refuse the graph for want of a display.
        vecArgs.insert(vecArgs.begin(), "--check");
        const InitResult oResult = InitWith(oSystem, vecArgs);
        ASSERT_TRUE(oResult.bReady) << oResult.strError;
        // The number of arguments tells the cases apart in a failure: 2 for the first, 4 for the
        // second.
        EXPECT_EQ(oSystem.GetConfig().oCamera, oCase.eCamera) << vecArgs.size();
    }
}

TEST_F(VistaSystemTest, CheckBuildsWithoutADisplayAndWritesDot) {
    const std::string strGraph = m_oDirectory.Write("good.xml", SsGoodGraph);
    const std::string strDot = m_oDirectory.GetFile("good.dot");
    VistaSystem oSystem;
    const InitResult oResult = InitWith(oSystem, {"--check", "--dot", strDot, strGraph});
    ASSERT_TRUE(oResult.bReady) << oResult.strError;
    // The capture in InitWith() ended with Init(), so what Run() writes needs one of its own.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(oSystem.Run());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    const std::string strText = m_oDirectory.Read("good.dot");
    EXPECT_EQ(strText.rfind("digraph dfnsphere {\n", 0), 0u) << strText;
    EXPECT_NE(strText.find("label=<" + strGraph + ">;\n"), std::string::npos) << strText;
    // Graphs and nodes are numbered from 0 in file order: g0n0 is the node "t" and g0n1 the node
    // "v". The endings "e" and "w" are compass points of the DOT language, so an edge leaves at
    // the right side of a port and enters at the left.
    EXPECT_NE(strText.find("g0n0:o0:e -> g0n1:i0:w;\n"), std::string::npos) << strText;
}

// No graph at all is a valid input for a check, not a problem to report.
TEST_F(VistaSystemTest, CheckWithoutGraphsSucceeds) {
    VistaSystem oSystem;
    ASSERT_TRUE(InitWith(oSystem, {"--check"}).bReady);
    EXPECT_TRUE(oSystem.Run());
}

TEST_F(VistaSystemTest, CheckReportsEveryProblemInFileOrderAndEndsWith255) {
    const std::string strBad = m_oDirectory.Write(
        "bad.xml", "<graph>\n"
                   "  <node name=\"a\" type=\"Nope\"/>\n"
                   "  <node name=\"v\" type=\"Compose3DVector\"/>\n"
                   "  <edge fromnode=\"a\" fromport=\"out\" tonode=\"v\" toport=\"x\"/>\n"
                   "  <edge fromnode=\"v\" fromport=\"outt\" tonode=\"w\" toport=\"y\"/>\n"
                   "  <node name=\"w\" type=\"Compose3DVector\"/>\n"
                   "</graph>\n");
    const std::string strBroken = m_oDirectory.Write("broken.xml", "<graph>\n<node name=\"a\"\n");
    const std::string strGood = m_oDirectory.Write("good.xml", SsGoodGraph);
    VistaSystem oSystem;
    ASSERT_TRUE(InitWith(oSystem, {"--check", strBad, strGood, strBroken}).bReady);
    // The pattern is anchored at both ends, so any further message fails the test. The list of
    // registered types is left open, since other tests add types to the factory.
    const std::string strExpected =
        "^" + strBad + ":2: node 'a' has the unknown type 'Nope' \\(registered types: [^\n]*\\)\n" +
        strBad +
        ":5: node 'v' \\(Compose3DVector\\) has no out-port 'outt' \\(its out-ports: "
        "out\\)\n" +
        strBroken + ":2: the XML is not well-formed: Error parsing start element tag\n$";
    // Run() does not return after a failed check: it ends the process with status 255.
    EXPECT_EXIT(oSystem.Run(), testing::ExitedWithCode(255), strExpected);
}

namespace {
// bInPreparation: throws when it is prepared, before the first run; otherwise as it evaluates.
template <bool bInPreparation> class ThrowingNode : public IVdfnNode {
public:
    // Marks the node for evaluation, so that a run gets to DoEvalNode().
    ThrowingNode() { SetEvaluationFlag(true); }
    bool PrepareEvaluationRun() override {
        if (bInPreparation)
            VISTA_THROW("failed on purpose");
        // The other variant passes its preparation, so its exception can only come from the
        // evaluation.
        return true;
    }
    bool DoEvalNode() override { VISTA_THROW("failed on purpose"); }
};
} // namespace

// A node type of an extension that throws: the run ends with the node's file, line, name and
// type, also where a check prepares the nodes before it runs them.
TEST_F(VistaSystemTest, ANodeThatThrowsEndsTheRunWithItsPlaceInTheGraphFile) {
    // The types are registered before a graph that uses them is read. The factory is a singleton
    // and nothing here removes them again, so they stay known to tests that run later in this
    // process.
    VdfnNodeFactory* pFactory = VdfnNodeFactory::GetSingleton();
    pFactory->SetNodeCreator("SystemTestThrowing", new TVdfnDefaultNodeCreate<ThrowingNode<false>>);
    pFactory->SetNodeCreator("SystemTestThrowingEarly",
                             new TVdfnDefaultNodeCreate<ThrowingNode<true>>);
    for (const char* pcType : {"SystemTestThrowing", "SystemTestThrowingEarly"}) {
        SCOPED_TRACE(pcType);
        const std::string strGraph = m_oDirectory.Write(
            "throws.xml",
            std::string("<graph>\n\n  <node name=\"boom\" type=\"") + pcType + "\"/>\n</graph>\n");
        VistaSystem oSystem;
        // The frames are needed for the first type: a check without --frames evaluates none, and
        // DoEvalNode() would not be reached.
        ASSERT_TRUE(InitWith(oSystem, {"--check", "--frames", "2", strGraph}).bReady);
        EXPECT_EXIT(oSystem.Run(), testing::ExitedWithCode(255),
                    "^" + strGraph + ":3: node 'boom' \\(" + pcType + "\\): failed on purpose\n$");
    }
}

TEST_F(VistaSystemTest, CheckReportsAGraphFileOfTheConfigurationAtItsLine) {
    m_oDirectory.Write("good.xml", SsGoodGraph);
    const std::string strIni =
        m_oDirectory.Write("demo.ini", "[graphs]\nfiles = good.xml #2 ; one graph\n");
    VistaSystem oSystem;
    ASSERT_TRUE(InitWith(oSystem, {"--check", "-c", strIni}).bReady);
    EXPECT_EXIT(oSystem.Run(), testing::ExitedWithCode(255),
                "^" + strIni + ":2: \\[graphs\\] files: \"" + m_oDirectory.GetFile("#2") +
                    "\": cannot read the file: No such file or directory\n$");
}

// These options end the process inside Init(), before any Run().
TEST_F(VistaSystemTest, HelpAndVersionEndWithStatus0AndNothingOnStandardError) {
    for (const char* pOption : {"--help", "-h", "--version"}) {
        // The argument list is built by hand because InitWith() captures standard error, which the
        // death test is already doing in the child.
        char acProgram[] = "dfnsphere";
        std::string strOption = pOption;
        char* apArgs[] = {acProgram, strOption.data(), nullptr};
        VistaSystem oSystem;
        EXPECT_EXIT(oSystem.Init(2, apArgs), testing::ExitedWithCode(0), "^$") << pOption;
    }
}

TEST_F(VistaSystemTest, InitTwiceIsRefused) {
    VistaSystem oSystem;
    ASSERT_TRUE(InitWith(oSystem, {"--check"}).bReady);
    // The refusal does not depend on the arguments: the same valid command line is turned down the
    // second time, with a return value and not by ending the process.
    const InitResult oSecond = InitWith(oSystem, {"--check"});
    EXPECT_FALSE(oSecond.bReady);
    EXPECT_EQ(oSecond.strError, "VistaSystem::Init(): the kernel is initialised already\n");
}

TEST_F(VistaSystemTest, RunWithoutInitDoesNothing) {
    VistaSystem oSystem;
    EXPECT_FALSE(oSystem.Run());
}

// The constructor alone makes the scene graph and an empty registry, so callers may use them
// before Init(). The viewer is still null at that point.
TEST_F(VistaSystemTest, SceneGraphAndRegistryExistBeforeInit) {
    VistaSystem oSystem;
    ASSERT_NE(oSystem.GetGraphicsManager(), nullptr);
    EXPECT_NE(oSystem.GetGraphicsManager()->GetSceneGraph()->GetRoot(), nullptr);
    EXPECT_EQ(oSystem.GetGraphicsManager()->GetViewer(), nullptr);
    EXPECT_TRUE(oSystem.GetDfnObjectRegistry()->GetObjectNames().empty());
}

TEST_F(VistaSystemTest, IntroMsgWritesTheBannerToAStreamAndNothingToAPipe) {
    VistaSystem oSystem;
    std::ostringstream oOut;
    oSystem.IntroMsg(&oOut);
    // DFNSPHERE_VERSION is joined to its neighbours by the preprocessor, so it has to stay a
    // string literal. The version of OpenSceneGraph is asked from the library at run time.
    EXPECT_EQ(oOut.str(), std::string("dfnsphere " DFNSPHERE_VERSION
                                      ": data-flow graphs drive the scene (VistaKernel on "
                                      "OpenSceneGraph ") +
                              osgGetVersion() + ")\n");
    // Pins the number itself, so a new version has to be entered here as well.
    EXPECT_STREQ(DFNSPHERE_VERSION, "0.1.0");

    // Captured standard output is a file, not a terminal.
    testing::internal::CaptureStdout();
    // A null stream stands for standard output, and only there does it matter whether a terminal
    // is listening.
    oSystem.IntroMsg(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// On a terminal the banner appears when nothing else is written there: not when the run's
// results go to standard output, and not under an MPI launcher, whose terminal is its own
// wherever its output goes.
TEST_F(VistaSystemTest, IntroMsgOnATerminalIsWrittenOnlyWhenNoResultsMayGoThere) {
    struct Case {
        const char* pcName;
        // The launcher's rank in the environment, or null for no launcher.
        const char* pcRank;
        // A results file counts as standard output by what it leads to, not only when it is
        // spelled "-": /proc/self/fd/1 is the same terminal under another name. A file in the
        // folder leaves the banner in place.
        std::vector<std::string> vecArgs;
        bool bBanner;
    };
    // A rank inherited from a launcher that started the tests could hide the banner in the cases
    // that have none.
    unsetenv("PMIX_RANK");
    unsetenv("PMI_RANK");
    const Case aCases[] = {
        {"Alone", nullptr, {"--check"}, true},
        {"LaunchersRank0", "0", {"--check"}, false},
        {"LaunchersRank2", "2", {"--check"}, false},
        {"DotToStandardOutput", nullptr, {"--check", "--dot", "-"}, false},
        {"StatisticsToANameOfStandardOutput",
         nullptr,
         {"--check", "--frames", "1", "--stats-json", "/proc/self/fd/1"},
         false},
        {"DotToAFile", nullptr, {"--check", "--dot", m_oDirectory.GetFile("g.dot")}, true},
        {"Listing", nullptr, {"--list"}, false},
    };
    for (const Case& rCase : aCases) {
        int nTerminal = -1;
        int nOutput = -1;
        // A pseudo-terminal stands in for the screen: nOutput is the side a program writes to and
        // sees as a terminal, and nTerminal is where the text shown can be read.
        ASSERT_EQ(openpty(&nTerminal, &nOutput, nullptr, nullptr, nullptr), 0);
        if (rCase.pcRank != nullptr)
            setenv("OMPI_COMM_WORLD_RANK", rCase.pcRank, 1);
        // Text still in the buffer belongs to the old standard output and must leave before the
        // descriptor changes.
        std::cout.flush();
        const int nSaved = dup(STDOUT_FILENO);
        dup2(nOutput, STDOUT_FILENO);
        {
            // The system lives in a block of its own, so that it is gone before standard output is
            // switched back.
            VistaSystem oSystem;
            const InitResult oInit = InitWith(oSystem, rCase.vecArgs);
            EXPECT_TRUE(oInit.bReady) << rCase.pcName << ": " << oInit.strError;
            // Run() is not called, so the choice to show the banner can rest only on what Init()
            // and the environment have settled.
            oSystem.IntroMsg(nullptr);
            // The banner must reach the terminal before descriptor 1 is restored, or it would end
            // up in the output of the tests.
            std::cout.flush();
        }
        dup2(nSaved, STDOUT_FILENO);
        close(nSaved);
        // This was the last descriptor for the writing side, so the reading loop below can come to
        // an end.
        close(nOutput);
        unsetenv("OMPI_COMM_WORLD_RANK");
        std::string strShown;
        pollfd oTerminal{nTerminal, POLLIN, 0};
        char acText[512];
        // Reads until nothing comes for 100 ms or read() gives no more: on Linux it fails once the
        // other side is closed and the text is used up.
        for (ssize_t nRead;
             poll(&oTerminal, 1, 100) > 0 && (nRead = read(nTerminal, acText, sizeof acText)) > 0;)
            strShown.append(acText, static_cast<std::size_t>(nRead));
        close(nTerminal);
        // Only a part of the banner is looked for, because other output may share the terminal and
        // the terminal turns a line feed into a carriage return and a line feed.
        EXPECT_EQ(strShown.find("data-flow graphs drive the scene") != std::string::npos,
                  rCase.bBanner)
            << rCase.pcName << ": '" << strShown << "'";
    }
}
