/*
 * Checks that SetPositionActionObject passes positions straight through to its transform node and
 * keeps no copy of its own. A recording node stands between the object and the real
 * VistaTransformNode: writes are checked against its list, reads against its counter. Comparisons
 * go through SameVector() where the sign of a zero or a NaN matters, and through == elsewhere. The
 * last test uses a plain node made by a VistaSG instead.
 */
#include "app/SameFloats.h"
#include "common/TestCases.h"

#include <SetPositionActionObject.h>

#include <VistaBase/VistaVector3D.h>
#include <VistaKernel/VistaSG.h>
#include <VistaKernel/VistaTransformNode.h>

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <vector>

namespace {
const float SfNaN = std::numeric_limits<float>::quiet_NaN();

// A real transform node that also records every translation handed to it, and can play a node
// whose getter reports nothing.
class RecordingTransformNode : public VistaTransformNode {
public:
    // Records the vector before the base class handles it, so the list shows all four components
    // just as the object passed them.
    bool SetTranslation(const VistaVector3D& v3Translation) override {
        m_vecSet.push_back(v3Translation);
        return VistaTransformNode::SetTranslation(v3Translation);
    }
    bool GetTranslation(VistaVector3D& v3Translation) const override {
        // Counted before the branch, so a silent read counts too.
        ++m_nGets;
        return m_bSilentGetter ? false : VistaTransformNode::GetTranslation(v3Translation);
    }

    std::vector<VistaVector3D> m_vecSet;
    mutable int m_nGets = 0;
    // When true, GetTranslation() returns false and leaves its argument untouched, so the caller
    // is left with whatever it had put there.
    bool m_bSilentGetter = false;
};

struct PositionCase : NamedCase {
    VistaVector3D v3Position;
};

class SetPositionActionObjectTest : public testing::TestWithParam<PositionCase> {
protected:
    RecordingTransformNode m_oNode;
    // Declared after m_oNode because it takes the node's address: members are built in this order
    // and destroyed in reverse.
    SetPositionActionObject m_oObject{&m_oNode};
};
} // namespace

TEST_P(SetPositionActionObjectTest, HandsTheExactVectorToTheNodeAndReadsTheNodeBack) {
    const VistaVector3D v3Position = GetParam().v3Position;
    EXPECT_TRUE(m_oObject.SetPosition(v3Position));
    // ASSERT, because the next line reads element 0.
    ASSERT_EQ(m_oNode.m_vecSet.size(), 1u);
    EXPECT_TRUE(SameVector(m_oNode.m_vecSet[0], v3Position));
    // The translation comes from the node; the fourth component is the getter's own 1.
    EXPECT_TRUE(SameVector(m_oObject.GetPosition(),
                           VistaVector3D(v3Position[0], v3Position[1], v3Position[2], 1.0f)));
    // One get for a write and a read together: had SetPosition() looked at the old value first,
    // this would be 2.
    EXPECT_EQ(m_oNode.m_nGets, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Vectors, SetPositionActionObjectTest,
    testing::Values(PositionCase{"Ordinary", VistaVector3D(0.25f, -0.5f, 2.0f, 1.0f)},
                    PositionCase{"FourthComponentZero", VistaVector3D(1, 2, 3, 0)},
                    PositionCase{"SignedZeros", VistaVector3D(-0.0f, 0.0f, -0.0f, 7.0f)},
                    PositionCase{"NaNs", VistaVector3D(SfNaN, 1, SfNaN, SfNaN)},
                    PositionCase{"ExtremeMagnitudes", VistaVector3D(1e30f, -1e-30f, 0.1f, 1.0f)}),
    CaseName());

TEST(SetPositionActionObjectSetTest, EqualWritesAllReachTheNode) {
    RecordingTransformNode oNode;
    SetPositionActionObject oObject(&oNode);
    const VistaVector3D v3Position(0.1f, 0.2f, 0.3f);
    EXPECT_TRUE(oObject.SetPosition(v3Position));
    EXPECT_TRUE(oObject.SetPosition(v3Position));
    // Also the translation the node has from the start.
    EXPECT_TRUE(oObject.SetPosition(VistaVector3D(0, 0, 0, 1)));
    // A setter that skipped unchanged values would drop the second write and leave 2.
    EXPECT_EQ(oNode.m_vecSet.size(), 3u);
}

TEST(SetPositionActionObjectGetTest, EveryReadAsksTheNode) {
    RecordingTransformNode oNode;
    SetPositionActionObject oObject(&oNode);
    oObject.SetPosition(VistaVector3D(1, 2, 3));
    // Moved behind the object's back: the read shows it.
    oNode.VistaTransformNode::SetTranslation(VistaVector3D(4, 5, 6));
    EXPECT_EQ(oObject.GetPosition(), VistaVector3D(4, 5, 6, 1));
    EXPECT_EQ(oObject.GetPosition(), VistaVector3D(4, 5, 6, 1));
    EXPECT_EQ(oNode.m_nGets, 2);

    oNode.m_bSilentGetter = true;
    EXPECT_TRUE(SameVector(oObject.GetPosition(), VistaVector3D(0, 0, 0, 1)));
}

TEST(SetPositionActionObjectGetTest, MovesTheSceneGraphNode) {
    // The node as start-up makes it, under the scene root.
    VistaSG oSG;
    VistaTransformNode* pTransform = oSG.NewTransformNode(oSG.GetRoot());
    SetPositionActionObject oObject(pTransform);
    EXPECT_EQ(oObject.GetPosition(), VistaVector3D(0, 0, 0, 1));
    EXPECT_TRUE(oObject.SetPosition(VistaVector3D(0.5f, -0.25f, 1.0f, 3.0f)));
    // The nines show what the getter writes: three components change, while the fourth stays 9 and
    // does not become the 3 passed to SetPosition().
    VistaVector3D v3Node(9, 9, 9, 9);
    pTransform->GetTranslation(v3Node);
    EXPECT_EQ(v3Node, VistaVector3D(0.5f, -0.25f, 1.0f, 9.0f));
    EXPECT_EQ(oObject.GetPosition(), VistaVector3D(0.5f, -0.25f, 1.0f, 1.0f));
}
