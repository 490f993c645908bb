/*
 * Checks that a constant node, which has no in-ports, writes its value on the first evaluation and
 * not again.
 */
#include <VistaDataFlowNet/VdfnConstantNode.h>

#include <gtest/gtest.h>

TEST(VdfnConstantNodeTest, WritesItsValueOnceOnItsFirstEvaluation) {
    VdfnConstantNode oNode(2.5f);
    auto* pOut = dynamic_cast<TVdfnPort<float>*>(oNode.GetOutPort("out"));
    ASSERT_NE(pOut, nullptr);
    EXPECT_EQ(oNode.GetOutPortNames(), std::vector<std::string>{"out"});
    EXPECT_TRUE(oNode.GetInPortNames().empty());
    EXPECT_FALSE(oNode.GetEvaluationFlag());
    EXPECT_EQ(pOut->GetUpdateCounter(), 0u);

    oNode.SetUpdateTimeStamp(0.5);
    EXPECT_TRUE(oNode.EvalNode());
    EXPECT_EQ(pOut->GetValue(), 2.5f);
    EXPECT_EQ(pOut->GetUpdateTimeStamp(), 0.5);
    EXPECT_EQ(pOut->GetUpdateCounter(), 1u);

    // The second evaluation succeeds but writes nothing, so the port keeps counter 1 and stamp 0.5
    // despite the later time.
    oNode.SetUpdateTimeStamp(1.0);
    EXPECT_TRUE(oNode.EvalNode());
    EXPECT_EQ(pOut->GetUpdateCounter(), 1u);
    EXPECT_EQ(pOut->GetUpdateTimeStamp(), 0.5);
}
