/*
 * Runs the dfnsphere binary with its statistics options and checks that the figures it reports
 * agree among themselves, as measured times cannot be compared with fixed numbers. The tests share
 * one path: a case gives the options, a TestDirectory holds the graphs and the output,
 * DfnsphereProcess::Run returns the exit code and both streams, and the expectations read those
 * and the JSON file. Successful runs are checked row by row and node by node, in the table on
 * standard error and in the JSON. Refused runs must give exit code 255 and an exact message.
 */
#include "DfnsphereProcess.h"
#include "PngImage.h"
#include "TextLines.h"
#include "common/TestCases.h"
#include "common/TestDirectory.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

// --stats and --stats-json on the demo's two graphs: the figures add up. The Timer nodes are
// evaluated in every frame, so their evaluations equal the frames.

namespace {
using Args = std::vector<std::string>;

// The regular expression for the summary line spells this number out as 12, so the two must change
// together.
constexpr int SnFrames = 12;
// The demo's two graphs have nine nodes.
constexpr std::size_t SnNodes = 9;
// A graph of one "Timer" node, "clock".
const char* const SsClockGraph = "<graph>\n  <node name=\"clock\" type=\"Timer\"/>\n</graph>\n";

// An aggregate: the cases below fill it by position, the base's name first, so the order of the
// fields matters.
struct StatisticsCase : NamedCase {
    Args vecOptions;
    // Whether standard error holds the table; it must agree with --stats being among vecOptions.
    // When false, standard error has to be empty.
    bool bSummary;
    // "" none, "-" standard output, otherwise a file in the test's folder.
    std::string strJson;
};

class StatisticsE2ETest : public testing::TestWithParam<StatisticsCase> {};

// Splits at any run of whitespace, so the padding of the table's columns does not matter: "clock
// Timer  12" gives three fields. A name with a space in it would give two fields and shift the
// columns after it.
std::vector<std::string> Fields(const std::string& strLine) {
    std::istringstream issLine(strLine);
    std::vector<std::string> vecFields;
    for (std::string strField; issLine >> strField;)
        vecFields.push_back(strField);
    return vecFields;
}
} // namespace

TEST_P(StatisticsE2ETest, FiguresAddUp) {
    const StatisticsCase& oCase = GetParam();
    TestDirectory oDirectory;
    Args vecArgs = {"--offscreen",
                    "--size",
                    "160x120",
                    "--fixed-step",
                    "0.01",
                    "--frames",
                    std::to_string(SnFrames),
                    "-c",
                    DfnsphereProcess::GetExamplesDirectory() + "/demo.ini"};
    vecArgs.insert(vecArgs.end(), oCase.vecOptions.begin(), oCase.vecOptions.end());
    // The process runs in another working directory, where a relative name would end up, so a file
    // name is made a path in the test's folder. "" and "-" pass unchanged, as both are tested for
    // again below.
    const std::string strJsonFile = oCase.strJson == "-" || oCase.strJson.empty()
                                        ? oCase.strJson
                                        : oDirectory.GetFile(oCase.strJson);
    if (!strJsonFile.empty()) {
        vecArgs.push_back("--stats-json");
        vecArgs.push_back(strJsonFile);
    }
    DfnsphereOptions oOptions;
    oOptions.strWorkingDirectory = DfnsphereProcess::GetExamplesDirectory() + "/..";
    const DfnsphereResult oResult = DfnsphereProcess::Run(vecArgs, oOptions);
    // The figures of a failed run mean nothing, so the test stops here and shows what the run
    // printed.
    ASSERT_EQ(oResult.nExitCode, 0) << oResult.strErr;

    const std::vector<std::string> vecErr = SplitLines(oResult.strErr);
    if (oCase.bSummary) {
        // One summary line, one heading and a row for each node: 2 + 9 = 11 lines. This has to be
        // an assertion, because the lines are indexed below.
        ASSERT_EQ(vecErr.size(), 2 + SnNodes) << oResult.strErr;
        // The times differ from run to run, so only their form is fixed: three decimals each.
        // regex_match takes the whole line, so nothing may follow the last "ms".
        EXPECT_TRUE(
            std::regex_match(vecErr[0], std::regex("stats: 12 frames in [0-9]+\\.[0-9]{3} s, mean "
                                                   "frame [0-9]+\\.[0-9]{3} ms, slowest frame "
                                                   "[0-9]+\\.[0-9]{3} ms")))
            << vecErr[0];
        // "total ms" and "mean us" split into two words each, so the heading has nine fields over
        // the seven columns of a row.
        EXPECT_EQ(Fields(vecErr[1]),
                  (std::vector<std::string>{"stats:", "graph", "node", "type", "evaluations",
                                            "total", "ms", "mean", "us"}));
        // Larger than any total to be expected, so that the first row passes the check for
        // descending order.
        double dPreviousTotal = 1e300;
        int nTimers = 0;
        for (std::size_t n = 2; n < vecErr.size(); ++n) {
            const std::vector<std::string> vecRow = Fields(vecErr[n]);
            ASSERT_EQ(vecRow.size(), 7u) << vecErr[n];
            const double dTotal = std::stod(vecRow[5]);
            // The mean is in microseconds and the total in milliseconds, hence the division by 1e3
            // below. A mean of 250 over 12 evaluations is 3000 us or 3 ms, and the tolerance is
            // then 0.0006 + 0.003 = 0.0036 ms.
            const double dMean = std::stod(vecRow[6]);
            const int nEvaluations = std::stoi(vecRow[4]);
            // Equal totals may follow each other, as rounding can make two rows the same.
            EXPECT_LE(dTotal, dPreviousTotal) << "most time first";
            dPreviousTotal = dTotal;
            // Rounded to thousandths of a millisecond.
            EXPECT_NEAR(dMean * nEvaluations / 1e3, dTotal, 0.0006 + dTotal * 1e-3) << vecErr[n];
            if (vecRow[3] == "Timer") {
                ++nTimers;
                EXPECT_EQ(nEvaluations, SnFrames);
            }
        }
        // Without this count, a table with no Timer row would pass the check in the loop.
        EXPECT_EQ(nTimers, 2);
    } else {
        // Asking for the JSON alone must not bring the table with it.
        EXPECT_EQ(oResult.strErr, "");
    }

    // The case without JSON ends here; its table has been checked above.
    if (strJsonFile.empty())
        return;
    const std::string strJson =
        oCase.strJson == "-" ? oResult.strOut : oDirectory.Read(oCase.strJson);
    // With a file, standard output stays empty. With "-" it must hold the JSON and nothing else,
    // because parse throws on any text around the document, which fails the test.
    if (oCase.strJson != "-") {
        EXPECT_EQ(oResult.strOut, "");
    }
    const nlohmann::json oStatistics = nlohmann::json::parse(strJson);
    EXPECT_EQ(oStatistics["frames"], SnFrames);
    const double dSeconds = oStatistics["seconds"];
    // The frames together cannot take longer than the run: a mean of 2 ms over 12 frames needs at
    // least 0.024 s. The 1e-6 ms leaves room for floating-point rounding.
    EXPECT_LE(oStatistics["mean_frame_ms"].get<double>() * SnFrames, dSeconds * 1e3 + 1e-6);
    EXPECT_LE(oStatistics["mean_frame_ms"].get<double>(),
              oStatistics["slowest_frame_ms"].get<double>());
    ASSERT_EQ(oStatistics["nodes"].size(), SnNodes);
    double dNodeMilliseconds = 0.0;
    for (const nlohmann::json& oNode : oStatistics["nodes"]) {
        const double dTotal = oNode["total_ms"];
        // Read as a double for the arithmetic below. A node with no evaluations would have to show
        // a total of zero, within the tolerance.
        const double dEvaluations = oNode["evaluations"];
        dNodeMilliseconds += dTotal;
        // The tolerance is far tighter than the table's, so the JSON must carry the figures
        // without rounding them to three decimals.
        EXPECT_NEAR(oNode["mean_us"].get<double>() * dEvaluations / 1e3, dTotal, 1e-9);
        // The longest evaluation is at least the mean one, and at most all of them together.
        EXPECT_GE(oNode["longest_us"].get<double>(), oNode["mean_us"].get<double>() - 1e-9);
        EXPECT_LE(oNode["longest_us"].get<double>() / 1e3, dTotal + 1e-9);
        // Waiting counts as part of a node's total, so it can never exceed it.
        EXPECT_LE(oNode["wait_ms"].get<double>(), dTotal + 1e-9);
        if (oNode["type"] == "Timer") {
            EXPECT_EQ(oNode["evaluations"], SnFrames);
        }
        // Only a Python node may report waiting; for the other types it must be exactly zero.
        if (oNode["type"] != "Python") {
            EXPECT_EQ(oNode["wait_ms"], 0.0);
        }
    }
    // The nodes' totals together fit into the run's time, which would not hold if time were
    // counted for two nodes at once on a large scale.
    EXPECT_LE(dNodeMilliseconds, dSeconds * 1e3);
}

INSTANTIATE_TEST_SUITE_P(Options, StatisticsE2ETest,
                         testing::Values(StatisticsCase{"Summary", {"--stats"}, true, ""},
                                         StatisticsCase{"JsonFile", {}, false, "stats.json"},
                                         StatisticsCase{"JsonOnStandardOutput", {}, false, "-"},
                                         StatisticsCase{
                                             "SummaryAndJson", {"--stats"}, true, "stats.json"}),
                         CaseName());

namespace {
// The graph's path is known only once the test has made its folder, so the table holds a
// placeholder that WithGraph fills in.
struct RefusedStatisticsCase : NamedCase {
    // The --stats-json value; "@GRAPH@" is the graph file's path.
    std::string strJson;
    // Standard error, exactly; "@GRAPH@" as above.
    std::string strErr;
};

class StatisticsRefusedE2ETest : public testing::TestWithParam<RefusedStatisticsCase> {};

// Replaces each placeholder, 7 being its length; text without one comes back unchanged. The search
// goes on behind the inserted path, so a path that itself held "@GRAPH@" could not keep the loop
// running forever.
std::string WithGraph(std::string strText, const std::string& strGraph) {
    for (std::size_t nAt = strText.find("@GRAPH@"); nAt != std::string::npos;
         nAt = strText.find("@GRAPH@", nAt + strGraph.size()))
        strText.replace(nAt, 7, strGraph);
    return strText;
}
} // namespace

TEST_P(StatisticsRefusedE2ETest, EndsBeforeTheFirstFrameWith255AndOneLine) {
    TestDirectory oDirectory;
    // The same path is the graph argument, the output file of the first case and part of its
    // expected message.
    const std::string strGraph = oDirectory.Write("g.xml", SsClockGraph);
    const DfnsphereResult oResult =
        DfnsphereProcess::Run({"--offscreen", "--frames", "1", "--stats-json",
                               WithGraph(GetParam().strJson, strGraph), strGraph});
    EXPECT_EQ(oResult.nExitCode, 255);
    EXPECT_EQ(oResult.strErr, WithGraph(GetParam().strErr, strGraph));
    // The graph file is left as it was.
    EXPECT_EQ(oDirectory.Read("g.xml"), SsClockGraph);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, StatisticsRefusedE2ETest,
    testing::Values(
        RefusedStatisticsCase{"TheGraphFile", "@GRAPH@",
                              "cannot write statistics file \"@GRAPH@\": it is the graph file "
                              "\"@GRAPH@\", an input of the run\n"},
        RefusedStatisticsCase{"AMissingFolder", "/nonexistent/folder/stats.json",
                              "cannot write statistics file \"/nonexistent/folder/stats.json\": "
                              "No such file or directory\n"}),
    CaseName());

namespace {
// In each case one of the two names holds a byte that is not UTF-8 and the other is plain, so a
// failure shows which name is concerned.
struct NotUtf8Case : NamedCase {
    const char* pcGraphFile;
    const char* pcNode;
    // How the statistics write the two.
    const char* pcJsonGraphFile;
    const char* pcJsonNode;
};

class StatisticsNotUtf8E2ETest : public testing::TestWithParam<NotUtf8Case> {};
} // namespace

// Names are bytes; the statistics show those that are not UTF-8 as U+FFFD and the run ends as
// usual, with its screenshot.
TEST_P(StatisticsNotUtf8E2ETest, DisplayJsonShowsReplacementCharactersAndTheScreenshotIsWritten) {
    const NotUtf8Case& rCase = GetParam();
    TestDirectory oDirectory;
    oDirectory.Write(rCase.pcGraphFile, std::string("<graph>\n  <node name=\"") + rCase.pcNode +
                                            "\" type=\"Timer\"/>\n</graph>\n");
    DfnsphereOptions oOptions;
    // The relative names on the command line resolve here, and the statistics then show the graph
    // as it was given, without a folder.
    oOptions.strWorkingDirectory = oDirectory.GetPath();
    const DfnsphereResult oResult =
        DfnsphereProcess::Run({"--offscreen", "--size", "64x48", "--frames", "2", "--stats-json",
                               "stats.json", "--screenshot", "shot.png", rCase.pcGraphFile},
                              oOptions);
    EXPECT_EQ(oResult.nExitCode, 0);
    EXPECT_EQ(oResult.strErr, "");
    // parse rejects ill-formed UTF-8, so a raw byte passed through to the file would already fail
    // here.
    const nlohmann::json oStatistics = nlohmann::json::parse(oDirectory.Read("stats.json"));
    EXPECT_EQ(oStatistics["frames"], 2);
    ASSERT_EQ(oStatistics["nodes"].size(), 1u);
    EXPECT_EQ(oStatistics["nodes"][0]["graph"], rCase.pcJsonGraphFile);
    EXPECT_EQ(oStatistics["nodes"][0]["node"], rCase.pcJsonNode);
    EXPECT_TRUE(PngImage(oDirectory.GetFile("shot.png")).IsValid());
}

// The byte ff never occurs in UTF-8, and e9 would have to be followed by two continuation bytes.
// Each becomes one U+FFFD, which is ef bf bd in UTF-8.
INSTANTIATE_TEST_SUITE_P(Names, StatisticsNotUtf8E2ETest,
                         testing::Values(NotUtf8Case{"GraphFileName", "g\xff.xml", "clock",
                                                     "g\xef\xbf\xbd.xml", "clock"},
                                         NotUtf8Case{"NodeName", "g.xml", "caf\xe9", "g.xml",
                                                     "caf\xef\xbf\xbd"}),
                         CaseName());

// --check --frames N evaluates the graphs N times without a display: the statistics count those
// evaluations. A frame is then the graph runs alone.
TEST(StatisticsCheckE2ETest, CheckWithFramesWritesTheFiguresOfItsEvaluations) {
    TestDirectory oDirectory;
    const std::string strGraph = oDirectory.Write("g.xml", SsClockGraph);
    DfnsphereOptions oOptions;
    oOptions.bDisplay = false;
    const DfnsphereResult oResult =
        DfnsphereProcess::Run({"--check", "--frames", "5", "--stats", "--stats-json",
                               oDirectory.GetFile("ck.json"), strGraph},
                              oOptions);
    EXPECT_EQ(oResult.nExitCode, 0);
    const std::vector<std::string> vecErr = SplitLines(oResult.strErr);
    // The summary line, the heading and the row of the single node.
    ASSERT_EQ(vecErr.size(), 3u) << oResult.strErr;
    EXPECT_TRUE(std::regex_match(vecErr[0], std::regex("stats: 5 frames in [0-9]+\\.[0-9]{3} s, "
                                                       "mean frame [0-9]+\\.[0-9]{3} ms, slowest "
                                                       "frame [0-9]+\\.[0-9]{3} ms")))
        << vecErr[0];
    // Field 4 is the evaluations column; at() throws on a shorter row instead of reading past its
    // end.
    EXPECT_EQ(Fields(vecErr[2]).at(4), "5") << vecErr[2];
    const nlohmann::json oStatistics = nlohmann::json::parse(oDirectory.Read("ck.json"));
    EXPECT_EQ(oStatistics["frames"], 5);
    ASSERT_EQ(oStatistics["nodes"].size(), 1u);
    // The graph was given by its full path, so that is what the statistics show.
    EXPECT_EQ(oStatistics["nodes"][0]["graph"], strGraph);
    EXPECT_EQ(oStatistics["nodes"][0]["evaluations"], 5);
}

namespace {
struct CheckWithoutFramesCase : NamedCase {
    // Between --check and the graph file.
    Args vecOptions;
    // The whole of standard error, with its newline; it names the option that was refused.
    const char* pcErr;
};

class StatisticsCheckWithoutFramesE2ETest : public testing::TestWithParam<CheckWithoutFramesCase> {
};
} // namespace

// A check without --frames evaluates nothing, so it has no figures: asking for them is refused.
TEST_P(StatisticsCheckWithoutFramesE2ETest, IsRefusedWith255AndOneLine) {
    TestDirectory oDirectory;
    oDirectory.Write("g.xml", SsClockGraph);
    // Every case writes this file, but only the last one names it. Its five frames would be enough
    // for figures if a check took them from there.
    oDirectory.Write("five.ini", "[system]\nframes = 5\n");
    Args vecArgs = {"--check"};
    vecArgs.insert(vecArgs.end(), GetParam().vecOptions.begin(), GetParam().vecOptions.end());
    vecArgs.push_back("g.xml");
    DfnsphereOptions oOptions;
    oOptions.bDisplay = false;
    oOptions.strWorkingDirectory = oDirectory.GetPath();
    const DfnsphereResult oResult = DfnsphereProcess::Run(vecArgs, oOptions);
    EXPECT_EQ(oResult.nExitCode, 255);
    EXPECT_EQ(oResult.strErr, GetParam().pcErr);
    EXPECT_EQ(oResult.strOut, "");
    // Where a case names ck.json, the refusal has to come before any figures are written to it.
    EXPECT_EQ(oDirectory.Read("ck.json"), "");
}

INSTANTIATE_TEST_SUITE_P(
    Options, StatisticsCheckWithoutFramesE2ETest,
    testing::Values(
        CheckWithoutFramesCase{"Summary",
                               {"--stats"},
                               "dfnsphere: option --stats cannot be combined with --check without "
                               "--frames: such a check evaluates no graph\n"},
        CheckWithoutFramesCase{"Json",
                               {"--stats-json", "ck.json"},
                               "dfnsphere: option --stats-json cannot be combined with --check "
                               "without --frames: such a check evaluates no graph\n"},
        CheckWithoutFramesCase{"ZeroFrames",
                               {"--frames", "0", "--stats"},
                               "dfnsphere: option --stats cannot be combined with --check without "
                               "--frames: such a check evaluates no graph\n"},
        // A check evaluates the frames of the command line only.
        CheckWithoutFramesCase{"FramesOfTheConfigurationFile",
                               {"-c", "five.ini", "--stats-json", "ck.json"},
                               "dfnsphere: option --stats-json cannot be combined with --check "
                               "without --frames: such a check evaluates no graph\n"}),
    CaseName());
