/*
 * Evaluates a timer node through a graph at four given times, and once alone, and compares its
 * "time" and "dt" out-ports with the expected values.
 */
#include <VistaDataFlowNet/VdfnGraph.h>
#include <VistaDataFlowNet/VdfnTimerNode.h>

#include <gtest/gtest.h>

namespace {
// Gives null if the port is missing or holds another type; the callers dereference the result
// unchecked.
TVdfnPort<float>* FloatOut(IVdfnNode* pNode, const char* pcName) {
    return dynamic_cast<TVdfnPort<float>*>(pNode->GetOutPort(pcName));
}
} // namespace

TEST(VdfnTimerNodeTest, GivesTheRunTimeAndTheTimeSinceThePreviousRun) {
    // The graph takes ownership below, so this pointer is good for as long as oGraph lives.
    auto* pTimer = new VdfnTimerNode;
    std::vector<VdfnGraph::Node> vecNodes;
    vecNodes.push_back({std::unique_ptr<IVdfnNode>(pTimer), "Timer"});
    VdfnGraph oGraph("timer.xml", std::move(vecNodes), {});
    EXPECT_EQ(pTimer->GetOutPortNames(), (std::vector<std::string>{"time", "dt"}));
    EXPECT_TRUE(pTimer->GetEvaluationFlag());

    // Run three gives 1.0 - 0.25 = 0.75, and run four repeats the time, hence 0. These values are
    // exact in binary, so EXPECT_EQ can compare them.
    const struct {
        double dTime;
        float fTime;
        float fDt;
    } aRuns[] = {{0.0, 0.0f, 0.0f}, {0.25, 0.25f, 0.25f}, {1.0, 1.0f, 0.75f}, {1.0, 1.0f, 0.0f}};
    unsigned int nRun = 0;
    for (const auto& oRun : aRuns) {
        ++nRun;
        oGraph.EvaluateGraph(oRun.dTime);
        SCOPED_TRACE(nRun);
        EXPECT_EQ(FloatOut(pTimer, "time")->GetValue(), oRun.fTime);
        EXPECT_EQ(FloatOut(pTimer, "dt")->GetValue(), oRun.fDt);
        // Written in every run, unchanged values included.
        EXPECT_EQ(FloatOut(pTimer, "time")->GetUpdateCounter(), nRun);
        EXPECT_EQ(FloatOut(pTimer, "dt")->GetUpdateCounter(), nRun);
        EXPECT_EQ(FloatOut(pTimer, "dt")->GetUpdateTimeStamp(), oRun.dTime);
    }
}

TEST(VdfnTimerNodeTest, TheFirstRunGivesNoDifferenceWhateverItsTime) {
    VdfnTimerNode oTimer;
    // Stands in for the graph, which is not used here: a start from zero would give a dt of 12.5.
    oTimer.SetUpdateTimeStamp(12.5);
    oTimer.EvalNode();
    EXPECT_EQ(FloatOut(&oTimer, "time")->GetValue(), 12.5f);
    EXPECT_EQ(FloatOut(&oTimer, "dt")->GetValue(), 0.0f);
}
