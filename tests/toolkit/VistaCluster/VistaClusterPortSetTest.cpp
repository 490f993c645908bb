/*
 * Checks how VistaClusterPortSet carries out-port values between ranks and finds ranks whose
 * values differ. The helper nodes do no work of their own: tests write their ports directly, and
 * Rank and OneNodeRank wrap them in a graph, a description and a port set. AppendMasterValues on
 * one set and ReadMasterValues on another move the values of master-only nodes. TakeImage then
 * records the values of a set and returns their digest, and Compare sets the recorded image
 * against another rank's to name the differences, so images must be taken before comparing.
 */
#include <VistaCluster/VistaClusterPortSet.h>

#include <VistaBase/VistaVector3D.h>
#include <VistaDataFlowNet/VdfnGraph.h>
#include <VistaDataFlowNet/VdfnGraphDescription.h>
#include <VistaDataFlowNet/VdfnNode.h>
#include <VistaDataFlowNet/VdfnPort.h>
#include <VistaDataFlowNet/VdfnValueTypeTable.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace {
// Out-ports "value" (float) and "label" (string); master-only when asked.
class ValueNode : public IVdfnNode {
public:
    // The raw pointers are kept so that tests can reach the ports with their types; the node
    // itself never deletes them.
    explicit ValueNode(bool bMasterSim)
        : m_bMasterSim(bMasterSim), m_pValue(new TVdfnPort<float>),
          m_pLabel(new TVdfnPort<std::string>) {
        RegisterOutPort("value", m_pValue);
        RegisterOutPort("label", m_pLabel);
    }
    // Decides whether the node's values are sent. The image covers the node's ports either way.
    bool GetIsMasterSim() const override { return m_bMasterSim; }
    bool DoEvalNode() override { return true; }

    bool m_bMasterSim;
    TVdfnPort<float>* m_pValue;
    TVdfnPort<std::string>* m_pLabel;
};

// A port type that no table entry knows.
struct Opaque {
    int n;
};

class OpaqueNode : public IVdfnNode {
public:
    // The port is registered like any other; the refusal comes only when a port set is built over
    // the graph.
    OpaqueNode() { RegisterOutPort("blob", new TVdfnPort<Opaque>); }
    bool DoEvalNode() override { return true; }
};

// A master-only node with one float out-port "out".
class FloatMasterNode : public IVdfnNode {
public:
    FloatMasterNode() : m_pOut(new TVdfnPort<float>) { RegisterOutPort("out", m_pOut); }
    bool GetIsMasterSim() const override { return true; }
    bool DoEvalNode() override { return true; }

    TVdfnPort<float>* m_pOut;
};

// A colour of three bytes: a size that the port set copies without a loop of its own.
struct Rgb {
    unsigned char a[3];
    // Three chars leave no padding, so comparing the raw bytes compares exactly the three
    // components.
    bool operator==(const Rgb& o) const { return std::memcmp(a, o.a, sizeof a) == 0; }
};

// A master-only node whose out-ports hold values of every size kept in place, in runs of equal
// sizes.
class MixedSizesNode : public IVdfnNode {
public:
    // The order of registration sets the order in the message. It gives sizes 4, 4, 8, 3, 4, 16,
    // 4: a run of two floats, then sizes that change at each step, with a last float cut off from
    // the others.
    MixedSizesNode()
        : m_pRed(new TVdfnPort<float>), m_pGreen(new TVdfnPort<float>),
          m_pTime(new TVdfnPort<double>), m_pColour(new TVdfnPort<Rgb>),
          m_pCount(new TVdfnPort<int>), m_pPosition(new TVdfnPort<VistaVector3D>),
          m_pAlpha(new TVdfnPort<float>) {
        RegisterOutPort("red", m_pRed);
        RegisterOutPort("green", m_pGreen);
        RegisterOutPort("time", m_pTime);
        RegisterOutPort("colour", m_pColour);
        RegisterOutPort("count", m_pCount);
        RegisterOutPort("position", m_pPosition);
        RegisterOutPort("alpha", m_pAlpha);
    }
    bool GetIsMasterSim() const override { return true; }
    bool DoEvalNode() override { return true; }

    TVdfnPort<float>* m_pRed;
    TVdfnPort<float>* m_pGreen;
    TVdfnPort<double>* m_pTime;
    TVdfnPort<Rgb>* m_pColour;
    TVdfnPort<int>* m_pCount;
    TVdfnPort<VistaVector3D>* m_pPosition;
    TVdfnPort<float>* m_pAlpha;
};

// A master-only node whose values kept in place ("a", "b") surround values that go through their
// types ("pressed", "name").
class ThroughTypesNode : public IVdfnNode {
public:
    // The message test with bad bytes computes its offsets from this order: a, pressed, name, b. A
    // port added or moved here changes them.
    ThroughTypesNode()
        : m_pA(new TVdfnPort<float>), m_pPressed(new TVdfnPort<bool>),
          m_pName(new TVdfnPort<std::string>), m_pB(new TVdfnPort<float>) {
        RegisterOutPort("a", m_pA);
        RegisterOutPort("pressed", m_pPressed);
        RegisterOutPort("name", m_pName);
        RegisterOutPort("b", m_pB);
    }
    bool GetIsMasterSim() const override { return true; }
    bool DoEvalNode() override { return true; }

    TVdfnPort<float>* m_pA;
    TVdfnPort<bool>* m_pPressed;
    TVdfnPort<std::string>* m_pName;
    TVdfnPort<float>* m_pB;
};

// The two lists run in parallel: each graph is matched by the description at the same index. The
// set is handed pointers, so callers keep both objects alive beside it.
std::unique_ptr<VistaClusterPortSet> PortsOf(const VdfnGraph& rGraph,
                                             const VdfnGraphDescription& rDescription) {
    return std::make_unique<VistaClusterPortSet>(
        std::vector<const VdfnGraph*>{&rGraph},
        std::vector<const VdfnGraphDescription*>{&rDescription});
}

// One rank's graph of a single node of type TNode, and its port set.
template <class TNode> struct OneNodeRank {
    // Builds in a fixed order: node, description, graph, port set, since each later step needs the
    // earlier ones.
    OneNodeRank(const char* pcFile, const char* pcName, const char* pcType, int nLine)
        : pNode(new TNode) {
        oDescription.strFile = pcFile;
        oDescription.vecNodes = {{pcName, pcType, nLine, false, {}}};
        pNode->SetNameForNameable(pcName);
        std::vector<VdfnGraph::Node> vecNodes;
        // From here the graph's list owns the node. pNode stays as a borrowed pointer that is
        // valid as long as pGraph lives.
        vecNodes.push_back({std::unique_ptr<IVdfnNode>(pNode), pcType});
        pGraph = std::make_unique<VdfnGraph>(pcFile, std::move(vecNodes),
                                             std::vector<VdfnGraph::Edge>());
        pPorts = PortsOf(*pGraph, oDescription);
    }
    VdfnGraphDescription oDescription;
    TNode* pNode;
    std::unique_ptr<VdfnGraph> pGraph;
    // Declared last and so destroyed first, before the graph and the description it was given
    // pointers to.
    std::unique_ptr<VistaClusterPortSet> pPorts;
};

// One rank's graph "scene.xml": "dice" (master-only) and "mixer", as two ranks would build it.
struct Rank {
    // Two ranks built this way have equal layouts, which lets one read the other's message. There
    // are no edges, so no value moves from node to node.
    Rank() {
        oDescription.strFile = "scene.xml";
        oDescription.vecNodes = {{"dice", "Random", 3, false, {}}, {"mixer", "Mix", 7, false, {}}};
        pDice = new ValueNode(true);
        pDice->SetNameForNameable("dice");
        // The same node type with the flag off: its ports count for the image but not for the
        // message.
        pMixer = new ValueNode(false);
        pMixer->SetNameForNameable("mixer");
        std::vector<VdfnGraph::Node> vecNodes;
        vecNodes.push_back({std::unique_ptr<IVdfnNode>(pDice), "Random"});
        vecNodes.push_back({std::unique_ptr<IVdfnNode>(pMixer), "Mix"});
        pGraph = std::make_unique<VdfnGraph>("scene.xml", std::move(vecNodes),
                                             std::vector<VdfnGraph::Edge>());
        pPorts = PortsOf(*pGraph, oDescription);
    }

    VdfnGraphDescription oDescription;
    ValueNode* pDice;
    ValueNode* pMixer;
    std::unique_ptr<VdfnGraph> pGraph;
    std::unique_ptr<VistaClusterPortSet> pPorts;
};
} // namespace

TEST(VistaClusterPortSetTest, MasterValuesReachAnotherRanksPortsWithCounterAndStamp) {
    Rank oMaster;
    Rank oOther;
    // The two ports of "dice"; those of "mixer" are left out.
    EXPECT_EQ(oMaster.pPorts->GetNumMasterPorts(), 2u);
    oMaster.pDice->m_pValue->SetValue(0.75f, 1.0);
    // A second write raises the sender's counter to 2. The other rank must take over that 2
    // although it receives a single value.
    oMaster.pDice->m_pValue->SetValue(0.5f, 2.0);
    oMaster.pDice->m_pLabel->SetValue("six", 2.0);
    // Not master-only: never sent.
    oMaster.pMixer->m_pValue->SetValue(9.0f, 2.0);

    std::vector<unsigned char> vecBytes;
    oMaster.pPorts->AppendMasterValues(vecBytes);
    const unsigned char* p = vecBytes.data();
    // The reader moves p forward past what it has read, so p at the end of the bytes proves that
    // nothing was left over.
    ASSERT_TRUE(oOther.pPorts->ReadMasterValues(p, vecBytes.data() + vecBytes.size(), 2.5));
    EXPECT_EQ(p, vecBytes.data() + vecBytes.size());
    EXPECT_EQ(oOther.pDice->m_pValue->GetValue(), 0.5f);
    EXPECT_EQ(oOther.pDice->m_pValue->GetUpdateCounter(), 2u);
    // The stamp is the time given to ReadMasterValues, not the sender's 2.0.
    EXPECT_EQ(oOther.pDice->m_pValue->GetUpdateTimeStamp(), 2.5);
    EXPECT_EQ(oOther.pDice->m_pLabel->GetValue(), "six");
    EXPECT_EQ(oOther.pDice->m_pLabel->GetUpdateCounter(), 1u);
    EXPECT_EQ(oOther.pMixer->m_pValue->GetValue(), 0.0f);

    vecBytes.pop_back();
    p = vecBytes.data();
    EXPECT_FALSE(oOther.pPorts->ReadMasterValues(p, vecBytes.data() + vecBytes.size(), 3.0));
}

// Ports that keep their values in place (floats here) travel the same way.
TEST(VistaClusterPortSetTest, ValuesKeptInPlaceTravelAndDigestAlike) {
    // Builds three nodes named f0 to f2 and hands out their ports in the same order. The pointers
    // are borrowed from the returned graph.
    const auto fnMake = [](std::vector<TVdfnPort<float>*>& rvecPorts) {
        std::vector<VdfnGraph::Node> vecNodes;
        for (int n = 0; n < 3; ++n) {
            auto* pNode = new FloatMasterNode;
            pNode->SetNameForNameable("f" + std::to_string(n));
            rvecPorts.push_back(pNode->m_pOut);
            vecNodes.push_back({std::unique_ptr<IVdfnNode>(pNode), "Float"});
        }
        return std::make_unique<VdfnGraph>("f.xml", std::move(vecNodes),
                                           std::vector<VdfnGraph::Edge>());
    };
    VdfnGraphDescription oDescription;
    oDescription.strFile = "f.xml";
    std::vector<TVdfnPort<float>*> vecMaster;
    std::vector<TVdfnPort<float>*> vecOther;
    const std::unique_ptr<VdfnGraph> pMaster = fnMake(vecMaster);
    const std::unique_ptr<VdfnGraph> pOther = fnMake(vecOther);
    VistaClusterPortSet oMasterPorts({pMaster.get()}, {&oDescription});
    VistaClusterPortSet oOtherPorts({pOther.get()}, {&oDescription});
    for (int n = 0; n < 3; ++n)
        vecMaster[n]->SetValue(0.5f * n, 1.0);
    std::vector<unsigned char> vecBytes;
    oMasterPorts.AppendMasterValues(vecBytes);
    // Each port takes a four-byte counter and a four-byte float, 24 bytes in all.
    EXPECT_EQ(vecBytes.size(), 3u * (4 + 4));
    const unsigned char* p = vecBytes.data();
    ASSERT_TRUE(oOtherPorts.ReadMasterValues(p, vecBytes.data() + vecBytes.size(), 2.0));
    for (int n = 0; n < 3; ++n) {
        EXPECT_EQ(vecOther[n]->GetValue(), 0.5f * n);
        EXPECT_EQ(vecOther[n]->GetUpdateCounter(), 1u);
        EXPECT_EQ(vecOther[n]->GetUpdateTimeStamp(), 2.0);
    }
    EXPECT_EQ(oMasterPorts.TakeImage(), oOtherPorts.TakeImage());
    vecOther[2]->SetValue(7.0f);
    // Taking the images here also records them; the Compare below works on these and would miss
    // the 7 without a new image of the other set.
    EXPECT_NE(oMasterPorts.TakeImage(), oOtherPorts.TakeImage());
    std::vector<VistaClusterPortSet::Difference> vecDifferences;
    ASSERT_TRUE(oMasterPorts.Compare(oOtherPorts.GetImage(), vecDifferences));
    ASSERT_EQ(vecDifferences.size(), 1u);
    EXPECT_EQ(vecDifferences[0].strNode, "'f2' (Float, f.xml:0)");
    EXPECT_EQ(vecDifferences[0].strOtherValue, "7");

    vecBytes.pop_back();
    p = vecBytes.data();
    EXPECT_FALSE(oOtherPorts.ReadMasterValues(p, vecBytes.data() + vecBytes.size(), 3.0));
}

// Every size, alone or in a run of its own size, lands in its own port, and a difference in any
// of them is found.
TEST(VistaClusterPortSetTest, ValuesOfEverySizeTravelAndDigestAlike) {
    // Must come before the port sets are built, because a type unknown to the table makes their
    // constructor throw. The function also supplies the text "1,2,3" that a difference shows.
    VdfnValueTypeTable::GetSingleton()->RegisterType<Rgb>("Rgb", [](const Rgb& oColour) {
        return std::to_string(oColour.a[0]) + "," + std::to_string(oColour.a[1]) + "," +
               std::to_string(oColour.a[2]);
    });
    const OneNodeRank<MixedSizesNode> oMaster("mixed.xml", "mixed", "Mixed", 2);
    const OneNodeRank<MixedSizesNode> oOther("mixed.xml", "mixed", "Mixed", 2);
    MixedSizesNode& rNode = *oMaster.pNode;
    rNode.m_pRed->SetValue(0.25f, 1.0);
    rNode.m_pGreen->SetValue(0.5f, 1.0);
    // Written twice so that green's counter differs from red's. Mixing up the two neighbours of
    // equal size would then show in the counter as well as in the value.
    rNode.m_pGreen->SetValue(0.75f, 1.0);
    rNode.m_pTime->SetValue(1.0 / 3.0, 1.0);
    rNode.m_pColour->SetValue({{1, 2, 3}}, 1.0);
    rNode.m_pCount->SetValue(-7, 1.0);
    rNode.m_pPosition->SetValue(VistaVector3D(1.0f, 2.0f, 3.0f, 0.5f), 1.0);
    rNode.m_pAlpha->SetValue(0.125f, 1.0);

    std::vector<unsigned char> vecBytes;
    oMaster.pPorts->AppendMasterValues(vecBytes);
    // Seven counters make 28 bytes and the values 43, in the order of registration, so 71 bytes
    // without any padding.
    EXPECT_EQ(vecBytes.size(), 7u * 4 + 4 + 4 + 8 + 3 + 4 + 16 + 4);
    const unsigned char* p = vecBytes.data();
    ASSERT_TRUE(oOther.pPorts->ReadMasterValues(p, vecBytes.data() + vecBytes.size(), 2.0));
    EXPECT_EQ(p, vecBytes.data() + vecBytes.size());
    const MixedSizesNode& rOther = *oOther.pNode;
    EXPECT_EQ(rOther.m_pRed->GetValue(), 0.25f);
    EXPECT_EQ(rOther.m_pGreen->GetValue(), 0.75f);
    EXPECT_EQ(rOther.m_pGreen->GetUpdateCounter(), 2u);
    EXPECT_EQ(rOther.m_pTime->GetValue(), 1.0 / 3.0);
    EXPECT_EQ(rOther.m_pColour->GetValue().a[2], 3);
    EXPECT_EQ(rOther.m_pCount->GetValue(), -7);
    EXPECT_EQ(rOther.m_pPosition->GetValue(), VistaVector3D(1.0f, 2.0f, 3.0f, 0.5f));
    EXPECT_EQ(rOther.m_pAlpha->GetValue(), 0.125f);
    EXPECT_EQ(rOther.m_pAlpha->GetUpdateCounter(), 1u);
    EXPECT_EQ(rOther.m_pAlpha->GetUpdateTimeStamp(), 2.0);
    EXPECT_EQ(oMaster.pPorts->TakeImage(), oOther.pPorts->TakeImage());

    // Only the last of the three bytes changes, so a digest or comparison that stopped short of
    // the full size would miss it.
    oOther.pNode->m_pColour->SetValue({{1, 2, 4}});
    EXPECT_NE(oMaster.pPorts->TakeImage(), oOther.pPorts->TakeImage());
    std::vector<VistaClusterPortSet::Difference> vecDifferences;
    ASSERT_TRUE(oMaster.pPorts->Compare(oOther.pPorts->GetImage(), vecDifferences));
    ASSERT_EQ(vecDifferences.size(), 1u);
    EXPECT_EQ(vecDifferences[0].strPort, "colour");
    EXPECT_EQ(vecDifferences[0].strValue, "1,2,3");
    EXPECT_EQ(vecDifferences[0].strOtherValue, "1,2,4");
}

// Values that go through their types sit between values kept in place, in the frame and in the
// image; a string's length moves every value after it.
TEST(VistaClusterPortSetTest, ValuesThroughTheirTypesAndInPlaceTravelAndDigestAlike) {
    const OneNodeRank<ThroughTypesNode> oMaster("input.xml", "wand", "Wand", 5);
    const OneNodeRank<ThroughTypesNode> oOther("input.xml", "wand", "Wand", 5);
    std::vector<unsigned char> vecBytes;
    // The names have 7, 30 and 0 characters, so the place of "b" moves both ways between rounds
    // and the reader cannot rely on an offset from the round before.
    for (const char* pcName : {"trigger", "a much longer name than before", ""}) {
        ThroughTypesNode& rNode = *oMaster.pNode;
        // Over the three rounds "a" goes 0.5, 1, 1.5 and "b" goes -0.25, -0.5, -0.75; "pressed"
        // flips each time. No round can pass on values left from the last one.
        rNode.m_pA->SetValue(rNode.m_pA->GetValue() + 0.5f, 1.0);
        rNode.m_pPressed->SetValue(!rNode.m_pPressed->GetValue(), 1.0);
        rNode.m_pName->SetValue(pcName, 1.0);
        rNode.m_pB->SetValue(rNode.m_pB->GetValue() - 0.25f, 1.0);
        // Empties the buffer so that it holds this round's message alone, and p can be checked
        // against its end.
        vecBytes.clear();
        oMaster.pPorts->AppendMasterValues(vecBytes);
        const unsigned char* p = vecBytes.data();
        ASSERT_TRUE(oOther.pPorts->ReadMasterValues(p, vecBytes.data() + vecBytes.size(), 2.0))
            << pcName;
        EXPECT_EQ(p, vecBytes.data() + vecBytes.size());
        const ThroughTypesNode& rOther = *oOther.pNode;
        EXPECT_EQ(rOther.m_pA->GetValue(), rNode.m_pA->GetValue());
        EXPECT_EQ(rOther.m_pPressed->GetValue(), rNode.m_pPressed->GetValue());
        EXPECT_EQ(rOther.m_pName->GetValue(), pcName);
        EXPECT_EQ(rOther.m_pB->GetValue(), rNode.m_pB->GetValue());
        EXPECT_EQ(rOther.m_pB->GetUpdateCounter(), rNode.m_pB->GetUpdateCounter());
        EXPECT_EQ(rOther.m_pB->GetUpdateTimeStamp(), 2.0);
        EXPECT_EQ(oMaster.pPorts->TakeImage(), oOther.pPorts->TakeImage()) << pcName;
    }

    oOther.pNode->m_pB->SetValue(4.0f);
    EXPECT_NE(oMaster.pPorts->TakeImage(), oOther.pPorts->TakeImage());
    std::vector<VistaClusterPortSet::Difference> vecDifferences;
    ASSERT_TRUE(oMaster.pPorts->Compare(oOther.pPorts->GetImage(), vecDifferences));
    ASSERT_EQ(vecDifferences.size(), 1u);
    EXPECT_EQ(vecDifferences[0].strPort, "b");
    // The value that "b" reached after three steps of -0.25.
    EXPECT_EQ(vecDifferences[0].strValue, "-0.75");
    EXPECT_EQ(vecDifferences[0].strOtherValue, "4");

    // Tries every shorter length of the last message, down to no bytes at all. Wherever the cut
    // falls, in a counter, a value or the string's length, the read must fail.
    for (std::size_t nCut = 1; nCut <= vecBytes.size(); ++nCut) {
        const unsigned char* p = vecBytes.data();
        EXPECT_FALSE(
            oOther.pPorts->ReadMasterValues(p, vecBytes.data() + vecBytes.size() - nCut, 3.0))
            << nCut << " bytes short";
    }
}

// Bit-exact: the same values give the same digest, and so does nothing else, not even a float
// that compares equal (0 and -0).
TEST(VistaClusterPortSetTest, TheDigestIsOfEveryValuesBits) {
    Rank oFirst;
    Rank oSecond;
    oFirst.pMixer->m_pLabel->SetValue("a");
    oSecond.pMixer->m_pLabel->SetValue("a");
    EXPECT_EQ(oFirst.pPorts->TakeImage(), oSecond.pPorts->TakeImage());
    // -0.0f compares equal to 0.0f but has its sign bit set, so the digests must differ.
    oSecond.pMixer->m_pValue->SetValue(-0.0f);
    EXPECT_NE(oFirst.pPorts->TakeImage(), oSecond.pPorts->TakeImage());
    // Puts the plain zero back first, so that the label alone accounts for the next difference.
    oSecond.pMixer->m_pValue->SetValue(0.0f);
    oSecond.pMixer->m_pLabel->SetValue("b");
    EXPECT_NE(oFirst.pPorts->TakeImage(), oSecond.pPorts->TakeImage());
}

TEST(VistaClusterPortSetTest, CompareNamesEachDifferingNodeAtItsFirstPortWithBothValues) {
    Rank oMaster;
    Rank oOther;
    // "dice" differs only in its second port, so "label" is named. "mixer" below differs in both
    // ports and is reported once, at "value".
    oOther.pDice->m_pLabel->SetValue("two");
    oOther.pMixer->m_pValue->SetValue(0.75f);
    oOther.pMixer->m_pLabel->SetValue("x");
    oMaster.pMixer->m_pValue->SetValue(0.25f);
    oMaster.pPorts->TakeImage();
    oOther.pPorts->TakeImage();

    std::vector<VistaClusterPortSet::Difference> vecDifferences;
    ASSERT_TRUE(oMaster.pPorts->Compare(oOther.pPorts->GetImage(), vecDifferences));
    ASSERT_EQ(vecDifferences.size(), 2u);
    EXPECT_EQ(vecDifferences[0].strNode, "'dice' (Random, scene.xml:3)");
    EXPECT_EQ(vecDifferences[0].strPort, "label");
    // Strings are shown in quotes, which keeps an empty one visible.
    EXPECT_EQ(vecDifferences[0].strValue, "\"\"");
    EXPECT_EQ(vecDifferences[0].strOtherValue, "\"two\"");
    EXPECT_EQ(vecDifferences[1].strNode, "'mixer' (Mix, scene.xml:7)");
    EXPECT_EQ(vecDifferences[1].strPort, "value");
    EXPECT_EQ(vecDifferences[1].strValue, "0.25");
    EXPECT_EQ(vecDifferences[1].strOtherValue, "0.75");

    // Values taken after the image do not count.
    oMaster.pMixer->m_pValue->SetValue(0.75f);
    ASSERT_TRUE(oMaster.pPorts->Compare(oOther.pPorts->GetImage(), vecDifferences));
    // Both ranks now hold 0.75 in "mixer", yet it is still reported, from the recorded images. The
    // count of two also shows that Compare replaces the earlier list instead of adding to it.
    EXPECT_EQ(vecDifferences.size(), 2u);

    // Works on a copy; an image one byte short must be refused, not compared as far as it goes.
    std::vector<unsigned char> vecShort = oOther.pPorts->GetImage();
    vecShort.pop_back();
    EXPECT_FALSE(oMaster.pPorts->Compare(vecShort, vecDifferences));
}

TEST(VistaClusterPortSetTest, APortOfATypeTheTableLacksIsRefusedNamingIt) {
    VdfnGraphDescription oDescription;
    oDescription.strFile = "odd.xml";
    oDescription.vecNodes = {{"odd", "Opaque", 4, false, {}}};
    auto* pNode = new OpaqueNode;
    pNode->SetNameForNameable("odd");
    std::vector<VdfnGraph::Node> vecNodes;
    vecNodes.push_back({std::unique_ptr<IVdfnNode>(pNode), "Opaque"});
    const VdfnGraph oGraph("odd.xml", std::move(vecNodes), {});
    try {
        VistaClusterPortSet oPorts({&oGraph}, {&oDescription});
        // Reached only if the constructor did not throw.
        FAIL() << "accepted";
    } catch (const std::invalid_argument& e) {
        // The text contains the type's readable name with its namespace, so moving or renaming
        // Opaque changes what is expected here.
        EXPECT_EQ(std::string(e.what()),
                  "cluster: out-port 'blob' of node 'odd' (Opaque, odd.xml:4) carries "
                  "(anonymous namespace)::Opaque, a type whose values cannot be sent between "
                  "ranks: enter it in VdfnValueTypeTable");
    }
}

// What another rank sends is read as the ports' types say, never beyond the message: a string
// length past its end, or a bool byte other than 0 and 1, makes the message unreadable.
TEST(VistaClusterPortSetTest, AHostileMessageIsUnreadableAndReadsNothingBeyondIt) {
    const OneNodeRank<ThroughTypesNode> oMaster("input.xml", "wand", "Wand", 5);
    const OneNodeRank<ThroughTypesNode> oOther("input.xml", "wand", "Wand", 5);
    oMaster.pNode->m_pName->SetValue("trigger", 1.0);
    std::vector<unsigned char> vecGood;
    oMaster.pPorts->AppendMasterValues(vecGood);
    // Counter and float of "a", counter and byte of "pressed", counter and length of "name".
    const std::size_t nBool = 4 + 4 + 4;
    // The bool sits at byte 12, after the counter and float of "a" and its own counter. One byte
    // for it and four for the counter of "name" put the eight-byte length at 17.
    const std::size_t nLength = nBool + 1 + 4;
    // 8 is one more than "trigger" has: the string would still fit, but it takes a byte from "b"
    // and leaves 7 of the 8 needed. The others would become 0 if cut to 32 bits, turn negative if
    // read as signed, or wrap around when added to a position.
    for (const std::uint64_t nBadLength :
         {std::uint64_t(8), std::uint64_t(1) << 32, std::uint64_t(1) << 63, ~std::uint64_t(0)}) {
        std::vector<unsigned char> vecBytes = vecGood;
        // Copied bytewise because offset 17 is not aligned for an eight-byte integer.
        std::memcpy(vecBytes.data() + nLength, &nBadLength, sizeof nBadLength);
        const unsigned char* p = vecBytes.data();
        EXPECT_FALSE(oOther.pPorts->ReadMasterValues(p, vecBytes.data() + vecBytes.size(), 2.0))
            << nBadLength;
        std::vector<VistaClusterPortSet::Difference> vecDifferences;
        oMaster.pPorts->TakeImage();
        // The spoilt image is a copy of the set's own, so the length is all that differs. With 8
        // the string takes one byte of "b" here too and leaves three for a float.
        std::vector<unsigned char> vecImage = oMaster.pPorts->GetImage();
        // In the image the values have no counters: "a", "pressed", then the length of "name".
        std::memcpy(vecImage.data() + 4 + 1, &nBadLength, sizeof nBadLength);
        EXPECT_FALSE(oMaster.pPorts->Compare(vecImage, vecDifferences)) << nBadLength;
    }
    // Starts again from the good message, so that the bool byte is the only thing wrong with it.
    std::vector<unsigned char> vecBytes = vecGood;
    vecBytes[nBool] = 2;
    const unsigned char* p = vecBytes.data();
    EXPECT_FALSE(oOther.pPorts->ReadMasterValues(p, vecBytes.data() + vecBytes.size(), 2.0));
}
