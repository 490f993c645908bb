/*
 * Tests how command-line arguments become settings, how refusals are worded, and whether the usage
 * text agrees with the documentation. Accepted arguments go through Parse and then ApplyTo on a
 * configuration; the result and a hand-built expectation are both turned into text by
 * DescribeConfig and compared. Two tables of named cases drive the parameterised suites, one for
 * accepted arguments and one for refused ones, and single tests cover what does not fit a table.
 * The last part reads options back out of the help text and out of a Markdown table, bringing both
 * into one form so that they can be compared entry by entry.
 */
#include "ConfigDescription.h"

#include <VistaKernel/VistaCommandLine.h>
#include <VistaKernel/VistaSystemConfig.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {
using Args = std::vector<std::string>;

// One row of the accepted table. The expectation is a plain function pointer, so a lambda given
// here must capture nothing; whatever it needs has to be written in its body.
struct AcceptedCase {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores and must be unique within its table; GoogleTest rejects the suite otherwise.
    const char* pName;
    // The arguments alone, without a program name in front: the vector form of Parse treats its
    // first element as an argument.
    Args vecArgs;
    // What the arguments change in the default settings.
    void (*pfExpect)(VistaSystemConfig& rConfig);
};

// One row of the refused table. There is no expected configuration, because after a refusal only
// the error text is checked.
struct RefusedCase {
    const char* pName;
    Args vecArgs;
    // The complete error text, compared for equality and not as a substring, so a change to the
    // common ending "see dfnsphere --help" touches the rows throughout the table.
    const char* pMessage;
};

// Gives GoogleTest the case's own name in place of its running index, so inserting a row does not
// rename the tests after it and a filter can pick a case by name.
template <class Case> std::string CaseName(const testing::TestParamInfo<Case>& oInfo) {
    return oInfo.param.pName;
}

// Starts from a default configuration, so the text shows the defaults plus whatever the command
// line changed. Use it only after Parse has succeeded.
std::string Applied(const VistaCommandLine& oCommandLine) {
    VistaSystemConfig oConfig;
    oCommandLine.ApplyTo(oConfig);
    return DescribeConfig(oConfig);
}
} // namespace

// Holds no state of its own; it ties the parameter type to the suite, so that GetParam() returns
// an AcceptedCase.
class VistaCommandLineAcceptedTest : public testing::TestWithParam<AcceptedCase> {};

TEST_P(VistaCommandLineAcceptedTest, SetsWhatTheOptionsSay) {
    VistaCommandLine oCommandLine;
    // An assertion and not an expectation: after a failed Parse the comparisons below would only
    // add noise to the message printed here.
    ASSERT_TRUE(oCommandLine.Parse(GetParam().vecArgs)) << oCommandLine.GetError();
    EXPECT_EQ(oCommandLine.GetError(), "");
    EXPECT_EQ(oCommandLine.GetAction(), VistaCommandLine::ACTION_RUN);
    // The expectation also begins with the defaults, so a row states only its differences, and a
    // setting changed by mistake shows up as well, as long as DescribeConfig prints it.
    VistaSystemConfig oExpected;
    GetParam().pfExpect(oExpected);
    EXPECT_EQ(Applied(oCommandLine), DescribeConfig(oExpected));
}

// Each row runs as a test of its own, with a fresh command line and fresh configurations, so the
// order of rows does not matter. Rows whose function does nothing claim that the defaults stay
// untouched: that holds for no arguments and also for "-c x.ini", whose file name is available
// from GetConfigFile instead.
INSTANTIATE_TEST_SUITE_P(
    Options, VistaCommandLineAcceptedTest,
    testing::Values(
        AcceptedCase{"Nothing", {}, [](VistaSystemConfig&) {}},
        AcceptedCase{"BareGraphFiles",
                     {"a.xml", "b.xml"},
                     [](VistaSystemConfig& c) {
                         c.vecGraphFiles = {"a.xml", "b.xml"};
                     }},
        AcceptedCase{"GraphOptionsAndBareFilesKeepTheirOrder",
                     {"-g", "a.xml", "b.xml", "--graph", "c.xml", "--graph=d.xml"},
                     [](VistaSystemConfig& c) {
                         // Bare names, -g, --graph and --graph= all feed one list in the order of
                         // the arguments. Collecting bare names separately would give a, c, d, b
                         // here.
                         c.vecGraphFiles = {"a.xml", "b.xml", "c.xml", "d.xml"};
                     }},
        AcceptedCase{"DoubleDashEndsTheOptions",
                     {"--", "--frames", "-x"},
                     [](VistaSystemConfig& c) {
                         // After "--" a leading dash has no meaning. Without it, "--frames" would
                         // ask for a number and "-x" would be refused as unknown.
                         c.vecGraphFiles = {"--frames", "-x"};
                     }},
        AcceptedCase{
            "ALoneDashIsAFile", {"-"}, [](VistaSystemConfig& c) { c.vecGraphFiles = {"-"}; }},
        AcceptedCase{"Frames", {"--frames", "12"}, [](VistaSystemConfig& c) { c.nFrames = 12; }},
        AcceptedCase{
            "FramesWithEquals", {"--frames=12"}, [](VistaSystemConfig& c) { c.nFrames = 12; }},
        AcceptedCase{"LaterValueWins",
                     {"--frames", "1", "--frames", "2"},
                     [](VistaSystemConfig& c) { c.nFrames = 2; }},
        AcceptedCase{"SizeAndOffscreen",
                     {"--size", "320x200", "--offscreen"},
                     [](VistaSystemConfig& c) {
                         // The number before the cross is the width and the one after it the
                         // height; two different values are used so that a swap is noticed.
                         c.nWidth = 320;
                         c.nHeight = 200;
                         c.bOffscreen = true;
                     }},
        AcceptedCase{"Outputs",
                     {"--screenshot", "s.png", "--trace", "-", "--dot", "g.dot"},
                     [](VistaSystemConfig& c) {
                         c.strScreenshotFile = "s.png";
                         // A lone dash is accepted as the value of a file option although it
                         // begins like an option. The refused table has the contrast: "--trace
                         // --stats" fails because --stats is the name of an option.
                         c.strTraceFile = "-";
                         c.strDotFile = "g.dot";
                     }},
        AcceptedCase{"LargestSeed",
                     {"--seed", "18446744073709551615"},
                     [](VistaSystemConfig& c) { c.oSeed = 18446744073709551615u; }},
        AcceptedCase{"SeedZero", {"--seed", "0"}, [](VistaSystemConfig& c) { c.oSeed = 0; }},
        AcceptedCase{"FixedStep",
                     {"--fixed-step", "0.011"},
                     [](VistaSystemConfig& c) { c.dFixedStep = 0.011; }},
        AcceptedCase{"Check", {"--check"}, [](VistaSystemConfig& c) { c.bCheck = true; }},
        AcceptedCase{"List", {"--list"}, [](VistaSystemConfig& c) { c.bList = true; }},
        AcceptedCase{"CheckWithFrames",
                     {"--frames", "5", "--check"},
                     [](VistaSystemConfig& c) {
                         // --check neither resets nor ignores a frame count given before it; both
                         // settings arrive.
                         c.bCheck = true;
                         c.nFrames = 5;
                     }},
        AcceptedCase{"FixedStepOfAnHour",
                     {"--fixed-step", "3600"},
                     [](VistaSystemConfig& c) { c.dFixedStep = 3600.0; }},
        AcceptedCase{"Watch", {"--watch"}, [](VistaSystemConfig& c) { c.bWatch = true; }},
        AcceptedCase{
            "Stereo",
            {"--stereo", "anaglyph"},
            [](VistaSystemConfig& c) { c.eStereoMode = VistaSystemConfig::STEREO_ANAGLYPH; }},
        AcceptedCase{
            "StereoWithEquals",
            {"--stereo=quad_buffer"},
            [](VistaSystemConfig& c) { c.eStereoMode = VistaSystemConfig::STEREO_QUAD_BUFFER; }},
        AcceptedCase{"Statistics",
                     {"--stats", "--stats-json", "-"},
                     [](VistaSystemConfig& c) {
                         // --stats takes no value, so the argument after it is read as the next
                         // option and not swallowed.
                         c.bStats = true;
                         c.strStatsJsonFile = "-";
                     }},
        AcceptedCase{"InspectPortOnlyListensOnLoopback",
                     {"--inspect", "8080"},
                     [](VistaSystemConfig& c) {
                         c.strInspectAddress = "127.0.0.1";
                         c.nInspectPort = 8080;
                     }},
        AcceptedCase{"InspectAnyFreePort",
                     {"--inspect=0"},
                     [](VistaSystemConfig& c) {
                         c.strInspectAddress = "127.0.0.1";
                         // Zero is a valid port here and is stored as given, not taken as "no
                         // port". The form with an equals sign must give the same result as a
                         // separate argument.
                         c.nInspectPort = 0;
                     }},
        AcceptedCase{"InspectGivenAddress",
                     {"--inspect", "0.0.0.0:65535"},
                     [](VistaSystemConfig& c) {
                         c.strInspectAddress = "0.0.0.0";
                         // The largest port accepted; the refused table has 65536, one above it.
                         // Together the two rows pin the upper limit.
                         c.nInspectPort = 65535;
                     }},
        AcceptedCase{"ConfigFileIsNotASetting", {"-c", "x.ini"}, [](VistaSystemConfig&) {}}),
    CaseName<AcceptedCase>);

// A separate fixture, since a suite has one parameter type and these rows carry a message in place
// of an expected configuration.
class VistaCommandLineRefusedTest : public testing::TestWithParam<RefusedCase> {};

// The text must match exactly, program name and help hint included. It stays on one line even if
// the argument does not: a newline inside a value is quoted as the two characters \n, and the
// escape character as \x1b.
TEST_P(VistaCommandLineRefusedTest, NamesTheProblemInOneLine) {
    VistaCommandLine oCommandLine;
    EXPECT_FALSE(oCommandLine.Parse(GetParam().vecArgs));
    EXPECT_EQ(oCommandLine.GetError(), GetParam().pMessage);
}

INSTANTIATE_TEST_SUITE_P(
    Options, VistaCommandLineRefusedTest,
    testing::Values(
        RefusedCase{"UnknownLongOption",
                    {"--bogus"},
                    "dfnsphere: unknown option \"--bogus\": see dfnsphere --help"},
        RefusedCase{
            "UnknownShortOption", {"-x"}, "dfnsphere: unknown option \"-x\": see dfnsphere --help"},
        RefusedCase{"UnknownOptionWithValue",
                    {"--bogus=1"},
                    "dfnsphere: unknown option \"--bogus\": see dfnsphere --help"},
        RefusedCase{"ShortOptionsTakeNoEquals",
                    {"-c=x.ini"},
                    "dfnsphere: unknown option \"-c=x.ini\": see dfnsphere --help"},
        RefusedCase{"UnknownAfterGoodOnes",
                    {"a.xml", "--frames", "3", "--frame", "3"},
                    "dfnsphere: unknown option \"--frame\": see dfnsphere --help"},
        RefusedCase{"MissingValue",
                    {"--frames"},
                    "dfnsphere: option --frames needs a value: see dfnsphere --help"},
        RefusedCase{"MissingConfigFile",
                    {"-c"},
                    "dfnsphere: option -c needs a value: see dfnsphere --help"},
        RefusedCase{"MissingGraphFile",
                    {"--graph"},
                    "dfnsphere: option --graph needs a value: see dfnsphere --help"},
        RefusedCase{"FlagWithValue",
                    {"--offscreen=yes"},
                    "dfnsphere: option --offscreen takes no value: see dfnsphere --help"},
        RefusedCase{"FramesNotANumber",
                    {"--frames", "ten"},
                    "dfnsphere: option --frames: \"ten\" is not a whole number of 0 or more: see "
                    "dfnsphere --help"},
        RefusedCase{"FramesNegative",
                    {"--frames", "-1"},
                    "dfnsphere: option --frames: \"-1\" is not a whole number of 0 or more: see "
                    "dfnsphere --help"},
        RefusedCase{"FramesBeyond64Bits",
                    {"--frames=18446744073709551616"},
                    "dfnsphere: option --frames: \"18446744073709551616\" is out of range: the "
                    "largest is 18446744073709551615: see dfnsphere --help"},
        RefusedCase{"OutputTakesNoOptionAsItsFile",
                    {"--trace", "--stats"},
                    "dfnsphere: option --trace needs a value, but \"--stats\" is an option "
                    "(write ./--stats for a file of that name): see dfnsphere --help"},
        RefusedCase{"ConfigurationTakesNoOptionWithAValueAsItsFile",
                    {"-c", "--frames=3"},
                    "dfnsphere: option -c needs a value, but \"--frames\" is an option (write "
                    "./--frames=3 for a file of that name): see dfnsphere --help"},
        RefusedCase{"OptionTakenAsAValueQuotedWithEscapes",
                    {"--trace", "--stats=\x1b[31m"},
                    "dfnsphere: option --trace needs a value, but \"--stats\" is an option "
                    "(write ./--stats=\\x1b[31m for a file of that name): see dfnsphere --help"},
        RefusedCase{"ControlCharactersQuotedAsEscapes",
                    {"--frames", "1\nx\x1b"},
                    "dfnsphere: option --frames: \"1\\nx\\x1b\" is not a whole number of 0 "
                    "or more: see dfnsphere --help"},
        RefusedCase{"FramesTakeTheNextOptionAsValue",
                    {"--frames", "--offscreen"},
                    "dfnsphere: option --frames: \"--offscreen\" is not a whole number of 0 or "
                    "more: see dfnsphere --help"},
        RefusedCase{"SizeWithoutCross",
                    {"--size", "800"},
                    "dfnsphere: option --size: \"800\" is not WIDTHxHEIGHT, two whole numbers from "
                    "1 to 16384 such as 800x600: see dfnsphere --help"},
        RefusedCase{"SizeZero",
                    {"--size", "0x600"},
                    "dfnsphere: option --size: \"0x600\" is not WIDTHxHEIGHT, two whole numbers "
                    "from 1 to 16384 such as 800x600: see dfnsphere --help"},
        RefusedCase{"SeedNotANumber",
                    {"--seed", "abc"},
                    "dfnsphere: option --seed: \"abc\" is not a whole number of 0 or more: see "
                    "dfnsphere --help"},
        RefusedCase{"SeedBeyond64Bits",
                    {"--seed", "99999999999999999999"},
                    "dfnsphere: option --seed: \"99999999999999999999\" is out of range: the "
                    "largest is 18446744073709551615: see dfnsphere --help"},
        RefusedCase{"SeedNegativeIsNoRangeProblem",
                    {"--seed=-1"},
                    "dfnsphere: option --seed: \"-1\" is not a whole number of 0 or more: see "
                    "dfnsphere --help"},
        RefusedCase{"FixedStepNegative",
                    {"--fixed-step", "-0.5"},
                    "dfnsphere: option --fixed-step: \"-0.5\" is not a number of seconds from 0 to "
                    "3600: see dfnsphere --help"},
        RefusedCase{"FixedStepEmpty",
                    {"--fixed-step="},
                    "dfnsphere: option --fixed-step: \"\" is not a number of seconds from 0 to "
                    "3600: see dfnsphere --help"},
        RefusedCase{"StereoMode",
                    {"--stereo", "3d"},
                    "dfnsphere: option --stereo: \"3d\" is not off, anaglyph, side_by_side, "
                    "top_bottom or quad_buffer: see dfnsphere --help"},
        RefusedCase{"StereoWithoutMode",
                    {"--stereo"},
                    "dfnsphere: option --stereo needs a value: see dfnsphere --help"},
        RefusedCase{"FixedStepNaN",
                    {"--fixed-step", "nan"},
                    "dfnsphere: option --fixed-step: \"nan\" is not a number of seconds from 0 to "
                    "3600: see dfnsphere --help"},
        RefusedCase{"FixedStepAboveAnHour",
                    {"--fixed-step", "3600.5"},
                    "dfnsphere: option --fixed-step: \"3600.5\" is not a number of seconds from 0 "
                    "to 3600: see dfnsphere --help"},
        RefusedCase{"FixedStepHuge",
                    {"--fixed-step", "1e39"},
                    "dfnsphere: option --fixed-step: \"1e39\" is not a number of seconds from 0 to "
                    "3600: see dfnsphere --help"},
        RefusedCase{"TraceEmpty",
                    {"--trace="},
                    "dfnsphere: option --trace: \"\" is not a file name: see dfnsphere --help"},
        RefusedCase{"DotEmpty",
                    {"--dot", ""},
                    "dfnsphere: option --dot: \"\" is not a file name: see dfnsphere --help"},
        RefusedCase{
            "ScreenshotEmpty",
            {"--screenshot="},
            "dfnsphere: option --screenshot: \"\" is not a file name ending in .png, .jpg, .jpeg, "
            ".bmp, .tga, .tif, .tiff, .rgb or .ppm: see dfnsphere --help"},
        RefusedCase{"ConfigEmpty",
                    {"-c", ""},
                    "dfnsphere: option -c: \"\" is not a file name: see dfnsphere --help"},
        RefusedCase{"ConfigEmptyLongForm",
                    {"--config="},
                    "dfnsphere: option --config: \"\" is not a file name: see dfnsphere --help"},
        RefusedCase{
            "InspectPortTooLarge",
            {"--inspect=65536"},
            "dfnsphere: option --inspect: \"65536\" is not [ADDRESS:]PORT, a port from 0 to 65535 "
            "after an optional IPv4 address: see dfnsphere --help"},
        RefusedCase{"InspectNoPort",
                    {"--inspect=127.0.0.1:"},
                    "dfnsphere: option --inspect: \"127.0.0.1:\" is not [ADDRESS:]PORT, a port "
                    "from 0 to 65535 "
                    "after an optional IPv4 address: see dfnsphere --help"},
        RefusedCase{"InspectNotAnAddress",
                    {"--inspect=localhost:80"},
                    "dfnsphere: option --inspect: \"localhost:80\" is not [ADDRESS:]PORT, a port "
                    "from 0 to 65535 "
                    "after an optional IPv4 address: see dfnsphere --help"},
        RefusedCase{
            "InspectEmpty",
            {"--inspect="},
            "dfnsphere: option --inspect: \"\" is not [ADDRESS:]PORT, a port from 0 to 65535 "
            "after an optional IPv4 address: see dfnsphere --help"},
        RefusedCase{
            "InspectNegativePort",
            {"--inspect=-1"},
            "dfnsphere: option --inspect: \"-1\" is not [ADDRESS:]PORT, a port from 0 to 65535 "
            "after an optional IPv4 address: see dfnsphere --help"},
        RefusedCase{
            "InspectSignedPort",
            {"--inspect=+80"},
            "dfnsphere: option --inspect: \"+80\" is not [ADDRESS:]PORT, a port from 0 to 65535 "
            "after an optional IPv4 address: see dfnsphere --help"},
        RefusedCase{
            "InspectIPv6",
            {"--inspect=:::80"},
            "dfnsphere: option --inspect: \":::80\" is not [ADDRESS:]PORT, a port from 0 to 65535 "
            "after an optional IPv4 address: see dfnsphere --help"},
        RefusedCase{"StatsJsonNeedsAFile",
                    {"--stats-json"},
                    "dfnsphere: option --stats-json needs a value: see dfnsphere --help"},
        RefusedCase{"StatsJsonEmpty",
                    {"--stats-json="},
                    "dfnsphere: option --stats-json: \"\" is not a file name: see dfnsphere "
                    "--help"},
        RefusedCase{"GraphEmpty",
                    {"-g", ""},
                    "dfnsphere: option -g: \"\" is not a file name: see dfnsphere --help"},
        RefusedCase{"BareGraphEmpty",
                    {"a.xml", ""},
                    "dfnsphere: \"\" is not a file name: see dfnsphere --help"},
        RefusedCase{"HelpAfterAnError",
                    {"--bogus", "--help"},
                    "dfnsphere: unknown option \"--bogus\": see dfnsphere --help"}),
    CaseName<RefusedCase>);

// Reading stops at the first --help or --version. The unknown "--bogus" after --help is therefore
// never reached and Parse succeeds, whereas the refused table shows the reverse order failing.
// With both given, the first one decides the action.
TEST(VistaCommandLineTest, HelpAndVersionEndTheReading) {
    const struct {
        Args vecArgs;
        VistaCommandLine::eAction eAction;
    } aCases[] = {
        {{"--help"}, VistaCommandLine::ACTION_HELP},
        {{"-h"}, VistaCommandLine::ACTION_HELP},
        {{"--version"}, VistaCommandLine::ACTION_VERSION},
        {{"--frames", "2", "--help", "--bogus"}, VistaCommandLine::ACTION_HELP},
        {{"--version", "--help"}, VistaCommandLine::ACTION_VERSION},
    };
    // Expectations let the loop go on after a failure, so one run reports all the rows that are
    // wrong.
    for (const auto& oCase : aCases) {
        VistaCommandLine oCommandLine;
        EXPECT_TRUE(oCommandLine.Parse(oCase.vecArgs)) << oCommandLine.GetError();
        // The first argument labels the failure, so a row added here needs at least one: front()
        // on an empty vector is undefined.
        EXPECT_EQ(oCommandLine.GetAction(), oCase.eAction) << oCase.vecArgs.front();
    }
}

// Covers the overload that takes what main() receives. Were the program name not skipped,
// "dfnsphere" would count as a bare graph file and the descriptions would differ.
TEST(VistaCommandLineTest, SkipsTheProgramNameInArgv) {
    // Writable arrays are needed because argv has the type char**, to which string literals do not
    // convert.
    char acProgram[] = "dfnsphere";
    char acOption[] = "--frames";
    char acValue[] = "4";
    char* apArgs[] = {acProgram, acOption, acValue, nullptr};
    VistaCommandLine oCommandLine;
    // The count is 3: it includes the program name but not the closing null pointer, just as argc
    // does.
    ASSERT_TRUE(oCommandLine.Parse(3, apArgs));
    VistaSystemConfig oExpected;
    oExpected.nFrames = 4;
    EXPECT_EQ(Applied(oCommandLine), DescribeConfig(oExpected));
}

// The short and the long form write to the same place, so the later one wins whichever form it
// has. The name is read through its own getter because ApplyTo carries only settings.
TEST(VistaCommandLineTest, KeepsTheConfigFileName) {
    VistaCommandLine oCommandLine;
    ASSERT_TRUE(oCommandLine.Parse(Args{"--config", "one.ini", "-c", "two.ini"}));
    EXPECT_EQ(oCommandLine.GetConfigFile(), "two.ini");
    // With no configuration file given, the name is empty, and Parse need not have been called to
    // ask for it.
    EXPECT_EQ(VistaCommandLine().GetConfigFile(), "");
}

// Checks the precedence: values from a configuration file come first, then ApplyTo lays the
// command line over them. It may write only what was given; writing its own defaults as well would
// wipe out the file's settings.
TEST(VistaCommandLineTest, WinsOverTheConfigurationOnlyWhereItSaysSomething) {
    VistaSystemConfig oFromFile;
    oFromFile.nWidth = 100;
    oFromFile.nHeight = 50;
    oFromFile.nFrames = 3;
    oFromFile.oSeed = 7;
    oFromFile.dFixedStep = 0.5;
    oFromFile.bOffscreen = true;
    oFromFile.eStereoMode = VistaSystemConfig::STEREO_ANAGLYPH;
    oFromFile.vecGraphFiles = {"conf/a.xml"};

    // Nothing given: the file's settings stay, --offscreen cannot be switched off.
    VistaCommandLine oNothing;
    ASSERT_TRUE(oNothing.Parse(Args{}));
    // A copy, because oFromFile is needed unchanged both for the comparison below and as the
    // starting point of the second half.
    VistaSystemConfig oConfig = oFromFile;
    oNothing.ApplyTo(oConfig);
    EXPECT_EQ(DescribeConfig(oConfig), DescribeConfig(oFromFile));

    // Graph files given replace the file's.
    VistaCommandLine oSome;
    // "--stereo off" matters most here: it has to replace the file's anaglyph mode, so an explicit
    // "off" must be told apart from the option not being given.
    ASSERT_TRUE(oSome.Parse(Args{"--frames", "9", "b.xml", "--size", "64x32", "--stereo", "off"}));
    oConfig = oFromFile;
    oSome.ApplyTo(oConfig);
    // Starting from the file's values also claims that the seed 7, the fixed step 0.5 and the
    // offscreen flag survive, as no argument mentions them.
    VistaSystemConfig oExpected = oFromFile;
    oExpected.eStereoMode = VistaSystemConfig::STEREO_OFF;
    oExpected.nFrames = 9;
    oExpected.nWidth = 64;
    oExpected.nHeight = 32;
    // The list is replaced as a whole; appending would leave conf/a.xml in front of b.xml.
    oExpected.vecGraphFiles = {"b.xml"};
    EXPECT_EQ(DescribeConfig(oConfig), DescribeConfig(oExpected));
}

TEST(VistaCommandLineTest, UsageNamesEveryOption) {
    const std::string strUsage = VistaCommandLine::GetUsage();
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix and does not scan the whole text.
    EXPECT_EQ(strUsage.rfind("Usage: dfnsphere [OPTIONS] [GRAPH.xml ...]\n", 0), 0u);
    // The list is kept by hand, so a new option has to be added here too. Each entry includes the
    // placeholder of its value, which pins the spelling shown to the user.
    for (const char* pOption :
         {"-c, --config FILE", "-g, --graph FILE", "--frames N", "--offscreen", "--size WxH",
          "--screenshot FILE", "--trace FILE", "--dot FILE", "--seed N", "--fixed-step S",
          "--check", "--watch", "--stereo MODE", "--stats", "--stats-json FILE",
          "--inspect [ADDRESS:]PORT", "--list", "-h, --help", "--version"})
        EXPECT_NE(strUsage.find(pOption), std::string::npos) << pOption;
}

namespace {
// Option names and text, as "-c, --config FILE" and the text in one line.
using OptionList = std::vector<std::pair<std::string, std::string>>;

// Removes spaces at both ends, but not tabs or carriage returns. For "  ab " the first other
// character is at 2 and the last at 3, giving a length of 3 - 2 + 1 = 2.
std::string Trimmed(const std::string& strText) {
    const std::size_t nFirst = strText.find_first_not_of(' ');
    // Text that is empty or all spaces has no first character to cut from; substr with that
    // position would throw.
    if (nFirst == std::string::npos)
        return "";
    return strText.substr(nFirst, strText.find_last_not_of(' ') - nFirst + 1);
}

// The option entries of --help: an entry's names stand before column 25, its text from there on,
// continued on lines that are blank up to that column.
OptionList HelpOptions(const std::string& strUsage) {
    OptionList vecOptions;
    // The 9 is the length of "Options:" plus its newline, so reading starts on the first entry.
    // The heading must be present in the text.
    std::istringstream oLines(strUsage.substr(strUsage.find("Options:\n") + 9));
    // The first empty line ends the section, so whatever the help text says after it is not read
    // as options.
    for (std::string strLine; std::getline(oLines, strLine) && !strLine.empty();) {
        // Nothing before column 25 means that the line continues the entry above it. The section
        // therefore has to begin with an entry, or there would be no last element to extend.
        if (strLine.find_first_not_of(' ') >= 25) {
            std::string& rstrText = vecOptions.back().second;
            // Wrapped lines are joined with one space, which undoes the wrapping. No space is
            // added if the entry has no text yet, as happens when its names filled a line of their
            // own.
            rstrText += (rstrText.empty() ? "" : " ") + Trimmed(strLine);
        } else if (strLine.size() > 25 && strLine.compare(23, 2, "  ") == 0) {
            // Names and text share the line when columns 23 and 24 are blank. In "  -c, --config
            // FILE      INI ..." the names end at column 18 and the text begins at 25. The size is
            // checked first because compare throws if its start lies beyond the end of the string.
            vecOptions.emplace_back(Trimmed(strLine.substr(0, 25)), Trimmed(strLine.substr(25)));
        } else {
            // Names too wide for their column stand alone, and the lines below supply the text.
            // "--inspect [ADDRESS:]PORT" has 24 characters, so with an indent of two it would
            // already run past column 25.
            vecOptions.emplace_back(Trimmed(strLine), "");
        }
    }
    return vecOptions;
}

// Markdown marks names as code with backticks while the help text prints them plain, so they have
// to go before the two are compared. The parameter is a copy, and the caller's string stays as it
// is.
std::string WithoutBackticks(std::string strText) {
    strText.erase(std::remove(strText.begin(), strText.end(), '`'), strText.end());
    return strText;
}

// The rows of the table under "## Options" in docs/command-line.md, named as --help names them:
// "`-c FILE`, `--config FILE`" is "-c, --config FILE".
OptionList DocumentedOptions() {
    // The macro must expand to a string literal, since it is joined to the file name at compile
    // time. If the file cannot be opened, each loop below ends at once and the list comes back
    // empty, which the comparison in the test then reports.
    std::ifstream oFile(DFNSPHERE_DOCS_DIR "/command-line.md");
    std::string strLine;
    // The heading must match the whole line, so even a trailing space in the document would make
    // the search run on to the end of the file.
    while (std::getline(oFile, strLine) && strLine != "## Options") {
    }
    // Stopping at the separator row also skips the table's header row, which would otherwise be
    // taken for an option.
    while (std::getline(oFile, strLine) && strLine.rfind("|---", 0) != 0) {
    }
    OptionList vecOptions;
    // The table ends at the first line that does not begin with a bar and a space.
    while (std::getline(oFile, strLine) && strLine.rfind("| ", 0) == 0) {
        // The first bar with a space on both sides divides the cells, so the names must not
        // contain one. The bar opening the row has no space before it and is not found.
        const std::size_t nSplit = strLine.find(" | ");
        std::string strNames = WithoutBackticks(strLine.substr(2, nSplit - 2));
        // The 5 is made up of 3 characters for the divider and 2 for the closing " |". In "| `-g`
        // | Graph |" the size is 16 and nSplit is 6, so the text starts at 9 and has 16 - 6 - 5 =
        // 5 characters.
        const std::string strText =
            WithoutBackticks(strLine.substr(nSplit + 3, strLine.size() - nSplit - 5));
        const std::size_t nComma = strNames.find(", ");
        if (nComma != std::string::npos) {
            // Drops the short form's placeholder: "-c FILE, --config FILE" gives "-c", to which
            // the long form is joined again. The comma is in the search set for options without a
            // value, where "-h, --help" has no space before it.
            const std::string strShort = strNames.substr(0, strNames.find_first_of(" ,"));
            strNames = strShort + ", " + strNames.substr(nComma + 2);
        }
        vecOptions.emplace_back(strNames, strText);
    }
    return vecOptions;
}
} // namespace

// Compares names, text and order, so a change to the help text needs the same change in the
// document, in the same row.
TEST(VistaCommandLineTest, TheDocumentedTableSaysWhatHelpSays) {
    const OptionList vecHelp = HelpOptions(VistaCommandLine::GetUsage());
    // Guards the reader itself: an entry that was lost, or a wrapped line mistaken for an entry,
    // changes the count. Without this check, two empty lists would pass as agreement.
    EXPECT_EQ(vecHelp.size(), VistaCommandLine::GetOptions().size());
    EXPECT_EQ(DocumentedOptions(), vecHelp);
}

TEST(VistaCommandLineTest, HelpWrapsEachOptionsTextBelowItsColumn) {
    const std::string strUsage = VistaCommandLine::GetUsage();
    std::istringstream oLines(strUsage);
    // The limit counts characters without the newline, which getline removes, and applies to the
    // entire usage text and not just the options.
    for (std::string strLine; std::getline(oLines, strLine);)
        EXPECT_LE(strLine.size(), 88u) << strLine;
    // Pins one real wrap. The first line is 25 + 60 = 85 characters long; adding a space and
    // "relative" would make it 94, above the 88 allowed, so the word moves down and is indented by
    // 25 spaces. HelpOptions relies on this same column.
    EXPECT_NE(strUsage.find("  -c, --config FILE      INI configuration file (below); the graph "
                            "files it names are\n"
                            "                         relative to its folder\n"),
              std::string::npos)
        << strUsage;
}
