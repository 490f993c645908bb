#include "DfnsphereProcess.h"
#include "PngImage.h"
#include "TextLines.h"
#include "TraceLog.h"
#include "common/TestDirectory.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {
using Args = std::vector<std::string>;

// Only joins the two parts and does not look at the disk, so a test can also name a file that must
// not exist, such as missing.xml.
std::string Data(const std::string& strName) {
    return DfnsphereProcess::GetDataDirectory() + "/" + strName;
}

// The sphere is lit white from the viewer: bright, and about as much red as green and blue.
void ExpectLightAndNeutral(const PngImage::Pixel& oPixel) {
    // The floor of 150 rules out both backgrounds used here: the default grey is 26 in each
    // channel, and the blue one has no red or green. Green and blue are each compared with red
    // only, so those two may lie almost 24 apart: 200, 190, 205 passes with differences of 10 and
    // 5.
    EXPECT_GT(oPixel.nRed, 150);
    EXPECT_GT(oPixel.nGreen, 150);
    EXPECT_GT(oPixel.nBlue, 150);
    EXPECT_LT(std::abs(oPixel.nRed - oPixel.nGreen), 12);
    EXPECT_LT(std::abs(oPixel.nRed - oPixel.nBlue), 12);
}

void ExpectNear(const PngImage::Pixel& oPixel, int nRed, int nGreen, int nBlue) {
    // The tolerance is inclusive and absorbs rounding: a background of 0.1 is 25.5 on the scale to
    // 255, and 25 and 26 both pass against an expected 26.
    EXPECT_NEAR(oPixel.nRed, nRed, 3);
    EXPECT_NEAR(oPixel.nGreen, nGreen, 3);
    EXPECT_NEAR(oPixel.nBlue, nBlue, 3);
}
} // namespace

// GoogleTest builds a new fixture object for each test, so m_oDirectory is constructed before a
// test body and destroyed after it, and no test gets the object of another one.
class KernelE2ETest : public testing::Test {
protected:
    TestDirectory m_oDirectory;
};

TEST_F(KernelE2ETest, DisplayOffscreenFramesGiveAScreenshotOfTheWhiteSphere) {
    const std::string strShot = m_oDirectory.GetFile("shot.png");
    // No size is given, so the 800 by 600 expected below is the program's default. The frame limit
    // is what makes the run end by itself; without one it goes on until a signal, as the signal
    // test further down relies on.
    const DfnsphereResult oResult =
        DfnsphereProcess::Run({"--offscreen", "--frames", "3", "--screenshot", strShot});
    EXPECT_EQ(oResult.nExitCode, 0) << oResult.strErr;
    // No X protocol errors, nor anything else.
    EXPECT_EQ(oResult.strErr, "");
    EXPECT_EQ(oResult.strOut, "");

    const PngImage oImage(strShot);
    // Fatal, unlike the checks before it: the size and pixels of an image that did not load would
    // say nothing.
    ASSERT_TRUE(oImage.IsValid());
    EXPECT_EQ(oImage.GetWidth(), 800);
    EXPECT_EQ(oImage.GetHeight(), 600);
    ExpectLightAndNeutral(oImage.GetPixel(400, 300));
    // The default background, 0.1 grey.
    for (const auto& [nX, nY] : {std::pair{0, 0}, {799, 0}, {0, 599}, {799, 599}})
        ExpectNear(oImage.GetPixel(nX, nY), 26, 26, 26);
}

TEST_F(KernelE2ETest, DisplayWindowTakesItsSizeAndViewFromTheConfiguration) {
    // Seen from twice as far the sphere is half as wide: it covers the centre, not 20 pixels out.
    const std::string strIni = m_oDirectory.Write("conf/view.ini", "[display]\n"
                                                                   "width = 320\n"
                                                                   "height = 200\n"
                                                                   "background = 0 0 1\n"
                                                                   "[camera]\n"
                                                                   "position = 0 0 2\n");
    const std::string strShot = m_oDirectory.GetFile("window.png");
    // Neither --size nor --offscreen is passed, so the size can only come from the [display]
    // section and the run uses a window.
    const DfnsphereResult oResult =
        DfnsphereProcess::Run({"-c", strIni, "--frames", "2", "--screenshot", strShot});
    EXPECT_EQ(oResult.nExitCode, 0) << oResult.strErr;
    EXPECT_EQ(oResult.strErr, "");

    const PngImage oImage(strShot);
    ASSERT_TRUE(oImage.IsValid());
    EXPECT_EQ(oImage.GetWidth(), 320);
    EXPECT_EQ(oImage.GetHeight(), 200);
    ExpectLightAndNeutral(oImage.GetPixel(160, 100));
    // The configuration gives colour channels from 0 to 1, so "0 0 1" has to arrive as 0, 0, 255
    // in the image.
    ExpectNear(oImage.GetPixel(0, 0), 0, 0, 255);
    // This pixel, 20 to the right of the centre at 160, tells whether the camera position was
    // applied; the centre pixel alone is light from either distance.
    ExpectNear(oImage.GetPixel(180, 100), 0, 0, 255);
}

TEST_F(KernelE2ETest, DisplayTrackballCameraCopesWithUpAlongTheView) {
    // Only a fixed camera refuses it; the trackball is the default without a "Mouse" node.
    const std::string strIni = m_oDirectory.Write("up.ini", "[camera]\nup = 0 0 1\n");
    const std::string strShot = m_oDirectory.GetFile("up.png");
    const DfnsphereResult oResult =
        DfnsphereProcess::Run({"-c", strIni, "--size", "200x150", "--offscreen", "--frames", "2",
                               "--screenshot", strShot});
    EXPECT_EQ(oResult.nExitCode, 0) << oResult.strErr;
    EXPECT_EQ(oResult.strErr, "");
    const PngImage oImage(strShot);
    ASSERT_TRUE(oImage.IsValid());
    // Half of 200x150, the centre of the view. A light pixel here shows that the camera still
    // looks at the sphere, beyond the program merely accepting the configuration.
    ExpectLightAndNeutral(oImage.GetPixel(100, 75));
    // The configuration has no [display] section, so the default grey applies.
    ExpectNear(oImage.GetPixel(0, 0), 26, 26, 26);
}

// Both sources set the size, 320x200 in the file and 64x48 on the command line, and differ in
// width and height, so either value taken from the file would show.
TEST_F(KernelE2ETest, DisplayCommandLineWinsOverTheConfiguration) {
    const std::string strIni =
        m_oDirectory.Write("size.ini", "[display]\nwidth = 320\nheight = 200\n");
    const std::string strShot = m_oDirectory.GetFile("size.png");
    const DfnsphereResult oResult = DfnsphereProcess::Run(
        {"-c", strIni, "--size", "64x48", "--offscreen", "--frames", "1", "--screenshot", strShot});
    EXPECT_EQ(oResult.nExitCode, 0) << oResult.strErr;
    const PngImage oImage(strShot);
    ASSERT_TRUE(oImage.IsValid());
    EXPECT_EQ(oImage.GetWidth(), 64);
    EXPECT_EQ(oImage.GetHeight(), 48);
}

namespace {
// One row of the table of refused command lines. The rows below fill it by position, so reordering
// the fields means reordering every row.
struct RefusedCase {
    // Becomes part of the test's name through CaseName. GoogleTest accepts only letters, digits
    // and underscores there, and the names must be unique within the suite.
    const char* pName;
    Args vecArgs;
    // False only in the row about the missing display. The other rows run with one, so their
    // refusal cannot come from its absence.
    bool bDisplay;
    // "@" stands for the folder of the test data.
    std::string strLine;
};

std::string CaseName(const testing::TestParamInfo<RefusedCase>& oInfo) {
    return oInfo.param.pName;
}

// Used on the arguments and on the expected text alike. "@/missing.xml" therefore becomes the same
// path in the command and in the message that quotes it, wherever the data folder lies.
std::string WithData(const std::string& strText) {
    return InFolder(strText, DfnsphereProcess::GetDataDirectory());
}
} // namespace

// Separate from KernelE2ETest because TEST_P needs a fixture with a parameter. It has no
// TestDirectory, as its cases write no files of their own.
class KernelRefusedE2ETest : public testing::TestWithParam<RefusedCase> {};

TEST_P(KernelRefusedE2ETest, EndsWith255AndOneLine) {
    Args vecArgs;
    for (const std::string& strArg : GetParam().vecArgs)
        vecArgs.push_back(WithData(strArg));
    DfnsphereOptions oOptions;
    oOptions.bDisplay = GetParam().bDisplay;
    // A row such as GraphNotWellFormed sets no frame limit, so the refusal itself has to end the
    // process.
    const DfnsphereResult oResult = DfnsphereProcess::Run(vecArgs, oOptions);
    EXPECT_EQ(oResult.nExitCode, 255);
    // Compares the whole stream, so a second message or a missing line break fails too. The line
    // break is added here, which is why strLine must not carry one.
    EXPECT_EQ(oResult.strErr, WithData(GetParam().strLine) + "\n");
    EXPECT_EQ(oResult.strOut, "");
}

// The values sit at or beyond a limit: 18446744073709551616 is 2 to the power of 64, one more than
// an unsigned 64-bit number can hold, and 1e39 fits a double but not a float, whose largest value
// is about 3.4e38. In messages about graphs the number after the file name is the line; a file
// that could not be read at all is reported with 0. A new row needs the full expected text, with
// "@" wherever the data folder appears in it.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, KernelRefusedE2ETest,
    testing::Values(
        RefusedCase{"UnknownOption",
                    {"--fullscreen"},
                    true,
                    "dfnsphere: unknown option \"--fullscreen\": see dfnsphere --help"},
        RefusedCase{"MissingValue",
                    {"--offscreen", "--trace"},
                    true,
                    "dfnsphere: option --trace needs a value: see dfnsphere --help"},
        RefusedCase{"BadValue",
                    {"--frames", "many"},
                    true,
                    "dfnsphere: option --frames: \"many\" is not a whole number of 0 or more: "
                    "see dfnsphere --help"},
        RefusedCase{"EmptyTraceFile",
                    {"--offscreen", "--trace=", "@/color_and_motion.xml"},
                    true,
                    "dfnsphere: option --trace: \"\" is not a file name: see dfnsphere --help"},
        RefusedCase{"SeedBeyond64Bits",
                    {"--seed", "18446744073709551616"},
                    true,
                    "dfnsphere: option --seed: \"18446744073709551616\" is out of range: the "
                    "largest is 18446744073709551615: see dfnsphere --help"},
        RefusedCase{"FixedStepOfCenturies",
                    {"--fixed-step", "1e39"},
                    true,
                    "dfnsphere: option --fixed-step: \"1e39\" is not a number of seconds from 0 "
                    "to 3600: see dfnsphere --help"},
        RefusedCase{"MissingConfigFile",
                    {"-c", "@/missing.ini"},
                    true,
                    "cannot read configuration file \"@/missing.ini\": No such file or "
                    "directory"},
        RefusedCase{"MissingGraphFile",
                    {"@/missing.xml"},
                    true,
                    "@/missing.xml:0: cannot read the file: No such file or directory"},
        RefusedCase{"GraphNotWellFormed",
                    {"--offscreen", "@/not_well_formed.xml"},
                    true,
                    "@/not_well_formed.xml:3: the XML is not well-formed: Start-end tags "
                    "mismatch"},
        RefusedCase{"GraphThatCannotBeBuilt",
                    {"--offscreen", "@/unknown_port.xml"},
                    true,
                    "@/unknown_port.xml:5: node 'mix' (ColorChanger) has no in-port "
                    "'change_purple' (its in-ports: change_red, change_green, change_blue)"},
        RefusedCase{"NoDisplay",
                    {"--offscreen", "--frames", "1"},
                    false,
                    "no X display: set DISPLAY or run under xvfb-run"}),
    CaseName);

// Differs from the NoDisplay row in that DISPLAY is set but no server answers, which has its own
// message quoting the value. It stands outside the table because RefusedCase has no field for the
// environment.
TEST_F(KernelE2ETest, UnreachableDisplayIsOneLine) {
    DfnsphereOptions oOptions;
    oOptions.bDisplay = false;
    oOptions.vecEnvironment = {"DISPLAY=:4097"};
    const DfnsphereResult oResult = DfnsphereProcess::Run({"--frames", "1"}, oOptions);
    EXPECT_EQ(oResult.nExitCode, 255);
    EXPECT_EQ(oResult.strErr, "cannot open X display \":4097\": start its X server, correct "
                              "DISPLAY or run under xvfb-run\n");
}

// The valid graph comes first on purpose: a program that started each graph as soon as it was
// loaded would already have traced something before it met the bad one.
TEST_F(KernelE2ETest, AGraphThatCannotBeBuiltEndsBeforeTheFirstFrame) {
    const std::string strTrace = m_oDirectory.GetFile("trace.jsonl");
    const std::string strShot = m_oDirectory.GetFile("shot.png");
    const DfnsphereResult oResult =
        DfnsphereProcess::Run({"--offscreen", "--trace", strTrace, "--screenshot", strShot,
                               Data("color_and_motion.xml"), Data("unknown_port.xml")});
    EXPECT_EQ(oResult.nExitCode, 255);
    EXPECT_EQ(m_oDirectory.Read("trace.jsonl"), "");
    // A run that reaches its frames leaves a screenshot at the end, so the missing file shows that
    // none was drawn.
    EXPECT_FALSE(std::filesystem::exists(strShot));
}

TEST_F(KernelE2ETest, HelpAndVersionGoToStandardOutputWithStatus0) {
    const DfnsphereResult oHelp = DfnsphereProcess::Run({"--help"});
    EXPECT_EQ(oHelp.nExitCode, 0);
    EXPECT_EQ(oHelp.strErr, "");
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // "starts with" test. It returns 0 on a match and npos otherwise. The rest of the help text
    // may change freely.
    EXPECT_EQ(oHelp.strOut.rfind("Usage: dfnsphere [OPTIONS] [GRAPH.xml ...]\n", 0), 0u)
        << oHelp.strOut;

    // The banner is left out too: standard output is a pipe here.
    DfnsphereOptions oNoDisplay;
    // With no display to open, status 0 shows that the version is answered before any X connection
    // is needed.
    oNoDisplay.bDisplay = false;
    const DfnsphereResult oVersion = DfnsphereProcess::Run({"--version"}, oNoDisplay);
    EXPECT_EQ(oVersion.nExitCode, 0);
    EXPECT_EQ(oVersion.strErr, "");
    EXPECT_EQ(oVersion.strOut, "dfnsphere 0.1.0\n");
}

// The application's registrations, without a display; graph files named too are not read, and
// the inspector is not served.
TEST_F(KernelE2ETest, ListShowsEveryNodeTypeAndActionObjectAndEndsWith0) {
    DfnsphereOptions oNoDisplay;
    oNoDisplay.bDisplay = false;
    const DfnsphereResult oResult =
        DfnsphereProcess::Run({"--list", "--inspect", "0", Data("missing.xml")}, oNoDisplay);
    EXPECT_EQ(oResult.nExitCode, 0);
    EXPECT_EQ(oResult.strErr, "");
    EXPECT_EQ(oResult.strOut,
              "Node types:\n"
              "  Action\n"
              "    parameters: object (the name of a registered action object; required)\n"
              "    ports: those of its object's properties\n"
              "  Add\n"
              "    parameters: none\n"
              "    in-ports: a: float, b: float\n"
              "    out-ports: out: float\n"
              "  Clamp\n"
              "    parameters: none\n"
              "    in-ports: x: float, min: float, max: float\n"
              "    out-ports: out: float\n"
              "  ColorChanger\n"
              "    parameters: none\n"
              "    in-ports: change_red: float, change_green: float, change_blue: float\n"
              "    out-ports: color: VistaVector3D\n"
              "  Compose3DVector\n"
              "    parameters: none\n"
              "    in-ports: x: float, y: float, z: float, w: float\n"
              "    out-ports: out: VistaVector3D\n"
              "  Constant\n"
              "    parameters: value (a number within float range, inf, -inf or nan; default 0)\n"
              "    in-ports: none\n"
              "    out-ports: out: float\n"
              "  Decompose3DVector\n"
              "    parameters: none\n"
              "    in-ports: in: VistaVector3D\n"
              "    out-ports: x: float, y: float, z: float, w: float\n"
              "  Divide\n"
              "    parameters: none\n"
              "    in-ports: a: float, b: float\n"
              "    out-ports: out: float\n"
              "  Keyboard\n"
              "    parameters: key (one character, or space, return, left, right, up or down; "
              "required)\n"
              "    ports: the same for every key: no in-ports; out-ports down: float, presses: "
              "int\n"
              "  Lerp\n"
              "    parameters: none\n"
              "    in-ports: a: float, b: float, t: float\n"
              "    out-ports: out: float\n"
              "  Mouse\n"
              "    parameters: none\n"
              "    in-ports: none\n"
              "    out-ports: x: float, y: float, left: float, middle: float, right: float, "
              "wheel: float\n"
              "  Multiply\n"
              "    parameters: none\n"
              "    in-ports: a: float, b: float\n"
              "    out-ports: out: float\n"
              "  Python\n"
              "    parameters: path (the script file; required)\n"
              "    ports: those its script registers\n"
              "  RandomNumber\n"
              "    parameters: min (a finite number within float range; default 0), max (a "
              "finite number within float range; default 1)\n"
              "    in-ports: none\n"
              "    out-ports: out: float\n"
              "  Sine\n"
              "    parameters: amplitude (a number within float range; default 1), frequency "
              "(a number within float range, in cycles per unit of x; default 1), phase (a "
              "number within float range, in radians; default 0), offset (a number within "
              "float range; default 0)\n"
              "    in-ports: x: float\n"
              "    out-ports: out: float\n"
              "  Subtract\n"
              "    parameters: none\n"
              "    in-ports: a: float, b: float\n"
              "    out-ports: out: float\n"
              "  Timer\n"
              "    parameters: none\n"
              "    in-ports: none\n"
              "    out-ports: time: float, dt: float\n"
              "Action objects:\n"
              "  SphereColor\n"
              "    color: VistaVector3D (set and get)\n"
              "  SpherePosition\n"
              "    position: VistaVector3D (set and get)\n");
}

TEST_F(KernelE2ETest, CheckNeedsNoDisplayAndReportsEveryProblem) {
    DfnsphereOptions oNoDisplay;
    oNoDisplay.bDisplay = false;
    const DfnsphereResult oGood =
        DfnsphereProcess::Run({"--check", Data("color_and_motion.xml")}, oNoDisplay);
    EXPECT_EQ(oGood.nExitCode, 0) << oGood.strErr;
    EXPECT_EQ(oGood.strErr, "");

    // A forgotten path is not taken for a graph without problems.
    const DfnsphereResult oNothing = DfnsphereProcess::Run({"--check"}, oNoDisplay);
    EXPECT_EQ(oNothing.nExitCode, 0) << oNothing.strErr;
    EXPECT_EQ(oNothing.strErr, "warning: nothing was checked: no graph file is named on the "
                               "command line or in [graphs] files\n");

    const DfnsphereResult oBad =
        DfnsphereProcess::Run({"--check", Data("unknown_port.xml"), Data("color_and_motion.xml"),
                               Data("not_well_formed.xml"), Data("missing.xml")},
                              oNoDisplay);
    EXPECT_EQ(oBad.nExitCode, 255);
    EXPECT_EQ(oBad.strErr,
              WithData("@/unknown_port.xml:5: node 'mix' (ColorChanger) has no in-port "
                       "'change_purple' (its in-ports: change_red, change_green, change_blue)\n"
                       "@/not_well_formed.xml:3: the XML is not well-formed: Start-end tags "
                       "mismatch\n"
                       "@/missing.xml:0: cannot read the file: No such file or directory\n"));
}

TEST_F(KernelE2ETest, DisplaySignalEndsAnUnlimitedRunAfterTheCurrentFrameWithStatus0) {
    for (const int nSignal : {SIGTERM, SIGINT}) {
        const std::string strShot = m_oDirectory.GetFile("signalled.png");
        DfnsphereProcess oProcess({"--offscreen", "--size", "160x120", "--screenshot", strShot,
                                   "--trace", "-", Data("color_and_motion.xml")});
        const double dGuard = 60.0 * DfnsphereProcess::GetTimeScale();
        ASSERT_TRUE(oProcess.WaitForOutput("{\"frame\":2,", dGuard)) << "the main loop never ran";
        // Stopped, the process writes nothing more: the last frame traced so far is the one in
        // progress, or the one before it when the next frame has not traced yet.
        oProcess.SendSignal(SIGSTOP);
        DfnsphereResult oResult;
        ASSERT_FALSE(oProcess.WaitFor(0.5, oResult))
            << "ended by itself with status " << oResult.nExitCode << " (signal " << oResult.nSignal
            << "): " << oResult.strErr;
        const unsigned long nTraced = TraceLog(oProcess.ReadAvailableOutput()).GetLastFrame();
        oProcess.SendSignal(nSignal);
        oProcess.SendSignal(SIGCONT);
        ASSERT_TRUE(oProcess.WaitFor(dGuard, oResult)) << "still running after signal " << nSignal;
        EXPECT_EQ(oResult.nExitCode, 0) << oResult.strErr;
        EXPECT_EQ(oResult.nSignal, 0);
        EXPECT_EQ(oResult.strErr, "");
        const unsigned long nLast = TraceLog(oResult.strOut).GetLastFrame();
        EXPECT_GE(nLast, nTraced);
        EXPECT_LE(nLast, nTraced + 1) << "frames went on after the signal";
        // The last frame drawn before the signal is the screenshot.
        const PngImage oImage(strShot);
        ASSERT_TRUE(oImage.IsValid());
        EXPECT_EQ(oImage.GetWidth(), 160);
    }
}

TEST_F(KernelE2ETest, DisplayTraceWithFixedStepIsTheSameTwice) {
    // The seed fixes the random numbers and the fixed step replaces the real clock, so nothing
    // that varies between runs is left in the trace. The position of the seed's value in this list
    // is used again below.
    const Args vecArgs = {"--offscreen", "--size",  "64x48", "--frames",
                          "20",          "--seed",  "7",     "--fixed-step",
                          "0.011",       "--trace", "-",     Data("color_and_motion.xml")};
    const DfnsphereResult oFirst = DfnsphereProcess::Run(vecArgs);
    const DfnsphereResult oSecond = DfnsphereProcess::Run(vecArgs);
    EXPECT_EQ(oFirst.nExitCode, 0) << oFirst.strErr;
    EXPECT_EQ(oFirst.strErr, "");
    EXPECT_EQ(oFirst.strOut, oSecond.strOut);

    // Both properties in each of the 20 frames, at F * 0.011 s, and nothing else on the stream.
    const std::vector<std::string> vecLines = SplitLines(oFirst.strOut);
    // Two lines for each of 20 frames. Frame F has its colour at index 2F and its position at 2F +
    // 1, so index 39 is the position of frame 19. Fatal, because those indexes are read next.
    ASSERT_EQ(vecLines.size(), 40u) << oFirst.strOut;
    // The colour depends on the seed, so only the part before its numbers is compared.
    EXPECT_EQ(vecLines[0].rfind("{\"frame\":0,\"time\":0,\"object\":\"SphereColor\",\"property\":"
                                "\"color\",\"value\":[",
                                0),
              0u)
        << vecLines[0];
    EXPECT_EQ(vecLines[1], "{\"frame\":0,\"time\":0,\"object\":\"SpherePosition\",\"property\":"
                           "\"position\",\"value\":[0,0,0,1]}");
    // 19 * 0.011 gives 0.209 for both the time and x. They print differently because x passes
    // through float ports: the nearest float to 0.209 shows as 0.209000006 with nine significant
    // digits.
    EXPECT_EQ(vecLines[39], "{\"frame\":19,\"time\":0.209,\"object\":\"SpherePosition\","
                            "\"property\":\"position\",\"value\":[0.209000006,0,0,1]}");

    // Another seed, other colours.
    Args vecOtherSeed = vecArgs;
    // Index 6 is the "7" that follows "--seed"; it shifts if arguments are added before it in
    // vecArgs.
    vecOtherSeed[6] = "8";
    EXPECT_NE(DfnsphereProcess::Run(vecOtherSeed).strOut, oFirst.strOut);
}

TEST_F(KernelE2ETest, DisplayTraceFileHasOnlyChangesAfterTheFirstFrame) {
    // The run time drives the sphere's grey, clamped to 1: at 0.25 s a frame it is white from
    // frame 4 on, and nothing changes after that. The graph file lies beside the configuration,
    // which is read from another folder.
    m_oDirectory.Write("conf/graphs/fade.xml", R"(<graph>
  <node name="clock" type="Timer"/>
  <node name="grey" type="ColorChanger"/>
  <node name="sphere" type="Action"><param object="SphereColor"/></node>
  <edge fromnode="clock" fromport="time" tonode="grey" toport="change_red"/>
  <edge fromnode="clock" fromport="time" tonode="grey" toport="change_green"/>
  <edge fromnode="clock" fromport="time" tonode="grey" toport="change_blue"/>
  <edge fromnode="grey" fromport="color" tonode="sphere" toport="color"/>
</graph>
)");
    const std::string strIni = m_oDirectory.Write(
        "conf/fade.ini", "[graphs]\nfiles = graphs/fade.xml\n[system]\nfixed_step = 0.25\n");
    const std::string strTrace = m_oDirectory.GetFile("fade.jsonl");
    DfnsphereOptions oOptions;
    // From here "graphs/fade.xml" would mean /graphs/fade.xml, so the graph is found only if the
    // path is taken relative to the folder of the configuration file.
    oOptions.strWorkingDirectory = "/";
    const DfnsphereResult oResult = DfnsphereProcess::Run(
        {"-c", strIni, "--offscreen", "--frames", "8", "--trace", strTrace}, oOptions);
    EXPECT_EQ(oResult.nExitCode, 0) << oResult.strErr;
    EXPECT_EQ(oResult.strOut, "");
    const std::string strColor = ",\"object\":\"SphereColor\",\"property\":\"color\",\"value\":";
    // Frame 0 writes both properties, as a starting point. No edge drives the position, so it
    // never appears again. Frame 5 is at 1.25 s, which clamps to the same 1 as frame 4, so frames
    // 5 to 7 run without leaving a line. Multiples of 0.25 are exact in binary, which lets the
    // numbers be compared as text.
    EXPECT_EQ(m_oDirectory.Read("fade.jsonl"),
              "{\"frame\":0,\"time\":0" + strColor + "[0,0,0,1]}\n" +
                  "{\"frame\":0,\"time\":0,\"object\":\"SpherePosition\",\"property\":"
                  "\"position\",\"value\":[0,0,0,1]}\n" +
                  "{\"frame\":1,\"time\":0.25" + strColor + "[0.25,0.25,0.25,1]}\n" +
                  "{\"frame\":2,\"time\":0.5" + strColor + "[0.5,0.5,0.5,1]}\n" +
                  "{\"frame\":3,\"time\":0.75" + strColor + "[0.75,0.75,0.75,1]}\n" +
                  "{\"frame\":4,\"time\":1" + strColor + "[1,1,1,1]}\n");
}

TEST_F(KernelE2ETest, DisplayDotShowsTheBuiltGraphs) {
    const std::string strDot = m_oDirectory.GetFile("graphs.dot");
    // Here the graphs are written during a normal run with a frame drawn; the next test gets them
    // from --check, without a display.
    const DfnsphereResult oResult = DfnsphereProcess::Run(
        {"--offscreen", "--frames", "1", "--dot", strDot, Data("color_and_motion.xml")});
    EXPECT_EQ(oResult.nExitCode, 0) << oResult.strErr;
    const std::string strText = m_oDirectory.Read("graphs.dot");
    EXPECT_EQ(strText.rfind("digraph dfnsphere {\n", 0), 0u) << strText;
    // A node's label shows its name in bold and its type in brackets. A parameter, checked next,
    // has a row of its own across both columns.
    EXPECT_NE(strText.find("<b>mix</b> (ColorChanger)"), std::string::npos) << strText;
    EXPECT_NE(strText.find("<td colspan=\"2\">object = SphereColor</td>"), std::string::npos)
        << strText;
}

// Graphviz reads the output back and draws one picture: a cluster per graph file, every node,
// every port (connected or not) and every edge between ports, whatever the names hold.
TEST_F(KernelE2ETest, DotOnStandardOutputIsOneDigraphThatGraphvizDraws) {
    DfnsphereOptions oNoDisplay;
    oNoDisplay.bDisplay = false;
    const DfnsphereResult oResult = DfnsphereProcess::Run(
        {"--check", "--dot", "-", Data("color_and_motion.xml"), Data("odd_names.xml")}, oNoDisplay);
    ASSERT_EQ(oResult.nExitCode, 0) << oResult.strErr;
    EXPECT_EQ(oResult.strErr, "");
    // A dash taken for a file name would leave a file called "-" behind.
    EXPECT_FALSE(std::filesystem::exists("-"));
    m_oDirectory.Write("graphs.dot", oResult.strOut);

    // Needs Graphviz's dot on the PATH. Its messages go to a file because warnings do not have to
    // change its exit status; the file is compared below and shown if the command fails.
    const std::string strCommand = "dot -Tsvg " + m_oDirectory.GetFile("graphs.dot") + " -o " +
                                   m_oDirectory.GetFile("graphs.svg") + " 2>" +
                                   m_oDirectory.GetFile("dot.err");
    ASSERT_EQ(std::system(strCommand.c_str()), 0) << m_oDirectory.Read("dot.err");
    EXPECT_EQ(m_oDirectory.Read("dot.err"), "");
    const std::string strSvg = m_oDirectory.Read("graphs.svg");
    // Clusters are numbered in the order of the files on the command line, and nodes are named by
    // graph and node number: g0n0 to g0n8 belong to the first file, g1n0 and g1n1 to the second.
    std::vector<std::string> vecDrawn = {"<title>cluster_0</title>", "<title>cluster_1</title>"};
    for (int nNode = 0; nNode < 9; ++nNode)
        vecDrawn.push_back("<title>g0n" + std::to_string(nNode) + "</title>");
    // The surrounding ">" and "<" tie each text to a complete SVG element, so "two" does not match
    // inside a longer label. Quotes, ampersands and angle brackets in a name must arrive escaped
    // exactly once, and non-ASCII bytes unchanged.
    for (const char* pcText :
         {">clock<", ">time: float<", ">dt: float<", ">min = 0.2<", ">change_blue: float<",
          ">color: VistaVector3D<", ">object = SpherePosition<", ">w: float<",
          ">out: VistaVector3D<", ">position: VistaVector3D<", "<title>g1n0</title>",
          "<title>g1n1</title>", ">say &quot;hi&quot; &amp; &lt;go&gt;<", ">two<",
          ">lines \xC3\xBC\xC3\x9F \xE2\x86\x92<", ">value = 0.5<"})
        vecDrawn.push_back(pcText);
    for (const std::string& strDrawn : vecDrawn)
        EXPECT_NE(strSvg.find(strDrawn), std::string::npos) << strDrawn;
    // Every edge, 8 and 4; Graphviz warned of no port it did not know (dot.err is empty).
    std::size_t nEdges = 0;
    // Graphviz gives every drawn edge this class, so counting it counts edges. Each search starts
    // one past the last match, and npos ends the loop. The exact total also catches an edge drawn
    // twice, which a search for single edges would miss.
    for (std::size_t n = strSvg.find("class=\"edge\""); n != std::string::npos;
         n = strSvg.find("class=\"edge\"", n + 1))
        ++nEdges;
    EXPECT_EQ(nEdges, 12u);
}
