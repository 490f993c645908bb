/*
 * Tests a node that joins float inputs x, y, z and an optional w into one vector. The fixture owns
 * the node and a source port per component; tests bind them, prepare the node, and then evaluate
 * it. They cover which inputs are required, the value used for a missing w, and that the out-port
 * is written only after a change.
 */
#include <VistaBase/VistaVector3D.h>
#include <VistaDataFlowNet/VdfnCompose3DVectorNode.h>
#include <VistaDataFlowNet/VdfnPortTypeCompare.h>

#include <gtest/gtest.h>

namespace {
class VdfnCompose3DVectorNodeTest : public testing::Test {
protected:
    // Leaves w unbound. A failed assertion returns from this helper only, so the calling test
    // carries on.
    void BindXyz() {
        ASSERT_TRUE(m_oNode.SetInPort("x", &m_oX));
        ASSERT_TRUE(m_oNode.SetInPort("y", &m_oY));
        ASSERT_TRUE(m_oNode.SetInPort("z", &m_oZ));
    }
    TVdfnPort<VistaVector3D>* Out() {
        return dynamic_cast<TVdfnPort<VistaVector3D>*>(m_oNode.GetOutPort("out"));
    }

    VdfnCompose3DVectorNode m_oNode;
    // The values differ from each other, so swapped components would show.
    TVdfnPort<float> m_oX{1.0f};
    TVdfnPort<float> m_oY{2.0f};
    TVdfnPort<float> m_oZ{3.0f};
    // Differs from 1, the component used while w is unconnected, so that connecting it is visible
    // in the result.
    TVdfnPort<float> m_oW{0.5f};
};
} // namespace

TEST_F(VdfnCompose3DVectorNodeTest, HasItsPorts) {
    EXPECT_EQ(m_oNode.GetInPortNames(), (std::vector<std::string>{"x", "y", "z", "w"}));
    EXPECT_EQ(m_oNode.GetOutPortNames(), std::vector<std::string>{"out"});
    ASSERT_NE(Out(), nullptr);
    EXPECT_EQ(m_oNode.GetInPortPrototype("w")->GetValueType(), typeid(float));
}

TEST_F(VdfnCompose3DVectorNodeTest, IsValidOnceXYAndZAreConnected) {
    EXPECT_FALSE(m_oNode.PrepareEvaluationRun());
    ASSERT_TRUE(m_oNode.SetInPort("x", &m_oX));
    ASSERT_TRUE(m_oNode.SetInPort("y", &m_oY));
    // Three ports are bound now, but w does not stand in for the missing z.
    ASSERT_TRUE(m_oNode.SetInPort("w", &m_oW));
    EXPECT_FALSE(m_oNode.PrepareEvaluationRun());
    ASSERT_TRUE(m_oNode.SetInPort("z", &m_oZ));
    EXPECT_TRUE(m_oNode.PrepareEvaluationRun());
    // Removing a required input makes a valid node invalid again, and its evaluation fails too.
    ASSERT_TRUE(m_oNode.RemInPort("y"));
    EXPECT_FALSE(m_oNode.PrepareEvaluationRun());
    EXPECT_FALSE(m_oNode.EvalNode());
}

TEST_F(VdfnCompose3DVectorNodeTest, WIsOneWhileUnconnected) {
    BindXyz();
    ASSERT_TRUE(m_oNode.PrepareEvaluationRun());
    m_oNode.SetUpdateTimeStamp(0.5);
    EXPECT_TRUE(m_oNode.EvalNode());
    EXPECT_EQ(Out()->GetValue(), VistaVector3D(1, 2, 3, 1));
    EXPECT_EQ(Out()->GetUpdateTimeStamp(), 0.5);
    EXPECT_EQ(Out()->GetUpdateCounter(), 1u);

    // Binding w after an evaluation calls for a new preparation; the next evaluation then writes
    // although x, y and z are unchanged.
    ASSERT_TRUE(m_oNode.SetInPort("w", &m_oW));
    ASSERT_TRUE(m_oNode.PrepareEvaluationRun());
    EXPECT_TRUE(m_oNode.EvalNode());
    EXPECT_EQ(Out()->GetValue(), VistaVector3D(1, 2, 3, 0.5f));
}

TEST_F(VdfnCompose3DVectorNodeTest, WritesOnlyWhenAnInputChanged) {
    BindXyz();
    ASSERT_TRUE(m_oNode.PrepareEvaluationRun());
    m_oNode.EvalNode();
    // Nothing changed since the first evaluation, so the counter stays at 1.
    m_oNode.EvalNode();
    EXPECT_EQ(Out()->GetUpdateCounter(), 1u);

    // A new value on one source is enough for a second write, which takes over the node's new
    // stamp.
    m_oY.SetValue(-4.0f, 1.0);
    m_oNode.SetUpdateTimeStamp(1.0);
    m_oNode.EvalNode();
    EXPECT_EQ(Out()->GetValue(), VistaVector3D(1, -4, 3, 1));
    EXPECT_EQ(Out()->GetUpdateCounter(), 2u);
    EXPECT_EQ(Out()->GetUpdateTimeStamp(), 1.0);
    m_oNode.EvalNode();
    EXPECT_EQ(Out()->GetUpdateCounter(), 2u);
}
