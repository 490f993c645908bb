/*
 * Checks the text summary and the JSON that VistaRunStatistics writes at the end of a run. The
 * frame figures come from AddFrame() and SetRunSeconds(), the node figures from graphs that were
 * evaluated with PROBE_TIME and are handed over when the output is written. Measured node times
 * differ from run to run, so the tests compare them by pattern or order, while given frame times
 * and counts are compared exactly. Text output is split into rows first, and JSON is parsed back.
 */
#include "common/TestCommaLocale.h"
#include "common/TestNodes.h"

#include <VistaDataFlowNet/VdfnGraph.h>
#include <VistaKernel/VistaRunStatistics.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {
// A graph of nNodes sources, each evaluated in every run, named "n0", "n1", ...
std::unique_ptr<VdfnGraph> Sources(const std::string& strName, int nNodes) {
    std::vector<VdfnGraph::Node> vecNodes;
    for (int n = 0; n < nNodes; ++n) {
        auto* pNode = new TestSourceNode;
        pNode->SetNameForNameable("n" + std::to_string(n));
        pNode->SetEvaluationFlag(true);
        // The entry owns the node from here on, and the graph takes over the entries below.
        vecNodes.push_back({std::unique_ptr<IVdfnNode>(pNode), "Source"});
    }
    return std::make_unique<VdfnGraph>(strName, std::move(vecNodes),
                                       std::vector<VdfnGraph::Edge>());
}

// getline() drops the line ends, and a final one adds no empty string, so the size of the result
// is the number of rows.
std::vector<std::string> Lines(const std::string& strText) {
    std::vector<std::string> vecLines;
    std::istringstream issText(strText);
    for (std::string strLine; std::getline(issText, strLine);)
        vecLines.push_back(strLine);
    return vecLines;
}
} // namespace

TEST(VistaRunStatisticsTest, SummaryHasTheFramesThenTheNodesWithTheMostTimeInColumns) {
    std::vector<std::unique_ptr<VdfnGraph>> vecGraphs;
    vecGraphs.push_back(Sources("a.xml", 3));
    vecGraphs.push_back(Sources("longer-name.xml", 2));
    VistaRunStatistics oStatistics;
    for (int nFrame = 0; nFrame < 4; ++nFrame) {
        for (const std::unique_ptr<VdfnGraph>& pGraph : vecGraphs)
            pGraph->EvaluateGraph(nFrame, VdfnGraph::PROBE_TIME);
        // Three frames of 2 ms and one of 4 ms make 10 ms, so the mean is 2.5 ms and the slowest 4
        // ms.
        oStatistics.AddFrame(nFrame == 2 ? 0.004 : 0.002);
    }
    oStatistics.SetRunSeconds(0.0126);
    EXPECT_EQ(oStatistics.GetNumFrames(), 4u);

    std::ostringstream ossSummary;
    // The limit of 4 leaves out one of the five nodes: the frame line, the headings and four rows
    // make six lines.
    oStatistics.WriteSummary(ossSummary, vecGraphs, 4);
    const std::vector<std::string> vecLines = Lines(ossSummary.str());
    ASSERT_EQ(vecLines.size(), 6u) << ossSummary.str();
    EXPECT_EQ(vecLines[0],
              "stats: 4 frames in 0.013 s, mean frame 2.500 ms, slowest frame 4.000 ms");
    EXPECT_EQ(vecLines[1], "stats:  graph            node  type    evaluations  total ms  mean us");
    // Which four nodes are shown, and in what order, depends on the measured times, so each row
    // may name either graph. The widths are fixed: "a.xml" is padded to the 15 characters of
    // "longer-name.xml".
    for (std::size_t n = 2; n < vecLines.size(); ++n) {
        EXPECT_TRUE(std::regex_match(
            vecLines[n],
            std::regex("stats:  (a\\.xml          |longer-name\\.xml)  n[0-2]    "
                       "Source  4            [0-9]+\\.[0-9]{3}     [0-9]+\\.[0-9]{3}")))
            << vecLines[n];
    }
}

// A name may hold any character of its XML attribute: a line end in it must not start a line that
// reads as a row of its own.
TEST(VistaRunStatisticsTest, SummaryShowsControlCharactersInNamesEscapedOnTheirRow) {
    std::vector<std::unique_ptr<VdfnGraph>> vecGraphs;
    vecGraphs.push_back(Sources("g\tx.xml", 1));
    vecGraphs[0]->GetNode(0)->SetNameForNameable("a\nstats: b");
    VistaRunStatistics oStatistics;
    std::ostringstream ossSummary;
    oStatistics.WriteSummary(ossSummary, vecGraphs);
    const std::vector<std::string> vecLines = Lines(ossSummary.str());
    // The frame line, the headings and one node: a raw line end in the name would make a fourth
    // line.
    ASSERT_EQ(vecLines.size(), 3u) << ossSummary.str();
    // rfind() from position 0 tests for a prefix. The graph never ran, so the count is 0.
    EXPECT_EQ(vecLines[2].rfind("stats:  g\\tx.xml  a\\nstats: b  Source  0  ", 0), 0u)
        << vecLines[2];
}

// A Python script may switch the process to a locale with a decimal comma.
TEST(VistaRunStatisticsTest, SummaryKeepsThePointInALocaleWithADecimalComma) {
    VistaRunStatistics oStatistics;
    oStatistics.AddFrame(0.0025);
    oStatistics.SetRunSeconds(0.0126);
    TestCommaLocale oLocale;
    // Without the comma locale in force the check below would prove nothing, so the test stops
    // here.
    ASSERT_EQ(oLocale.GetError(), "");
    std::ostringstream ossSummary;
    oStatistics.WriteSummary(ossSummary, {});
    EXPECT_EQ(Lines(ossSummary.str()).at(0),
              "stats: 1 frames in 0.013 s, mean frame 2.500 ms, slowest frame 2.500 ms");
}

TEST(VistaRunStatisticsTest, JsonHasEveryNodeMostTimeFirstAndGraphsThatNeverRanWithZeros) {
    std::vector<std::unique_ptr<VdfnGraph>> vecGraphs;
    vecGraphs.push_back(Sources("ran.xml", 2));
    vecGraphs.push_back(Sources("idle.xml", 1));
    // Only the first graph runs, so the node of the second must be listed with zeros.
    vecGraphs[0]->EvaluateGraph(0.0, VdfnGraph::PROBE_TIME);
    vecGraphs[0]->EvaluateGraph(0.1, VdfnGraph::PROBE_TIME);
    VistaRunStatistics oStatistics;
    // Both times are exact in binary, so the mean of 375 ms can be compared for equality.
    oStatistics.AddFrame(0.5);
    oStatistics.AddFrame(0.25);
    oStatistics.SetRunSeconds(1.0);
    std::ostringstream ossJson;
    oStatistics.WriteJson(ossJson, vecGraphs);
    const nlohmann::json oJson = nlohmann::json::parse(ossJson.str());
    EXPECT_EQ(oJson["frames"], 2);
    EXPECT_EQ(oJson["seconds"], 1.0);
    EXPECT_EQ(oJson["mean_frame_ms"], 375.0);
    EXPECT_EQ(oJson["slowest_frame_ms"], 500.0);
    ASSERT_EQ(oJson["nodes"].size(), 3u);
    EXPECT_GE(oJson["nodes"][0]["total_ms"], oJson["nodes"][1]["total_ms"]);
    EXPECT_EQ(oJson["nodes"][0]["evaluations"], 2);
    // Comparing the whole object also fails on a missing or an extra key.
    EXPECT_EQ(oJson["nodes"][2],
              nlohmann::json::parse("{\"graph\":\"idle.xml\",\"node\":\"n0\",\"type\":\"Source\","
                                    "\"evaluations\":0,\"total_ms\":0.0,\"mean_us\":0.0,"
                                    "\"longest_us\":0.0,\"wait_ms\":0.0}"));
}

TEST(VistaRunStatisticsTest, JsonWritesBytesOfNamesThatAreNotUtf8AsReplacementCharacters) {
    std::vector<std::unique_ptr<VdfnGraph>> vecGraphs;
    vecGraphs.push_back(Sources("g\xff.xml", 1));
    // In UTF-8 the byte e9 begins a sequence of three bytes, but the name ends there; the byte ff
    // occurs in no UTF-8 text.
    vecGraphs[0]->GetNode(0)->SetNameForNameable("caf\xe9");
    VistaRunStatistics oStatistics;
    std::ostringstream ossJson;
    oStatistics.WriteJson(ossJson, vecGraphs);
    // parse() throws on text that is not valid UTF-8, so getting past this line is part of the
    // test.
    const nlohmann::json oJson = nlohmann::json::parse(ossJson.str());
    ASSERT_EQ(oJson["nodes"].size(), 1u);
    // The bytes ef bf bd are U+FFFD, the replacement character, in UTF-8.
    EXPECT_EQ(oJson["nodes"][0]["graph"], "g\xef\xbf\xbd.xml");
    EXPECT_EQ(oJson["nodes"][0]["node"], "caf\xef\xbf\xbd");
}
