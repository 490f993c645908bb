/*
 * Exercises a data-flow node that clamps three float channels to the range 0 to 1 and publishes
 * them as one vector with w set to 1. The fixture plays the part of a graph, and the order of
 * calls matters: bind the in-ports, prepare the run, which refreshes the node's port cache, then
 * evaluate. Direct tests cover clamping, missing or refused ports, update stamps and creation from
 * a property list. The last two tests load the node from XML and let a whole graph evaluate it.
 */
#include "app/SameFloats.h"
#include "common/TestCases.h"

#include <ColorChangerDfnNode.h>

#include <VistaAspects/VistaPropertyList.h>
#include <VistaDataFlowNet/VdfnGraph.h>
#include <VistaDataFlowNet/VdfnGraphBuilder.h>
#include <VistaDataFlowNet/VdfnGraphLoader.h>
#include <VistaDataFlowNet/VdfnNodeFactory.h>
#include <VistaDataFlowNet/VdfnObjectRegistry.h>
#include <VistaDataFlowNet/VdfnPort.h>
#include <VistaDataFlowNet/VdfnPortTypeCompare.h>
#include <VistaDataFlowNet/VdfnStandardNodes.h>

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {
const float SfNaN = std::numeric_limits<float>::quiet_NaN();
const float SfInf = std::numeric_limits<float>::infinity();
// The index ties a channel to its source: 0 is red, 1 green and 2 blue, the same order as in
// m_aSources and SetInputs.
const char* const SaChannels[] = {"change_red", "change_green", "change_blue"};

// A node with three float sources at hand, as a graph would wire it.
class ColorChangerDfnNodeTest : public testing::Test {
protected:
    // A failed ASSERT leaves just this helper, not the test that called it. The tests then assert
    // PrepareEvaluationRun or the result of DoEvalNode themselves.
    void BindAll() {
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(m_oNode.SetInPort(SaChannels[i], &m_aSources[i]));
        }
    }
    // Stamps the sources with 0.0, so their stamps can be told from the later ones the node puts
    // on its out-port.
    void SetInputs(float fRed, float fGreen, float fBlue) {
        m_aSources[0].SetValue(fRed, 0.0);
        m_aSources[1].SetValue(fGreen, 0.0);
        m_aSources[2].SetValue(fBlue, 0.0);
    }
    // Null if the port is absent or carries another type. The test of a new node asserts that it
    // is not null; the others dereference it directly.
    TVdfnPort<VistaVector3D>* Out() const {
        return dynamic_cast<TVdfnPort<VistaVector3D>*>(m_oNode.GetOutPort("color"));
    }

    ColorChangerDfnNode m_oNode;
    TVdfnPort<float> m_aSources[3];
};
} // namespace

TEST_F(ColorChangerDfnNodeTest, NewNodeHasItsPortsIsInvalidAndShowsOriginColour) {
    EXPECT_EQ(m_oNode.GetOutPortNames(), std::vector<std::string>{"color"});
    EXPECT_EQ(m_oNode.GetInPortNames(),
              (std::vector<std::string>{"change_red", "change_green", "change_blue"}));
    for (const char* pcChannel : SaChannels) {
        ASSERT_NE(m_oNode.GetInPortPrototype(pcChannel), nullptr) << pcChannel;
        EXPECT_EQ(m_oNode.GetInPortPrototype(pcChannel)->GetValueType(), typeid(float));
    }
    // Each channel has a prototype of its own.
    EXPECT_NE(m_oNode.GetInPortPrototype("change_red"), m_oNode.GetInPortPrototype("change_green"));
    EXPECT_NE(m_oNode.GetInPortPrototype("change_green"),
              m_oNode.GetInPortPrototype("change_blue"));
    ASSERT_NE(Out(), nullptr);
    EXPECT_TRUE(SameVector(Out()->GetValue(), VistaVector3D(0, 0, 0, 1)));
    // The origin colour is there from the start without counting as an update, so a counter of 0
    // means nothing has been published yet.
    EXPECT_EQ(Out()->GetUpdateCounter(), 0u);
    EXPECT_FALSE(m_oNode.GetIsValid());
    EXPECT_FALSE(m_oNode.GetIsMasterSim());
    EXPECT_FALSE(m_oNode.GetEvaluationFlag());
}

namespace {
// Inputs and expected outputs in the order red, green, blue. The fourth component is not listed
// because it does not depend on the inputs.
struct ClampCase : NamedCase {
    float aIn[3];
    float aOut[3];
};

// The fixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class ColorChangerClampTest : public ColorChangerDfnNodeTest,
                              public testing::WithParamInterface<ClampCase> {};
} // namespace

TEST_P(ColorChangerClampTest, ClampsEachChannelAndPublishesWOne) {
    const ClampCase& oCase = GetParam();
    BindAll();
    // Preparing before the values are set shows that the cache holds the ports and not their
    // values: the inputs written afterwards are the ones evaluated.
    ASSERT_TRUE(m_oNode.PrepareEvaluationRun());
    SetInputs(oCase.aIn[0], oCase.aIn[1], oCase.aIn[2]);
    EXPECT_TRUE(m_oNode.DoEvalNode());
    // The expected w comes from the three-argument constructor;
    // EveryEvaluationStampsAndCountsAndLeavesInputsAlone spells out the 1.
    EXPECT_TRUE(
        SameVector(Out()->GetValue(), VistaVector3D(oCase.aOut[0], oCase.aOut[1], oCase.aOut[2])));
}

// In the first case -0.5 is raised to 0, 0.3 passes and 1.7 is lowered to 1. NaN is neither below
// 0 nor above 1, so it passes through, and -0.0 is not below 0, so it keeps its sign. JustOutside
// takes the nearest floats beyond the bounds: the smallest negative denormal and the first float
// above 1.
INSTANTIATE_TEST_SUITE_P(
    Channels, ColorChangerClampTest,
    testing::Values(ClampCase{"BelowInsideAbove", {-0.5f, 0.3f, 1.7f}, {0.0f, 0.3f, 1.0f}},
                    ClampCase{"NaNRedPassesOthersClamped", {SfNaN, -2.0f, 3.0f}, {SfNaN, 0, 1}},
                    ClampCase{"NaNGreen", {0.25f, SfNaN, 0.75f}, {0.25f, SfNaN, 0.75f}},
                    ClampCase{"NaNBlue", {2.0f, 0.5f, SfNaN}, {1.0f, 0.5f, SfNaN}},
                    ClampCase{"Infinities", {-SfInf, SfInf, 0.5f}, {0.0f, 1.0f, 0.5f}},
                    ClampCase{"ExactBounds", {0.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
                    ClampCase{"ExactBoundsSwapped", {1.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 1.0f}},
                    ClampCase{
                        "NegativeZeroKeepsItsSign", {-0.0f, 0.5f, -0.0f}, {-0.0f, 0.5f, -0.0f}},
                    ClampCase{"JustOutside",
                              {-std::numeric_limits<float>::denorm_min(), 1.0000001f, 0.5f},
                              {0.0f, 1.0f, 0.5f}}),
    CaseName());

namespace {
// The parameter is the index in SaChannels of the channel left unbound.
class ColorChangerMissingChannelTest : public ColorChangerDfnNodeTest,
                                       public testing::WithParamInterface<int> {};
} // namespace

TEST_P(ColorChangerMissingChannelTest, ValidOnlyWithAllThreeFloatPortsBound) {
    const int nMissing = GetParam();
    // The other two channels are bound properly, so the verdict rests on the missing one alone.
    for (int i = 0; i < 3; ++i) {
        if (i != nMissing) {
            ASSERT_TRUE(m_oNode.SetInPort(SaChannels[i], &m_aSources[i]));
        }
    }
    EXPECT_FALSE(m_oNode.PrepareEvaluationRun());
    EXPECT_FALSE(m_oNode.GetIsValid());

    // The prototype refuses a port of another value type, so the channel stays missing.
    TVdfnPort<int> oIntPort;
    TVdfnPort<VistaVector3D> oVectorPort;
    // An int is not converted to float: the types must match exactly. A refused port must also
    // leave no trace, which the failing preparation below confirms.
    EXPECT_FALSE(m_oNode.SetInPort(SaChannels[nMissing], &oIntPort));
    EXPECT_FALSE(m_oNode.SetInPort(SaChannels[nMissing], &oVectorPort));
    EXPECT_FALSE(m_oNode.PrepareEvaluationRun());

    ASSERT_TRUE(m_oNode.SetInPort(SaChannels[nMissing], &m_aSources[nMissing]));
    // Binding alone does not make the node valid. Validity follows the cache, which
    // PrepareEvaluationRun refreshes, so a caller has to prepare again after changing ports.
    EXPECT_FALSE(m_oNode.GetIsValid()) << "valid before the cache was refreshed";
    EXPECT_TRUE(m_oNode.PrepareEvaluationRun());
    EXPECT_TRUE(m_oNode.GetIsValid());

    // A port that has gone since the last preparation is dropped from the cache again.
    ASSERT_TRUE(m_oNode.RemInPort(SaChannels[nMissing]));
    EXPECT_FALSE(m_oNode.PrepareEvaluationRun());
    EXPECT_FALSE(m_oNode.GetIsValid());
}

INSTANTIATE_TEST_SUITE_P(Channels, ColorChangerMissingChannelTest, testing::Values(0, 1, 2),
                         [](const testing::TestParamInfo<int>& oInfo) {
                             // Gives names such as Without_change_red. Test names may hold just
                             // letters, digits and underscores, which the channel names keep to.
                             return std::string("Without_") + SaChannels[oInfo.param];
                         });

TEST_F(ColorChangerDfnNodeTest, EveryEvaluationStampsAndCountsAndLeavesInputsAlone) {
    BindAll();
    ASSERT_TRUE(m_oNode.PrepareEvaluationRun());
    SetInputs(0.1f, 0.2f, 0.3f);
    // The stamp is set on the node first and reaches the out-port with the next evaluation.
    m_oNode.SetUpdateTimeStamp(1.5);
    EXPECT_TRUE(m_oNode.DoEvalNode());
    EXPECT_EQ(Out()->GetUpdateCounter(), 1u);
    EXPECT_EQ(Out()->GetUpdateTimeStamp(), 1.5);

    // Unchanged inputs are published again all the same.
    m_oNode.SetUpdateTimeStamp(2.5);
    // There is no short cut for equal inputs: the counter goes from 1 to 2 and the stamp from 1.5
    // to 2.5 although the colour is the same.
    EXPECT_TRUE(m_oNode.DoEvalNode());
    EXPECT_EQ(Out()->GetUpdateCounter(), 2u);
    EXPECT_EQ(Out()->GetUpdateTimeStamp(), 2.5);
    EXPECT_TRUE(SameVector(Out()->GetValue(), VistaVector3D(0.1f, 0.2f, 0.3f, 1.0f)));
    // The count of 1 and the stamp of 0.0 both stem from SetInputs; evaluating reads the sources
    // without touching them.
    for (const TVdfnPort<float>& oSource : m_aSources) {
        EXPECT_EQ(oSource.GetUpdateCounter(), 1u);
        EXPECT_EQ(oSource.GetUpdateTimeStamp(), 0.0);
    }
}

TEST_F(ColorChangerDfnNodeTest, EvaluationWithoutCachedPortsFailsAndLeavesTheOutPort) {
    // Bound but never prepared: the cache is still empty.
    BindAll();
    // The values differ from the origin colour, so a publication by mistake would show in the
    // out-port.
    SetInputs(0.9f, 0.9f, 0.9f);
    EXPECT_FALSE(m_oNode.DoEvalNode());
    EXPECT_TRUE(SameVector(Out()->GetValue(), VistaVector3D(0, 0, 0, 1)));
    EXPECT_EQ(Out()->GetUpdateCounter(), 0u);

    ASSERT_TRUE(m_oNode.PrepareEvaluationRun());
    m_oNode.SetUpdateTimeStamp(3.0);
    // This one succeeds and leaves 0.9 in each channel, a counter of 1 and a stamp of 3.0, which
    // the checks at the end expect to find unchanged.
    ASSERT_TRUE(m_oNode.DoEvalNode());

    // One channel unbound and the cache refreshed: the last published colour stays.
    ASSERT_TRUE(m_oNode.RemInPort("change_green"));
    EXPECT_FALSE(m_oNode.PrepareEvaluationRun());
    // Red and blue are still bound, so a node that evaluated the channels it has would publish 0.1
    // in them.
    SetInputs(0.1f, 0.1f, 0.1f);
    m_oNode.SetUpdateTimeStamp(4.0);
    EXPECT_FALSE(m_oNode.DoEvalNode());
    EXPECT_TRUE(SameVector(Out()->GetValue(), VistaVector3D(0.9f, 0.9f, 0.9f, 1.0f)));
    EXPECT_EQ(Out()->GetUpdateCounter(), 1u);
    EXPECT_EQ(Out()->GetUpdateTimeStamp(), 3.0);
}

TEST(ColorChangerDfnNodeCreateTest, MakesTheSameNodeWhateverTheParameters) {
    const TVdfnDefaultNodeCreate<ColorChangerDfnNode> oCreator;
    const VistaPropertyList oEmpty;
    VistaPropertyList oParam;
    // A setting the node has no use for: the ports and the validity must come out as with an empty
    // list.
    oParam.SetValue("min", "5");
    VistaPropertyList oWithParam;
    oWithParam.SetValue("name", "cc");
    oWithParam.SetPropertyListValue("param", oParam);
    const VistaPropertyList* apLists[] = {&oEmpty, &oWithParam};
    for (const VistaPropertyList* pList : apLists) {
        // The creator returns a raw pointer that the caller owns, hence the unique_ptr.
        std::unique_ptr<IVdfnNode> pNode(oCreator.CreateNode(*pList));
        auto* pColorChanger = dynamic_cast<ColorChangerDfnNode*>(pNode.get());
        ASSERT_NE(pColorChanger, nullptr);
        EXPECT_EQ(pColorChanger->GetInPortNames().size(), 3u);
        EXPECT_EQ(pColorChanger->GetOutPortNames(), std::vector<std::string>{"color"});
        EXPECT_FALSE(pColorChanger->GetIsValid());
    }
}

namespace {
// The graph as a file would give it: three constants feed the node, the last edge optional.
std::unique_ptr<VdfnGraph> BuildConstantsGraph(bool bWithBlue) {
    // The Action creator keeps the registry; it must outlive every later build in this process.
    static VdfnObjectRegistry SoRegistry;
    // The factory is a singleton shared by the whole process, and both graph tests come through
    // here, so the creators are registered again on the second call.
    VdfnNodeFactory* pFactory = VdfnNodeFactory::GetSingleton();
    VdfnRegisterStandardNodes(pFactory, &SoRegistry);
    pFactory->SetNodeCreator("ColorChanger", new TVdfnDefaultNodeCreate<ColorChangerDfnNode>);
    std::string strXml = "<graph>\n"
                         "  <node name=\"r\" type=\"Constant\"><param value=\"-0.5\"/></node>\n"
                         "  <node name=\"g\" type=\"Constant\"><param value=\"0.3\"/></node>\n"
                         "  <node name=\"b\" type=\"Constant\"><param value=\"1.7\"/></node>\n"
                         "  <node name=\"cc\" type=\"ColorChanger\"/>\n"
                         "  <edge fromnode=\"r\" fromport=\"out\" tonode=\"cc\" "
                         "toport=\"change_red\"/>\n"
                         "  <edge fromnode=\"g\" fromport=\"out\" tonode=\"cc\" "
                         "toport=\"change_green\"/>\n";
    // Without this edge the constant b stays in the graph but feeds nothing, and change_blue is
    // left unconnected.
    if (bWithBlue)
        strXml +=
            "  <edge fromnode=\"b\" fromport=\"out\" tonode=\"cc\" toport=\"change_blue\"/>\n";
    strXml += "</graph>\n";
    return VdfnGraphBuilder(pFactory).Build(VdfnGraphLoader::ParseString(strXml, "colors.xml"));
}
} // namespace

TEST(ColorChangerDfnNodeGraphTest, ConstantsReachTheColourThroughTheNamedPorts) {
    const std::unique_ptr<VdfnGraph> pGraph = BuildConstantsGraph(true);
    EXPECT_FALSE(pGraph->GetIsMasterSim(pGraph->GetNumNodes() - 1));
    EXPECT_TRUE(pGraph->EvaluateGraph(1.0));
    auto* pOut =
        dynamic_cast<TVdfnPort<VistaVector3D>*>(pGraph->GetNodeByName("cc")->GetOutPort("color"));
    ASSERT_NE(pOut, nullptr);
    // The constants -0.5, 0.3 and 1.7 arrive clamped as 0, 0.3 and 1. A mix-up of ports would
    // show, since the three results differ.
    EXPECT_TRUE(SameVector(pOut->GetValue(), VistaVector3D(0.0f, 0.3f, 1.0f, 1.0f)));
    // The time given to EvaluateGraph becomes the stamp of the out-port.
    EXPECT_EQ(pOut->GetUpdateTimeStamp(), 1.0);
}

TEST(ColorChangerDfnNodeGraphTest, UnconnectedChannelKeepsTheNodeOutOfEvaluation) {
    const std::unique_ptr<VdfnGraph> pGraph = BuildConstantsGraph(false);
    // The capture spans both evaluations, so the single expected line also shows that the message
    // is not repeated in the second run.
    testing::internal::CaptureStderr();
    // A node that is not valid is left out without making the whole evaluation fail.
    EXPECT_TRUE(pGraph->EvaluateGraph(1.0));
    EXPECT_TRUE(pGraph->EvaluateGraph(2.0));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "colors.xml:5: node 'cc' (ColorChanger) is not valid: in-port 'change_blue' is not "
              "connected\n");
    auto* pOut =
        dynamic_cast<TVdfnPort<VistaVector3D>*>(pGraph->GetNodeByName("cc")->GetOutPort("color"));
    EXPECT_TRUE(SameVector(pOut->GetValue(), VistaVector3D(0, 0, 0, 1)));
    // A counter of 0 shows that the node was passed over in both runs, not evaluated with a
    // default for blue.
    EXPECT_EQ(pOut->GetUpdateCounter(), 0u);
}
