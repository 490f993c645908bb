/*
 * Checks how INI-style text becomes a VistaSystemConfig, and how text that cannot be used is
 * reported. Two table-driven suites do most of the work: one feeds text that must be accepted and
 * compares the result with an expected configuration, the other feeds text that must be refused
 * and compares the whole formatted message, file and line included. Three further tests read from
 * disk, provoke read errors, and look at the fixed-camera problem that is stored in the
 * configuration instead of being reported at once. Expected configurations start from the
 * defaults, so a case states just what its text changes.
 */
#include "ConfigDescription.h"
#include "common/TestCases.h"
#include "common/TestDirectory.h"

#include <VistaKernel/VistaConfigFile.h>
#include <VistaKernel/VistaSystemConfig.h>

#include <gtest/gtest.h>

#include <string>

namespace {
// Cases are built by aggregate initialisation with the NamedCase base first, so the order of the
// fields here is the order of the values in the table: name, file, text, expectation. Adding a
// field in the middle would shift the values of the existing entries.
struct AcceptedCase : NamedCase {
    // Nothing is opened under this name. It is handed to ReadString, where its folder becomes the
    // base for relative graph files: "conf/demo.ini" turns "graphs/orbit.xml" into
    // "conf/graphs/orbit.xml", while plain "demo.ini" leaves "a.xml" as it is.
    std::string strFile;
    std::string strText;
    // Receives a default configuration and applies the differences the text should cause; an empty
    // body therefore means the result must equal the defaults. Being a plain function pointer, it
    // accepts lambdas only when they capture nothing.
    void (*pfExpect)(VistaSystemConfig& rConfig);
};

// Carries no file name because the test passes "conf/demo.ini" for the whole suite, which is why
// the expected messages start with that path.
struct RefusedCase : NamedCase {
    std::string strText;
    // Compared for equality with the complete formatted problem, so a changed word, range or list
    // of allowed keys in the parser has to be changed here too.
    std::string strMessage;
};

// The values differ from one another where they can, so that two keys stored in each other's place
// would show up. The EveryKey case lists the matching results and has to be changed together with
// this text.
const char* const SsAllKeys = "[display]\n"
                              "width = 1024\n"
                              "height = 768\n"
                              "title = my demo\n"
                              "offscreen = true\n"
                              "background = 0.5 0.25 1\n"
                              "stereo = side_by_side\n"
                              "eye_separation = 0.07\n"
                              "screen_distance = 2\n"
                              "[camera]\n"
                              "position = 0 1 2\n"
                              "look_at = 0 0.5 0\n"
                              "up = 0 0 1\n"
                              "fov = 60\n"
                              "[input]\n"
                              "camera = fixed\n"
                              "[graphs]\n"
                              "files = graphs/random_color.xml graphs/orbit.xml\n"
                              "[system]\n"
                              "frames = 100\n"
                              "seed = 7\n"
                              "fixed_step = 0.011\n";
} // namespace

// Holds no state of its own; a table entry runs as a separate test, so one failing case does not
// hide the ones after it.
class VistaConfigFileAcceptedTest : public testing::TestWithParam<AcceptedCase> {};

TEST_P(VistaConfigFileAcceptedTest, SetsWhatTheFileSays) {
    VistaSystemConfig oConfig;
    VistaDiagnostic oProblem;
    // Fatal on purpose: after a refusal the configuration may be partly filled, and comparing it
    // would only bury the real message, which is printed here.
    ASSERT_TRUE(
        VistaConfigFile::ReadString(GetParam().strText, GetParam().strFile, oConfig, oProblem))
        << oProblem.Format();
    // Success must also leave the diagnostic empty, so a leftover warning or a problem from a line
    // that was accepted after all fails the case.
    EXPECT_EQ(oProblem.Format(), "");
    // Starting from the defaults also proves that keys absent from the text stay untouched, since
    // an unexpected change makes the two descriptions differ.
    VistaSystemConfig oExpected;
    GetParam().pfExpect(oExpected);
    // The comparison goes through the text that DescribeConfig makes, so a new configuration field
    // is covered here only once that function describes it.
    EXPECT_EQ(DescribeConfig(oConfig), DescribeConfig(oExpected));
}

// Several cases sit exactly on a rule. The longest line is 198 characters: "files = " is 8 and 190
// letters follow, with the line end not counted; "[graphs] ;" is 10 and 188 letters follow, with
// the three-byte mark not counted. Within a value, a semicolon opens a comment only after a blank,
// and a hash does not open one even there: "demo #2;b ; the second" yields "demo #2;b". After a
// section header either sign opens a comment, and "[camera];x" shows that no blank is needed.
INSTANTIATE_TEST_SUITE_P(
    Files, VistaConfigFileAcceptedTest,
    testing::Values(
        AcceptedCase{"Empty", "demo.ini", "", [](VistaSystemConfig&) {}},
        AcceptedCase{
            "EveryKey", "conf/demo.ini", SsAllKeys,
            [](VistaSystemConfig& c) {
                c.nWidth = 1024;
                c.nHeight = 768;
                // The value runs to the end of the line, so the blank inside the title is kept,
                // whereas the files key splits its value at blanks.
                c.strTitle = "my demo";
                c.bOffscreen = true;
                c.v3Background = VistaVector3D(0.5f, 0.25f, 1.0f);
                c.eStereoMode = VistaSystemConfig::STEREO_SIDE_BY_SIDE;
                c.dEyeSeparation = 0.07;
                c.dScreenDistance = 2;
                c.v3Position = VistaVector3D(0, 1, 2);
                c.v3LookAt = VistaVector3D(0, 0.5f, 0);
                // The text ends up with a fixed camera, so the view must not run along up. From
                // position (0, 1, 2) to look_at (0, 0.5, 0) it is (0, -0.5, -2), which is not
                // parallel to (0, 0, 1); values that made it parallel would have this case
                // refused.
                c.v3Up = VistaVector3D(0, 0, 1);
                c.dFieldOfView = 60;
                c.oCamera = VistaSystemConfig::CAMERA_FIXED;
                // Both entries gain the folder of "conf/demo.ini", and their order in the file is
                // kept.
                c.vecGraphFiles = {"conf/graphs/random_color.xml", "conf/graphs/orbit.xml"};
                c.nFrames = 100;
                c.oSeed = 7;
                c.dFixedStep = 0.011;
            }},
        AcceptedCase{"GraphFilesRelativeToTheFilesFolder", "/etc/dfn/demo.ini",
                     "[graphs]\nfiles = a.xml ../b.xml  /abs/c.xml\tsub/./d.xml\n",
                     [](VistaSystemConfig& c) {
                         // Shows the path rules together: a relative name is put under /etc/dfn,
                         // "../b.xml" is folded to /etc/b.xml, an absolute path stays as it is,
                         // and the "." in "sub/./d.xml" disappears. Two blanks or a tab separate
                         // entries just as one blank does, without producing empty names.
                         c.vecGraphFiles = {"/etc/dfn/a.xml", "/etc/b.xml", "/abs/c.xml",
                                            "/etc/dfn/sub/d.xml"};
                     }},
        AcceptedCase{"GraphFilesBesideAFileInTheWorkingFolder", "demo.ini",
                     "[graphs]\nfiles = a.xml\n",
                     [](VistaSystemConfig& c) { c.vecGraphFiles = {"a.xml"}; }},
        AcceptedCase{"EmptyFilesClearsTheList", "demo.ini", "[graphs]\nfiles = a.xml\nfiles =\n",
                     [](VistaSystemConfig&) {}},
        AcceptedCase{"LaterKeyWins", "demo.ini", "[display]\nwidth = 10\nwidth = 20\n",
                     [](VistaSystemConfig& c) { c.nWidth = 20; }},
        AcceptedCase{"CommentsAndBlankLines", "demo.ini",
                     "; a comment\n# another\n\n[display]\nwidth = 640 ; inline comment\n\n",
                     [](VistaSystemConfig& c) { c.nWidth = 640; }},
        AcceptedCase{"CommentsAfterSections", "demo.ini",
                     "[display] ; the window\n[system]\t# the run\r\nframes = 2\n[camera];x\n",
                     [](VistaSystemConfig& c) { c.nFrames = 2; }},
        AcceptedCase{"HashAndSemicolonWithoutBlankBelongToTheValue", "demo.ini",
                     "[display]\ntitle = demo #2;b ; the second\n",
                     [](VistaSystemConfig& c) { c.strTitle = "demo #2;b"; }},
        AcceptedCase{"ByteOrderMark", "demo.ini", "\xEF\xBB\xBF[display]\nwidth = 10\n",
                     [](VistaSystemConfig& c) { c.nWidth = 10; }},
        AcceptedCase{"IndentedKeysAreKeysNotContinuations", "demo.ini",
                     "[display]\n  width = 640\n  height = 480\n",
                     [](VistaSystemConfig& c) {
                         // Some INI readers take an indented line as a continuation of the value
                         // before it. Here the blanks are dropped and both lines count as keys of
                         // their own.
                         c.nWidth = 640;
                         c.nHeight = 480;
                     }},
        AcceptedCase{"LongestLineWithWindowsLineEnd", "demo.ini",
                     "[graphs]\r\nfiles = " + std::string(190, 'a') + "\r\n[system]\r\n",
                     [](VistaSystemConfig& c) { c.vecGraphFiles = {std::string(190, 'a')}; }},
        AcceptedCase{"LongestLineAfterAByteOrderMark", "demo.ini",
                     "\xEF\xBB\xBF[graphs] ;" + std::string(188, 'c') + "\nfiles = a.xml\n",
                     [](VistaSystemConfig& c) { c.vecGraphFiles = {"a.xml"}; }},
        AcceptedCase{"OnlyAByteOrderMark", "demo.ini", "\xEF\xBB\xBF", [](VistaSystemConfig&) {}},
        AcceptedCase{"WindowsLineEnds", "demo.ini", "[system]\r\nframes = 5\r\nseed = 1\r\n",
                     [](VistaSystemConfig& c) {
                         // The carriage return must be removed before the number is read, or "5\r"
                         // would be refused as not being a whole number.
                         c.nFrames = 5;
                         c.oSeed = 1;
                     }},
        AcceptedCase{"SectionsMayRepeat", "demo.ini",
                     "[display]\nwidth = 1\n[system]\nframes = 2\n[display]\nheight = 3\n",
                     [](VistaSystemConfig& c) {
                         // Opening [display] a second time continues the section: width from the
                         // first block survives although only height is set in the second.
                         c.nWidth = 1;
                         c.nHeight = 3;
                         c.nFrames = 2;
                     }},
        AcceptedCase{"BooleanWords", "demo.ini", "[display]\noffscreen = Yes\n",
                     [](VistaSystemConfig& c) { c.bOffscreen = true; }},
        AcceptedCase{"ColonSeparator", "demo.ini", "[display]\nwidth: 300\n",
                     [](VistaSystemConfig& c) { c.nWidth = 300; }},
        AcceptedCase{
            "EveryStereoMode", "demo.ini",
            "[display]\nstereo = anaglyph\nstereo = top_bottom\nstereo = quad_buffer\n",
            [](VistaSystemConfig& c) { c.eStereoMode = VistaSystemConfig::STEREO_QUAD_BUFFER; }},
        AcceptedCase{"StereoOff", "demo.ini", "[display]\nstereo = anaglyph\nstereo = off\n",
                     [](VistaSystemConfig&) {}},
        AcceptedCase{"NoEyeSeparation", "demo.ini", "[display]\neye_separation = -0\n",
                     [](VistaSystemConfig& c) { c.dEyeSeparation = 0; }},
        AcceptedCase{"TrackballCamera", "demo.ini", "[input]\ncamera = trackball\n",
                     [](VistaSystemConfig& c) { c.oCamera = VistaSystemConfig::CAMERA_TRACKBALL; }},
        AcceptedCase{"TrackballCopesWithPositionOnLookAt", "demo.ini",
                     "[camera]\nlook_at = 0 0 1\n[input]\ncamera = trackball\n",
                     [](VistaSystemConfig& c) {
                         // Position is not given and keeps its default. The check that a fixed
                         // camera gets for a view without a direction must not refuse a trackball
                         // camera.
                         c.v3LookAt = VistaVector3D(0, 0, 1);
                         c.oCamera = VistaSystemConfig::CAMERA_TRACKBALL;
                     }},
        AcceptedCase{"TrackballCopesWithUpAlongTheView", "demo.ini",
                     "[input]\ncamera = fixed\n[camera]\nup = 0 0 1\n[input]\ncamera = trackball\n",
                     [](VistaSystemConfig& c) {
                         // The same up vector is refused with a fixed camera in
                         // FixedCameraWithUpAlongTheView. Here the camera is still fixed when up
                         // is read, and only the last line makes it a trackball, so the verdict
                         // has to wait until the whole text has been read.
                         c.v3Up = VistaVector3D(0, 0, 1);
                         c.oCamera = VistaSystemConfig::CAMERA_TRACKBALL;
                     }},
        AcceptedCase{"LastLineWithoutNewline", "demo.ini", "[system]\nframes = 8",
                     [](VistaSystemConfig& c) { c.nFrames = 8; }}),
    CaseName());

class VistaConfigFileRefusedTest : public testing::TestWithParam<RefusedCase> {};

// The configuration is not examined after a refusal, so these cases promise nothing about what it
// holds then; a caller should not rely on it.
TEST_P(VistaConfigFileRefusedTest, NamesFileAndLine) {
    VistaSystemConfig oConfig;
    VistaDiagnostic oProblem;
    EXPECT_FALSE(
        VistaConfigFile::ReadString(GetParam().strText, "conf/demo.ini", oConfig, oProblem));
    EXPECT_EQ(oProblem.Format(), GetParam().strMessage);
    // The path is checked apart from the message, because the field must hold the bare name
    // without the line number that Format() adds.
    EXPECT_EQ(oProblem.strFile, "conf/demo.ini");
    EXPECT_TRUE(oProblem.IsError());
}

// Boundary values are chosen to fail by the smallest step. "files = " plus 191 letters makes 199
// characters, one over the limit; 18446744073709551616 is 2 to the power 64, one more than 64 bits
// hold; 1e39 fits a double but not a float. The NUL case passes the length 37 explicitly, since a
// string built from the bare literal would end at the NUL and lose the garbage behind it. Unknown
// sections are blamed on the header's line, even when no key follows. Control characters are
// expected as escapes, so a message cannot send them to a terminal.
INSTANTIATE_TEST_SUITE_P(
    Files, VistaConfigFileRefusedTest,
    testing::Values(
        RefusedCase{"UnknownSection", "[display]\nwidth = 10\n[dispaly]\nheight = 10\n",
                    "conf/demo.ini:3: unknown section [dispaly]: use [display], [camera], "
                    "[input], [graphs], [system] or [cluster]"},
        RefusedCase{"EmptyUnknownSectionAtTheEnd", "[display]\nwidth = 10\n\n[extra]",
                    "conf/demo.ini:4: unknown section [extra]: use [display], [camera], "
                    "[input], [graphs], [system] or [cluster]"},
        RefusedCase{"SectionNamesAreExact", "[ display ]\n",
                    "conf/demo.ini:1: unknown section [ display ]: use [display], [camera], "
                    "[input], [graphs], [system] or [cluster]"},
        RefusedCase{"KeyOutsideAnySection", "\nwidth = 10\n",
                    "conf/demo.ini:2: key \"width\" stands outside any section: put it under "
                    "[display], [camera], [input], [graphs], [system] or [cluster]"},
        RefusedCase{"UnknownKeyInDisplay", "[display]\nwidht = 10\n",
                    "conf/demo.ini:2: unknown key \"widht\" in [display]: use width, height, "
                    "title, offscreen, background, stereo, eye_separation or screen_distance"},
        RefusedCase{"UnknownKeyInCamera", "[camera]\nlookat = 0 0 0\n",
                    "conf/demo.ini:2: unknown key \"lookat\" in [camera]: use position, "
                    "look_at, up or fov"},
        RefusedCase{"UnknownKeyInGraphs", "[graphs]\nfile = a.xml\n",
                    "conf/demo.ini:2: unknown key \"file\" in [graphs]: use files"},
        RefusedCase{"UnknownKeyInSystem", "[system]\nfps = 60\n",
                    "conf/demo.ini:2: unknown key \"fps\" in [system]: use frames, seed or "
                    "fixed_step"},
        RefusedCase{"WidthNotANumber", "[display]\nwidth = wide\n",
                    "conf/demo.ini:2: [display] width: \"wide\" is not a whole number from 1 "
                    "to 16384"},
        RefusedCase{"HeightZero", "[display]\nheight = 0\n",
                    "conf/demo.ini:2: [display] height: \"0\" is not a whole number from 1 to "
                    "16384"},
        RefusedCase{"OffscreenMaybe", "[display]\noffscreen = maybe\n",
                    "conf/demo.ini:2: [display] offscreen: \"maybe\" is not true or false"},
        RefusedCase{"BackgroundOutOfRange", "[display]\nbackground = 1.5 0 0\n",
                    "conf/demo.ini:2: [display] background: \"1.5 0 0\" is not three numbers "
                    "red green blue from 0 to 1"},
        RefusedCase{"StereoModeIsExact", "[display]\nstereo = Anaglyph\n",
                    "conf/demo.ini:2: [display] stereo: \"Anaglyph\" is not off, anaglyph, "
                    "side_by_side, top_bottom or quad_buffer"},
        RefusedCase{"StereoOn", "[display]\nstereo = on\n",
                    "conf/demo.ini:2: [display] stereo: \"on\" is not off, anaglyph, "
                    "side_by_side, top_bottom or quad_buffer"},
        RefusedCase{"EyeSeparationNegative", "[display]\neye_separation = -0.065\n",
                    "conf/demo.ini:2: [display] eye_separation: \"-0.065\" is not a distance "
                    "in metres of 0 or more"},
        RefusedCase{"EyeSeparationBeyondFloat", "[display]\neye_separation = 1e39\n",
                    "conf/demo.ini:2: [display] eye_separation: \"1e39\" is not a distance in "
                    "metres of 0 or more"},
        RefusedCase{"ScreenDistanceZero", "[display]\nscreen_distance = 0\n",
                    "conf/demo.ini:2: [display] screen_distance: \"0\" is not a distance in "
                    "metres greater than 0"},
        RefusedCase{"ScreenDistanceInfinite", "[display]\nscreen_distance = inf\n",
                    "conf/demo.ini:2: [display] screen_distance: \"inf\" is not a distance in "
                    "metres greater than 0"},
        RefusedCase{"CameraWord", "[input]\ncamera = free\n",
                    "conf/demo.ini:2: [input] camera: \"free\" is not trackball or fixed"},
        RefusedCase{"UnknownKeyInInput", "[input]\nmouse = on\n",
                    "conf/demo.ini:2: unknown key \"mouse\" in [input]: use camera"},
        RefusedCase{"PositionWithTwoNumbers", "[camera]\nposition = 0 1\n",
                    "conf/demo.ini:2: [camera] position: \"0 1\" is not three numbers x y z"},
        RefusedCase{"UpZero", "[camera]\nup = 0 0 0\n",
                    "conf/demo.ini:2: [camera] up: \"0 0 0\" is not three numbers x y z, not "
                    "all 0"},
        RefusedCase{"FixedCameraOnItsLookAt",
                    "[camera]\nposition = 0 0 1\nlook_at = 0 0 1\n[input]\ncamera = fixed\n",
                    "conf/demo.ini:3: [camera] look_at: \"0 0 1\" is the same point as position: "
                    "a fixed camera cannot tell which way to look"},
        RefusedCase{"FixedCameraMovedOntoItsLookAt",
                    "[input]\ncamera = fixed\n[camera]\nlook_at = 1 1 1\nposition = 1 1 1 ; here\n",
                    "conf/demo.ini:5: [camera] position: \"1 1 1\" is the same point as look_at: "
                    "a fixed camera cannot tell which way to look"},
        RefusedCase{"FixedCameraWithUpAlongTheView",
                    "[camera]\nup = 0 0 1\n[input]\ncamera = fixed\n",
                    "conf/demo.ini:2: [camera] up: \"0 0 1\" is parallel to the view from position "
                    "to look_at: a fixed camera cannot tell which way is up"},
        RefusedCase{"FixedCameraMovedToLookAlongUp",
                    "[input]\ncamera = fixed\n[camera]\nup = 0 1 0\nposition = 0 5 0\n",
                    "conf/demo.ini:5: [camera] position: \"0 5 0\" makes the view from position "
                    "to look_at parallel to up: a fixed camera cannot tell which way is up"},
        RefusedCase{"FieldOfViewFlat", "[camera]\nfov = 180\n",
                    "conf/demo.ini:2: [camera] fov: \"180\" is not an angle in degrees between "
                    "0 and 180"},
        RefusedCase{"FramesNegative", "[system]\nframes = -1\n",
                    "conf/demo.ini:2: [system] frames: \"-1\" is not a whole number of 0 or "
                    "more"},
        RefusedCase{"SeedText", "[system]\nseed = lucky\n",
                    "conf/demo.ini:2: [system] seed: \"lucky\" is not a whole number of 0 or "
                    "more"},
        RefusedCase{"FixedStepNegative", "[system]\nfixed_step = -0.01\n",
                    "conf/demo.ini:2: [system] fixed_step: \"-0.01\" is not a number of "
                    "seconds from 0 to 3600"},
        RefusedCase{"FixedStepHuge", "[system]\nfixed_step = 1e39\n",
                    "conf/demo.ini:2: [system] fixed_step: \"1e39\" is not a number of "
                    "seconds from 0 to 3600"},
        RefusedCase{"SeedBeyond64Bits", "[system]\nseed = 18446744073709551616\n",
                    "conf/demo.ini:2: [system] seed: \"18446744073709551616\" is out of range: "
                    "the largest is 18446744073709551615"},
        RefusedCase{"NulByteHidesNothing",
                    std::string("[system]\nframes = 1\0garbage\nseed = 2\n", 37),
                    "conf/demo.ini:2: the line holds a NUL byte"},
        RefusedCase{"ValueWithCommentStillChecked", "[display]\nwidth = 640px ; wide\n",
                    "conf/demo.ini:2: [display] width: \"640px\" is not a whole number from 1 "
                    "to 16384"},
        RefusedCase{"LineWithoutEquals", "[display]\nwidth 800\n",
                    "conf/demo.ini:2: not a \"key = value\" line or a [section] header"},
        RefusedCase{"UnclosedSection", "; settings\n[display\nwidth = 1\n",
                    "conf/demo.ini:2: not a \"key = value\" line or a [section] header"},
        RefusedCase{"TextAfterSection", "[display]\nwidth = 1\n[system] junk\nframes = 1\n",
                    "conf/demo.ini:3: unexpected text \"junk\" after [system]: only a comment, "
                    "starting with ; or #, may follow a section header"},
        RefusedCase{"SecondClosingBracket", "[display]]\r\n",
                    "conf/demo.ini:1: unexpected text \"]\" after [display]: only a comment, "
                    "starting with ; or #, may follow a section header"},
        RefusedCase{"UnknownSectionAfterAByteOrderMark", "\xEF\xBB\xBF[extra]\n",
                    "conf/demo.ini:1: unknown section [extra]: use [display], [camera], [input], "
                    "[graphs], [system] or [cluster]"},
        RefusedCase{"TextAfterSectionAfterAByteOrderMark", "\xEF\xBB\xBF[display] junk\n",
                    "conf/demo.ini:1: unexpected text \"junk\" after [display]: only a comment, "
                    "starting with ; or #, may follow a section header"},
        RefusedCase{"TextBeforeComment", "[display] x ; note\n",
                    "conf/demo.ini:1: unexpected text \"x ; note\" after [display]: only a "
                    "comment, starting with ; or #, may follow a section header"},
        RefusedCase{"LinesCountedPastCommentsAndWindowsLineEnds",
                    "; one\r\n\r\n# three\r\n[system]\r\nframes = x\r\n",
                    "conf/demo.ini:5: [system] frames: \"x\" is not a whole number of 0 or "
                    "more"},
        RefusedCase{"FirstProblemOnly", "[system]\nframes = x\nseed = y\n",
                    "conf/demo.ini:2: [system] frames: \"x\" is not a whole number of 0 or "
                    "more"},
        RefusedCase{"ProblemOnTheLastLineWithoutNewline", "[system]\n\nframes = x",
                    "conf/demo.ini:3: [system] frames: \"x\" is not a whole number of 0 or "
                    "more"},
        RefusedCase{"LineTooLong", "[graphs]\nfiles = " + std::string(250, 'a') + "\n",
                    "conf/demo.ini:2: line is longer than 198 characters"},
        RefusedCase{"LastLineTooLongWithoutNewline", "[graphs]\nfiles = " + std::string(191, 'a'),
                    "conf/demo.ini:2: line is longer than 198 characters"},
        RefusedCase{"ClusterTimeoutBeyondAnHour", "[cluster]\ntimeout = 3601\n",
                    "conf/demo.ini:2: [cluster] timeout: \"3601\" is not a number of seconds "
                    "above 0, at most 3600"},
        // The lower bound is open: a limit of no time at all is refused too.
        RefusedCase{"ClusterTimeoutOfZero", "[cluster]\ntimeout = 0\n",
                    "conf/demo.ini:2: [cluster] timeout: \"0\" is not a number of seconds "
                    "above 0, at most 3600"},
        RefusedCase{"UnknownKeyQuotedWithEscapes", "[display]\nwi\x1b[2Jdth = 1\n",
                    "conf/demo.ini:2: unknown key \"wi\\x1b[2Jdth\" in [display]: use width, "
                    "height, title, offscreen, background, stereo, eye_separation or "
                    "screen_distance"},
        RefusedCase{"ControlCharactersQuotedAsEscapes", "[display]\nwidth = 1\rx\x1b\n",
                    "conf/demo.ini:2: [display] width: \"1\\rx\\x1b\" is not a whole number "
                    "from 1 to 16384"}),
    CaseName());

// Covers what ReadString cannot: the file is opened by its full path, and that path's folder
// serves as the base for the graph files.
TEST(VistaConfigFileTest, ReadsAFileAndTakesGraphFilesBesideIt) {
    TestDirectory oDirectory;
    // Write returns the path of the new file, which is passed on unchanged to Read.
    const std::string strFile =
        oDirectory.Write("conf/demo.ini", "[graphs]\nfiles = g.xml\n[system]\nframes = 3\n");
    VistaSystemConfig oConfig;
    VistaDiagnostic oProblem;
    ASSERT_TRUE(VistaConfigFile::Read(strFile, oConfig, oProblem)) << oProblem.Format();
    VistaSystemConfig oExpected;
    // g.xml is never created, so reading the configuration must resolve the name without requiring
    // the file to exist.
    oExpected.vecGraphFiles = {oDirectory.GetFile("conf/g.xml")};
    oExpected.nFrames = 3;
    EXPECT_EQ(DescribeConfig(oConfig), DescribeConfig(oExpected));
}

// The expected texts contain the system's own error wording and use /dev and /proc, which ties
// this test to Linux. The messages carry no line number, because the failure concerns the file as
// a whole.
TEST(VistaConfigFileTest, ReportsAFileItCannotRead) {
    TestDirectory oDirectory;
    // The entries fail in different ways: a missing file cannot be opened, a folder cannot be read
    // as a file, and /dev/zero opens and reads well but never ends. The last must therefore be
    // turned down by its kind before any attempt to read it to the end.
    const struct {
        std::string strFile;
        std::string strMessage;
    } aCases[] = {
        {oDirectory.GetFile("missing.ini"), "cannot read configuration file \"" +
                                                oDirectory.GetFile("missing.ini") +
                                                "\": No such file or directory"},
        {oDirectory.GetPath(),
         "cannot read configuration file \"" + oDirectory.GetPath() + "\": Is a directory"},
        {"/dev/zero", "cannot read configuration file \"/dev/zero\": it is not a regular file"},
        // A regular file whose reading fails (at offset 0 nothing is mapped): the error is not
        // taken for an empty file.
        {"/proc/self/mem", "cannot read configuration file \"/proc/self/mem\": Input/output error"},
    };
    for (const auto& oCase : aCases) {
        // Fresh objects for each round keep a message from an earlier entry from passing for the
        // result of this one.
        VistaSystemConfig oConfig;
        VistaDiagnostic oProblem;
        EXPECT_FALSE(VistaConfigFile::Read(oCase.strFile, oConfig, oProblem));
        EXPECT_EQ(oProblem.Format(), oCase.strMessage);
    }
}

// A view that only a fixed camera cannot use is no error while the text has not asked for one.
// ReadString then succeeds and stores the problem in the configuration, so that it is still at
// hand, with its original file and line, if a fixed camera is chosen afterwards.
TEST(VistaConfigFileTest, KeepsAFixedCamerasProblemUntilTheCameraIsSettled) {
    const struct {
        const char* pcText;
        std::string strProblem;
    } aCases[] = {
        {"[camera]\nfov = 30\nup = 0 0 1\n",
         "demo.ini:3: [camera] up: \"0 0 1\" is parallel to the view from position to look_at: a "
         "fixed camera cannot tell which way is up"},
        {"[camera]\nposition = 0 0 2\n", ""},
    };
    for (const auto& oCase : aCases) {
        VistaSystemConfig oConfig;
        VistaDiagnostic oProblem;
        EXPECT_TRUE(VistaConfigFile::ReadString(oCase.pcText, "demo.ini", oConfig, oProblem))
            << oProblem.Format();
        // An absent problem is turned into an empty string, which lets one comparison cover both
        // the stored and the not stored case.
        EXPECT_EQ(oConfig.oFixedViewProblem ? oConfig.oFixedViewProblem->Format() : "",
                  oCase.strProblem);
    }
}
