#include "ConfigDescription.h"

#include <VistaKernel/VistaCommandLine.h>
#include <VistaKernel/VistaSystemConfig.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
using Args = std::vector<std::string>;

struct AcceptedCase {
    const char* pName;
    Args vecArgs;
    // What the arguments change in the default settings.
    void (*pfExpect)(VistaSystemConfig& rConfig);
};

struct RefusedCase {
    const char* pName;
    Args vecArgs;
    const char* pMessage;
};

template <class Case> std::string CaseName(const testing::TestParamInfo<Case>& oInfo) {
    return oInfo.param.pName;
}

std::string Applied(const VistaCommandLine& oCommandLine) {
    VistaSystemConfig oConfig;
    oCommandLine.ApplyTo(oConfig);
    return DescribeConfig(oConfig);
}
} // namespace

class VistaCommandLineAcceptedTest : public testing::TestWithParam<AcceptedCase> {};

TEST_P(VistaCommandLineAcceptedTest, SetsWhatTheOptionsSay) {
    VistaCommandLine oCommandLine;
    ASSERT_TRUE(oCommandLine.Parse(GetParam().vecArgs)) << oCommandLine.GetError();
    EXPECT_EQ(oCommandLine.GetError(), "");
    EXPECT_EQ(oCommandLine.GetAction(), VistaCommandLine::ACTION_RUN);
    VistaSystemConfig oExpected;
    GetParam().pfExpect(oExpected);
    EXPECT_EQ(Applied(oCommandLine), DescribeConfig(oExpected));
}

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
                         c.vecGraphFiles = {"a.xml", "b.xml", "c.xml", "d.xml"};
                     }},
        AcceptedCase{"DoubleDashEndsTheOptions",
                     {"--", "--frames", "-x"},
                     [](VistaSystemConfig& c) {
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
                         c.nWidth = 320;
                         c.nHeight = 200;
                         c.bOffscreen = true;
                     }},
        AcceptedCase{"Outputs",
                     {"--screenshot", "s.png", "--trace", "-", "--dot", "g.dot"},
                     [](VistaSystemConfig& c) {
                         c.strScreenshotFile = "s.png";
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
                         c.nInspectPort = 0;
                     }},
        AcceptedCase{"InspectGivenAddress",
                     {"--inspect", "0.0.0.0:65535"},
                     [](VistaSystemConfig& c) {
                         c.strInspectAddress = "0.0.0.0";
                         c.nInspectPort = 65535;
                     }},
        AcceptedCase{"ConfigFileIsNotASetting", {"-c", "x.ini"}, [](VistaSystemConfig&) {}}),
    CaseName<AcceptedCase>);

class VistaCommandLineRefusedTest : public testing::TestWithParam<RefusedCase> {};

TEST_P(VistaCommandLineRefusedTest, NamesTheProblemInOneLine) {
    VistaCommandLine oCommandLine;
    EXPECT_FALSE(oCommandLine.Parse(GetParam().vecArgs));
    EXPECT_EQ(oCommandLine.GetError(), GetParam().pMessage);
}

INSTANTIATE_TEST_SUITE_P(
    Options, VistaCommandLineRefusedTest,
    testing::Values(
        RefusedCase{
            "UnknownLongOption", {"--bogus"}, "unknown option \"--bogus\": see dfnsphere --help"},
        RefusedCase{"UnknownShortOption", {"-x"}, "unknown option \"-x\": see dfnsphere --help"},
        RefusedCase{"UnknownOptionWithValue",
                    {"--bogus=1"},
                    "unknown option \"--bogus\": see dfnsphere --help"},
        RefusedCase{"ShortOptionsTakeNoEquals",
                    {"-c=x.ini"},
                    "unknown option \"-c=x.ini\": see dfnsphere --help"},
        RefusedCase{"UnknownAfterGoodOnes",
                    {"a.xml", "--frames", "3", "--frame", "3"},
                    "unknown option \"--frame\": see dfnsphere --help"},
        RefusedCase{
            "MissingValue", {"--frames"}, "option --frames needs a value: see dfnsphere --help"},
        RefusedCase{"MissingConfigFile", {"-c"}, "option -c needs a value: see dfnsphere --help"},
        RefusedCase{
            "MissingGraphFile", {"--graph"}, "option --graph needs a value: see dfnsphere --help"},
        RefusedCase{"FlagWithValue",
                    {"--offscreen=yes"},
                    "option --offscreen takes no value: see dfnsphere --help"},
        RefusedCase{"FramesNotANumber",
                    {"--frames", "ten"},
                    "option --frames: \"ten\" is not a whole number of 0 or more"},
        RefusedCase{"FramesNegative",
                    {"--frames", "-1"},
                    "option --frames: \"-1\" is not a whole number of 0 or more"},
        RefusedCase{"FramesTooMany",
                    {"--frames=18446744073709551616"},
                    "option --frames: \"18446744073709551616\" is not a whole number of 0 or "
                    "more"},
        RefusedCase{"FramesTakeTheNextOptionAsValue",
                    {"--frames", "--offscreen"},
                    "option --frames: \"--offscreen\" is not a whole number of 0 or more"},
        RefusedCase{"SizeWithoutCross",
                    {"--size", "800"},
                    "option --size: \"800\" is not WIDTHxHEIGHT, two whole numbers from 1 to "
                    "16384 such as 800x600"},
        RefusedCase{"SizeZero",
                    {"--size", "0x600"},
                    "option --size: \"0x600\" is not WIDTHxHEIGHT, two whole numbers from 1 to "
                    "16384 such as 800x600"},
        RefusedCase{"SeedNotANumber",
                    {"--seed", "abc"},
                    "option --seed: \"abc\" is not a whole number of 0 or more"},
        RefusedCase{"FixedStepNegative",
                    {"--fixed-step", "-0.5"},
                    "option --fixed-step: \"-0.5\" is not a number of seconds of 0 or more"},
        RefusedCase{"FixedStepEmpty",
                    {"--fixed-step="},
                    "option --fixed-step: \"\" is not a number of seconds of 0 or more"},
        RefusedCase{"StereoMode",
                    {"--stereo", "3d"},
                    "option --stereo: \"3d\" is not off, anaglyph, side_by_side, top_bottom or "
                    "quad_buffer"},
        RefusedCase{"StereoWithoutMode",
                    {"--stereo"},
                    "option --stereo needs a value: see dfnsphere --help"},
        RefusedCase{"FixedStepNaN",
                    {"--fixed-step", "nan"},
                    "option --fixed-step: \"nan\" is not a number of seconds of 0 or more"},
        RefusedCase{"InspectPortTooLarge",
                    {"--inspect=65536"},
                    "option --inspect: \"65536\" is not [ADDRESS:]PORT, a port from 0 to 65535 "
                    "after an optional IPv4 address"},
        RefusedCase{
            "InspectNoPort",
            {"--inspect=127.0.0.1:"},
            "option --inspect: \"127.0.0.1:\" is not [ADDRESS:]PORT, a port from 0 to 65535 "
            "after an optional IPv4 address"},
        RefusedCase{
            "InspectNotAnAddress",
            {"--inspect=localhost:80"},
            "option --inspect: \"localhost:80\" is not [ADDRESS:]PORT, a port from 0 to 65535 "
            "after an optional IPv4 address"},
        RefusedCase{"InspectEmpty",
                    {"--inspect="},
                    "option --inspect: \"\" is not [ADDRESS:]PORT, a port from 0 to 65535 "
                    "after an optional IPv4 address"},
        RefusedCase{"InspectNegativePort",
                    {"--inspect=-1"},
                    "option --inspect: \"-1\" is not [ADDRESS:]PORT, a port from 0 to 65535 "
                    "after an optional IPv4 address"},
        RefusedCase{"InspectSignedPort",
                    {"--inspect=+80"},
                    "option --inspect: \"+80\" is not [ADDRESS:]PORT, a port from 0 to 65535 "
                    "after an optional IPv4 address"},
        RefusedCase{"InspectIPv6",
                    {"--inspect=:::80"},
                    "option --inspect: \":::80\" is not [ADDRESS:]PORT, a port from 0 to 65535 "
                    "after an optional IPv4 address"},
        RefusedCase{"StatsJsonNeedsAFile",
                    {"--stats-json"},
                    "option --stats-json needs a value: see dfnsphere --help"},
        RefusedCase{"HelpAfterAnError",
                    {"--bogus", "--help"},
                    "unknown option \"--bogus\": see dfnsphere --help"}),
    CaseName<RefusedCase>);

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
    for (const auto& oCase : aCases) {
        VistaCommandLine oCommandLine;
        EXPECT_TRUE(oCommandLine.Parse(oCase.vecArgs)) << oCommandLine.GetError();
        EXPECT_EQ(oCommandLine.GetAction(), oCase.eAction) << oCase.vecArgs.front();
    }
}

TEST(VistaCommandLineTest, SkipsTheProgramNameInArgv) {
    char acProgram[] = "dfnsphere";
    char acOption[] = "--frames";
    char acValue[] = "4";
    char* apArgs[] = {acProgram, acOption, acValue, nullptr};
    VistaCommandLine oCommandLine;
    ASSERT_TRUE(oCommandLine.Parse(3, apArgs));
    VistaSystemConfig oExpected;
    oExpected.nFrames = 4;
    EXPECT_EQ(Applied(oCommandLine), DescribeConfig(oExpected));
}

TEST(VistaCommandLineTest, KeepsTheConfigFileName) {
    VistaCommandLine oCommandLine;
    ASSERT_TRUE(oCommandLine.Parse(Args{"--config", "one.ini", "-c", "two.ini"}));
    EXPECT_EQ(oCommandLine.GetConfigFile(), "two.ini");
    EXPECT_EQ(VistaCommandLine().GetConfigFile(), "");
}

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
    VistaSystemConfig oConfig = oFromFile;
    oNothing.ApplyTo(oConfig);
    EXPECT_EQ(DescribeConfig(oConfig), DescribeConfig(oFromFile));

    // Graph files given replace the file's.
    VistaCommandLine oSome;
    ASSERT_TRUE(oSome.Parse(Args{"--frames", "9", "b.xml", "--size", "64x32", "--stereo", "off"}));
    oConfig = oFromFile;
    oSome.ApplyTo(oConfig);
    VistaSystemConfig oExpected = oFromFile;
    oExpected.eStereoMode = VistaSystemConfig::STEREO_OFF;
    oExpected.nFrames = 9;
    oExpected.nWidth = 64;
    oExpected.nHeight = 32;
    oExpected.vecGraphFiles = {"b.xml"};
    EXPECT_EQ(DescribeConfig(oConfig), DescribeConfig(oExpected));
}

TEST(VistaCommandLineTest, UsageNamesEveryOption) {
    const std::string strUsage = VistaCommandLine::GetUsage();
    EXPECT_EQ(strUsage.rfind("Usage: dfnsphere [OPTIONS] [GRAPH.xml ...]\n", 0), 0u);
    for (const char* pOption :
         {"-c, --config FILE", "-g, --graph FILE", "--frames N", "--offscreen", "--size WxH",
          "--screenshot FILE", "--trace FILE", "--dot FILE", "--seed N", "--fixed-step S",
          "--check", "--watch", "--stereo MODE", "-h, --help", "--version"})
        EXPECT_NE(strUsage.find(pOption), std::string::npos) << pOption;
}
