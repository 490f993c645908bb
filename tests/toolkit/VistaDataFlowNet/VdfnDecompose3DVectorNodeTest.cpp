/*
 * Tests a node that splits a vector into the float out-ports x, y, z and w. A source port feeds
 * "in"; after preparation, each evaluation is judged by the values, counters and stamps of the
 * out-ports.
 */
#include <VistaBase/VistaVector3D.h>
#include <VistaDataFlowNet/VdfnDecompose3DVectorNode.h>

#include <gtest/gtest.h>

namespace {
// In component order: the test below pairs index n with the value n + 1.
const char* const SapcComponents[] = {"x", "y", "z", "w"};

TVdfnPort<float>* Out(IVdfnNode& rNode, const char* pcName) {
    return dynamic_cast<TVdfnPort<float>*>(rNode.GetOutPort(pcName));
}
} // namespace

TEST(VdfnDecompose3DVectorNodeTest, HasItsPortsAndNeedsItsInput) {
    VdfnDecompose3DVectorNode oNode;
    EXPECT_EQ(oNode.GetInPortNames(), std::vector<std::string>{"in"});
    EXPECT_EQ(oNode.GetOutPortNames(), (std::vector<std::string>{"x", "y", "z", "w"}));
    EXPECT_FALSE(oNode.PrepareEvaluationRun());
    EXPECT_FALSE(oNode.EvalNode());
    // A float source must be refused, as the in-port takes vectors.
    TVdfnPort<float> oWrongType;
    EXPECT_FALSE(oNode.SetInPort("in", &oWrongType));
}

TEST(VdfnDecompose3DVectorNodeTest, WritesTheFourComponentsWhenTheInputChanged) {
    VdfnDecompose3DVectorNode oNode;
    TVdfnPort<VistaVector3D> oIn(VistaVector3D(1, 2, 3, 4));
    ASSERT_TRUE(oNode.SetInPort("in", &oIn));
    ASSERT_TRUE(oNode.PrepareEvaluationRun());
    oNode.SetUpdateTimeStamp(0.5);
    EXPECT_TRUE(oNode.EvalNode());
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(Out(oNode, SapcComponents[n])->GetValue(), static_cast<float>(n + 1));
        EXPECT_EQ(Out(oNode, SapcComponents[n])->GetUpdateCounter(), 1u);
        EXPECT_EQ(Out(oNode, SapcComponents[n])->GetUpdateTimeStamp(), 0.5);
    }

    // The input is unchanged, so the evaluation succeeds without another write.
    EXPECT_TRUE(oNode.EvalNode());
    EXPECT_EQ(Out(oNode, "x")->GetUpdateCounter(), 1u);

    // Built from three numbers, the vector has w = 1, so w goes from 4 to 1 and every out-port is
    // written a second time.
    oIn.SetValue(VistaVector3D(-1, 0, 0), 1.0);
    EXPECT_TRUE(oNode.EvalNode());
    EXPECT_EQ(Out(oNode, "x")->GetValue(), -1.0f);
    EXPECT_EQ(Out(oNode, "w")->GetValue(), 1.0f);
    for (const char* pcName : SapcComponents)
        EXPECT_EQ(Out(oNode, pcName)->GetUpdateCounter(), 2u) << pcName;
}
