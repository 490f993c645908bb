#include "common/TestCommaLocale.h"

#include <VistaInspector/VistaInspectorEvents.h>

#include <VistaDataFlowNet/VdfnValueTypeTable.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>

// The page's figures from snapshots made by hand: one graph of a "Python" node and a "Timer"
// node, each with one float out-port.

namespace {
std::shared_ptr<VistaInspectorGraphs> TwoNodes() {
    auto pGraphs = std::make_shared<VistaInspectorGraphs>();
    pGraphs->nRevision = 1;
    const IVdfnValueType* pFloat = VdfnValueTypeTable::GetSingleton()->Find(typeid(float));
    VistaInspectorGraphs::Graph oGraph{nullptr, "g.xml", "", {}};
    oGraph.vecNodes.push_back({"script", "Python", "", {{"out", nullptr, pFloat}}});
    oGraph.vecNodes.push_back({"clock", "Timer", "", {{"time", nullptr, pFloat}}});
    pGraphs->vecGraphs.push_back(oGraph);
    pGraphs->nNodes = 2;
    pGraphs->nPorts = 2;
    return pGraphs;
}

// A snapshot at dWall seconds: both nodes evaluated nEvaluations times, nTimed of them timed
// at nNanoseconds each; the float values follow.
std::shared_ptr<VistaInspectorSnapshot>
Snapshot(const std::shared_ptr<const VistaInspectorGraphs>& pGraphs, double dWall,
         std::uint64_t nEvaluations, std::uint64_t nTimed, std::uint64_t nNanoseconds,
         std::uint64_t nRecentLongest, float fScript, float fClock) {
    auto pSnapshot = std::make_shared<VistaInspectorSnapshot>();
    pSnapshot->pGraphs = pGraphs;
    pSnapshot->nFrame = nEvaluations;
    pSnapshot->dTime = dWall;
    pSnapshot->dWallSeconds = dWall;
    const VdfnGraph::NodeStatistics oStatistics{
        nEvaluations, nTimed, nTimed * nNanoseconds, nRecentLongest, nRecentLongest, nTimed * 100};
    pSnapshot->vecStatistics = {{oStatistics, oStatistics}};
    pSnapshot->vecValid = {1, 0};
    for (const float fValue : {fScript, fClock}) {
        pSnapshot->vecCells.push_back({static_cast<unsigned int>(nEvaluations),
                                       static_cast<std::uint32_t>(pSnapshot->vecBytes.size())});
        const auto* pBytes = reinterpret_cast<const unsigned char*>(&fValue);
        pSnapshot->vecBytes.insert(pSnapshot->vecBytes.end(), pBytes, pBytes + sizeof fValue);
    }
    // A frame of 10 ms every 10 ms up to now.
    for (int n = 0; n < static_cast<int>(dWall * 100 + 0.5); ++n)
        pSnapshot->vecFrameTimes.push_back({(n + 1) / 100.0, 0.01, 0.01});
    pSnapshot->strObjects = "[{\"object\":\"O\",\"properties\":{}}]";
    return pSnapshot;
}
} // namespace

TEST(VistaInspectorEventsTest, TheFirstEventCountsFromTheStart) {
    VistaInspectorEvents oEvents;
    const auto pGraphs = TwoNodes();
    const nlohmann::json oEvent = nlohmann::json::parse(
        oEvents.MakeEvent(Snapshot(pGraphs, 0.5, 50, 5, 2000, 3000, 1.5f, 0.25f)));
    EXPECT_EQ(oEvent["frame"], 50);
    EXPECT_EQ(oEvent["revision"], 1);
    EXPECT_EQ(oEvent["paused"], false);
    EXPECT_EQ(oEvent["values"], nlohmann::json::parse("[[50,1.5],[50,0.25]]"));
    EXPECT_EQ(oEvent["objects"], nlohmann::json::parse("[{\"object\":\"O\",\"properties\":{}}]"));
    ASSERT_EQ(oEvent["nodes"].size(), 2u);
    const nlohmann::json& rScript = oEvent["nodes"][0];
    EXPECT_EQ(rScript["valid"], true);
    EXPECT_EQ(oEvent["nodes"][1]["valid"], false);
    EXPECT_EQ(rScript["evaluations"], 50);
    EXPECT_DOUBLE_EQ(rScript["meanUs"].get<double>(), 2.0);
    EXPECT_DOUBLE_EQ(rScript["longestUs"].get<double>(), 3.0);
    // 50 evaluations of 2 us in 50 frames of 10 ms.
    EXPECT_NEAR(rScript["share"].get<double>(), 50 * 2e-6 / 0.5, 1e-12);
    // Only Python nodes wait for the interpreter's lock.
    EXPECT_DOUBLE_EQ(rScript["waitUs"].get<double>(), 0.1);
    EXPECT_FALSE(oEvent["nodes"][1].contains("waitUs"));
    ASSERT_EQ(oEvent["frames"].size(), 50u);
    EXPECT_EQ(oEvent["frames"][49], nlohmann::json::parse("[0.0,10.0]"));
    EXPECT_EQ(oEvent["frames"][0], nlohmann::json::parse("[-0.49,10.0]"));
}

// A Python script may switch the process to a locale with a decimal comma; the events stay JSON.
TEST(VistaInspectorEventsTest, NumbersKeepThePointInALocaleWithADecimalComma) {
    VistaInspectorEvents oEvents;
    const auto pGraphs = TwoNodes();
    TestCommaLocale oLocale;
    ASSERT_EQ(oLocale.GetError(), "");
    const std::string strEvent =
        oEvents.MakeEvent(Snapshot(pGraphs, 0.5, 50, 5, 2000, 3000, 1.5f, 0.25f));
    ASSERT_TRUE(nlohmann::json::accept(strEvent)) << strEvent;
    const nlohmann::json oEvent = nlohmann::json::parse(strEvent);
    EXPECT_EQ(oEvent["values"], nlohmann::json::parse("[[50,1.5],[50,0.25]]"));
    EXPECT_DOUBLE_EQ(oEvent["nodes"][0]["waitUs"].get<double>(), 0.1);
    EXPECT_EQ(oEvent["frames"][0], nlohmann::json::parse("[-0.49,10.0]"));
}

TEST(VistaInspectorEventsTest, LaterEventsTakeTheFiguresOfTheLastSecond) {
    VistaInspectorEvents oEvents;
    const auto pGraphs = TwoNodes();
    oEvents.MakeEvent(Snapshot(pGraphs, 0.5, 50, 5, 2000, 9000, 0, 0));
    oEvents.MakeEvent(Snapshot(pGraphs, 1.0, 100, 10, 2000, 4000, 0, 0));
    // From 1.0 to 2.0: 100 more evaluations, 10 more timed at 4 us each.
    const nlohmann::json oEvent =
        nlohmann::json::parse(oEvents.MakeEvent(Snapshot(pGraphs, 2.0, 200, 20, 3000, 5000, 0, 0)));
    const nlohmann::json& rScript = oEvent["nodes"][0];
    EXPECT_EQ(rScript["evaluations"], 100);
    EXPECT_DOUBLE_EQ(rScript["meanUs"].get<double>(), (20 * 3000 - 10 * 2000) / 10.0 / 1e3);
    // The longest of the snapshots after the window's start, not of the one before it.
    EXPECT_DOUBLE_EQ(rScript["longestUs"].get<double>(), 5.0);
    EXPECT_NEAR(rScript["share"].get<double>(), 100 * 4e-6 / 1.0, 1e-9);
}

TEST(VistaInspectorEventsTest, NewGraphsStartTheWindowAfresh) {
    VistaInspectorEvents oEvents;
    oEvents.MakeEvent(Snapshot(TwoNodes(), 1.0, 100, 10, 2000, 2000, 0, 0));
    const nlohmann::json oEvent =
        nlohmann::json::parse(oEvents.MakeEvent(Snapshot(TwoNodes(), 1.5, 7, 1, 2000, 2000, 0, 0)));
    EXPECT_EQ(oEvent["nodes"][0]["evaluations"], 7);
}
