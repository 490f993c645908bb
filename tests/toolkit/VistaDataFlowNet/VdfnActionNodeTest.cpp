/*
 * Tests how VdfnActionNode turns the property functors registered for an object into ports and
 * moves values through them. Typed setters become in-ports and typed getters out-ports; an
 * evaluation passes freshly written in-ports to the object, calls its Pull() once and refreshes
 * the out-ports whose value differs. The test objects count calls, so that a skipped call can be
 * told from a repeated one. RegisterFunctors() has to run before a node is constructed, since the
 * ports are settled in the constructor.
 */
#include "common/TestActionFunctors.h"

#include <VistaAspects/VistaPropertyFunctor.h>
#include <VistaAspects/VistaPropertyList.h>
#include <VistaBase/VistaExceptionBase.h>
#include <VistaBase/VistaVector3D.h>
#include <VistaDataFlowNet/VdfnActionNode.h>
#include <VistaDataFlowNet/VdfnActionNodeCreate.h>
#include <VistaDataFlowNet/VdfnActionObject.h>
#include <VistaDataFlowNet/VdfnGraph.h>
#include <VistaDataFlowNet/VdfnGraphBuilder.h>
#include <VistaDataFlowNet/VdfnGraphLoader.h>
#include <VistaDataFlowNet/VdfnNodeFactory.h>
#include <VistaDataFlowNet/VdfnObjectRegistry.h>
#include <VistaDataFlowNet/VdfnPortTypeCompare.h>
#include <VistaDataFlowNet/VdfnStandardNodes.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {
// A functor that works only on text: the node has no typed way to call it, so it gets no port.
class TextSetter : public IVistaPropertySetFunctor {
public:
    using IVistaPropertySetFunctor::IVistaPropertySetFunctor;
    bool operator()(IVistaPropertyAwareable&, const VistaProperty&) override { return true; }
};

// The base class contributes "scale", which the node must find through the base-type list.
class ActionTestBase : public IVdfnActionObject {
public:
    std::string GetReflectionableType() const override { return "ActionNodeTestBase"; }
    // Each level calls its parent first, appends its names and returns the running total. Two
    // names are added here and one more in ActionTestObject, so the latter returns the interface's
    // count plus 3; the number and the list have to stay in step.
    int AddToBaseTypeList(std::list<std::string>& rList) const override {
        const int nBase = IVdfnActionObject::AddToBaseTypeList(rList);
        rList.push_back("IVdfnActionObject");
        rList.push_back("ActionNodeTestBase");
        return nBase + 2;
    }
    // Counts calls, not changes, so that a repeated write of the same value shows up in
    // m_nScaleSets.
    bool SetScale(const float& fScale) {
        m_fScale = fScale;
        ++m_nScaleSets;
        return true;
    }
    float GetScale() const { return m_fScale; }

    float m_fScale = 1.0f;
    int m_nScaleSets = 0;
};

class ActionTestObject : public ActionTestBase {
public:
    std::string GetReflectionableType() const override { return "ActionNodeTestObject"; }
    int AddToBaseTypeList(std::list<std::string>& rList) const override {
        const int nBase = ActionTestBase::AddToBaseTypeList(rList);
        rList.push_back("ActionNodeTestObject");
        return nBase + 1;
    }
    bool Pull() override {
        ++m_nPulls;
        return true;
    }

    bool SetColor(const VistaVector3D& v3Color) {
        m_v3Color = v3Color;
        ++m_nColorSets;
        return true;
    }
    VistaVector3D GetColor() const { return m_v3Color; }
    std::string GetLabel() const { return m_strLabel; }
    bool SetCount(const int& nCount) {
        m_nCount = nCount;
        return true;
    }

    // The starting values differ from those the tests send through the ports, which makes a
    // missing or unwanted setter call visible.
    VistaVector3D m_v3Color{0.5f, 0.5f, 0.5f};
    std::string m_strLabel = "ball";
    int m_nCount = 0;
    int m_nColorSets = 0;
    int m_nPulls = 0;
};

// A typed property of a type that no port carries.
class WideObject : public IVdfnActionObject {
public:
    std::string GetReflectionableType() const override { return "ActionNodeWideObject"; }
    int AddToBaseTypeList(std::list<std::string>& rList) const override {
        const int nBase = IVdfnActionObject::AddToBaseTypeList(rList);
        rList.push_back("ActionNodeWideObject");
        return nBase + 1;
    }
    // An ordinary typed setter; only its long parameter makes the node's constructor refuse the
    // object.
    bool SetWide(const long& nWide) {
        m_nWide = nWide;
        return true;
    }

    long m_nWide = 0;
};

// The functors live in the process-wide functor registry, which owns them.
void RegisterFunctors() {
    // The initialiser of a local static runs once per process, so every test may call this
    // function without registering a functor twice. No pointer is kept from the new expressions,
    // because constructing a functor is what registers it.
    static const bool SbRegistered = [] {
        using O = ActionTestObject;
        using B = ActionTestBase;
        // The last argument has to spell the owner's GetReflectionableType() exactly; a mismatch
        // would still compile but leave the property unattached to the class.
        new TestSetter<B, float>(&B::SetScale, "scale", "ActionNodeTestBase");
        new TestGetter<B, float>(&B::GetScale, "scale", "ActionNodeTestBase");
        new TestSetter<O, VistaVector3D>(&O::SetColor, "color", "ActionNodeTestObject");
        new TestGetter<O, VistaVector3D>(&O::GetColor, "color", "ActionNodeTestObject");
        // "label" gets only a getter and "count" only a setter, so the first appears among the
        // out-ports alone and the second among the in-ports alone.
        new TestGetter<O, std::string>(&O::GetLabel, "label", "ActionNodeTestObject");
        new TestSetter<O, int>(&O::SetCount, "count", "ActionNodeTestObject");
        new TestSetter<WideObject, long>(&WideObject::SetWide, "wide", "ActionNodeWideObject");
        new TextSetter("note", "ActionNodeTestObject", "text only");
        return true;
    }();
    (void)SbRegistered;
}

class VdfnActionNodeTest : public testing::Test {
protected:
    // The functors come first, as the node would otherwise be built without ports. The time stamp
    // 1.5 is the one the tests expect on the object and on refreshed out-ports until they set
    // another.
    void SetUp() override {
        RegisterFunctors();
        m_pNode = std::make_unique<VdfnActionNode>(&m_oObject);
        m_pNode->SetUpdateTimeStamp(1.5);
    }

    // T has to be the port's own value type: the cast gives null for any other, and the tests
    // dereference the result without a check.
    template <class T> TVdfnPort<T>* Out(const std::string& strName) {
        return dynamic_cast<TVdfnPort<T>*>(m_pNode->GetOutPort(strName));
    }
    // PrepareEvaluationRun() follows every change of binding, so that the node takes up the new
    // port before the next EvalNode(). A failed ASSERT_TRUE leaves only this helper, not the test
    // that called it.
    void Bind(const std::string& strName, IVdfnPort* pPort) {
        ASSERT_TRUE(m_pNode->SetInPort(strName, pPort));
        ASSERT_TRUE(m_pNode->PrepareEvaluationRun());
    }

    // Declared before m_pNode and therefore destroyed after it, since the node holds a pointer to
    // this object.
    ActionTestObject m_oObject;
    std::unique_ptr<VdfnActionNode> m_pNode;
};

using Names = std::vector<std::string>;
} // namespace

TEST_F(VdfnActionNodeTest, HasAPortPerTypedPropertyOfTheObjectAndItsBases) {
    // The names are expected in sorted order, with the inherited "scale" among the object's own.
    // "note" is absent, because its functor takes only text.
    EXPECT_EQ(m_pNode->GetInPortNames(), (Names{"color", "count", "scale"}));
    EXPECT_EQ(m_pNode->GetOutPortNames(), (Names{"color", "label", "scale"}));
    const struct {
        const char* pcName;
        const std::type_info& oType;
    } aInPorts[] = {{"color", typeid(VistaVector3D)},
                    {"count", typeid(int)},
                    {"scale", typeid(float)}},
      aOutPorts[] = {{"color", typeid(VistaVector3D)},
                     {"label", typeid(std::string)},
                     {"scale", typeid(float)}};
    for (const auto& oPort : aInPorts)
        EXPECT_EQ(m_pNode->GetInPortPrototype(oPort.pcName)->GetValueType(), oPort.oType)
            << oPort.pcName;
    for (const auto& oPort : aOutPorts)
        EXPECT_EQ(m_pNode->GetOutPort(oPort.pcName)->GetValueType(), oPort.oType) << oPort.pcName;
    EXPECT_TRUE(m_pNode->GetEvaluationFlag());
    EXPECT_TRUE(m_pNode->GetIsValid());
    EXPECT_EQ(m_pNode->GetActionObject(), &m_oObject);
}

TEST(VdfnActionNodeTypeTest, APropertyOfATypeNoPortCarriesIsRefusedNamingTheType) {
    RegisterFunctors();
    WideObject oObject;
    oObject.SetNameForNameable("Wide");
    try {
        // The refusal is an exception from the constructor, so the line after this one runs only
        // if the node was accepted.
        VdfnActionNode oNode(&oObject);
        ADD_FAILURE() << "the node was made";
    } catch (const VistaExceptionBase& oException) {
        EXPECT_EQ(oException.GetExceptionText(),
                  "property 'wide' of object 'Wide' has the type long, which no port carries");
    }
}

// Objects are registered under a name of the registry's, which need not be their own.
TEST(VdfnActionNodeTypeTest, TheCreatorNamesTheObjectAsItIsRegistered) {
    RegisterFunctors();
    VdfnObjectRegistry oRegistry;
    // The object is given no name of its own here, so "Registered" in the message can only come
    // from the registry's key.
    oRegistry.SetObject("Registered", new WideObject, nullptr);
    VistaPropertyList oParams;
    VistaPropertyList oSub;
    oSub.SetValue("object", "Registered");
    oParams.SetPropertyListValue("param", oSub);
    try {
        std::unique_ptr<IVdfnNode> pNode(VdfnActionNodeCreate(&oRegistry).CreateNode(oParams));
        ADD_FAILURE() << "the node was made";
    } catch (const VistaExceptionBase& oException) {
        EXPECT_EQ(oException.GetExceptionText(), "property 'wide' of object 'Registered' has the "
                                                 "type long, which no port carries");
    }
}

TEST_F(VdfnActionNodeTest, HandsOnlyPortsWrittenSinceTheLastEvaluationToTheSetters) {
    TVdfnPort<VistaVector3D> oColor;
    TVdfnPort<float> oScale;
    Bind("color", &oColor);
    Bind("scale", &oScale);

    // Bound but never written: the object keeps its own values.
    m_pNode->EvalNode();
    EXPECT_EQ(m_oObject.m_nColorSets, 0);
    EXPECT_EQ(m_oObject.m_nScaleSets, 0);

    oColor.SetValue(VistaVector3D(1, 0, 0), 1.0);
    m_pNode->EvalNode();
    EXPECT_EQ(m_oObject.m_v3Color, VistaVector3D(1, 0, 0));
    EXPECT_EQ(m_oObject.m_nColorSets, 1);
    EXPECT_EQ(m_oObject.m_nScaleSets, 0);
    // The object takes the node's time stamp, 1.5 from SetUp(), and not the 1.0 of the write to
    // the port.
    EXPECT_EQ(m_oObject.GetUpdateTimeStamp(), 1.5);

    // Nothing was written in between, so the setter must not run again although the port still
    // holds its colour.
    m_pNode->EvalNode();
    EXPECT_EQ(m_oObject.m_nColorSets, 1);

    // A write counts even when it repeats the value.
    oColor.SetValue(VistaVector3D(1, 0, 0), 2.0);
    oScale.SetValue(3.0f, 2.0);
    m_pNode->EvalNode();
    EXPECT_EQ(m_oObject.m_nColorSets, 2);
    EXPECT_EQ(m_oObject.m_fScale, 3.0f);
}

TEST_F(VdfnActionNodeTest, ANewBindingHandsItsPortsValueOn) {
    TVdfnPort<int> oFirst(4);
    TVdfnPort<int> oSecond(9);
    // One SetValue() each brings both ports to the same update counter. A node that compared
    // counters alone would miss the change of port and leave m_nCount at 4.
    oFirst.SetValue(4, 0.0);
    oSecond.SetValue(9, 0.0);
    Bind("count", &oFirst);
    m_pNode->EvalNode();
    EXPECT_EQ(m_oObject.m_nCount, 4);
    // Same counter on the new port, but it is another port.
    Bind("count", &oSecond);
    m_pNode->EvalNode();
    EXPECT_EQ(m_oObject.m_nCount, 9);
}

TEST_F(VdfnActionNodeTest, WritesTheGetterOutPortsOnlyWhenTheirValueChanged) {
    m_pNode->PrepareEvaluationRun();
    m_pNode->EvalNode();
    // The first refresh writes every out-port, so readers see the object's values.
    EXPECT_EQ(Out<VistaVector3D>("color")->GetValue(), VistaVector3D(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(Out<VistaVector3D>("color")->GetUpdateCounter(), 1u);
    EXPECT_EQ(Out<std::string>("label")->GetValue(), "ball");
    EXPECT_EQ(Out<float>("scale")->GetUpdateTimeStamp(), 1.5);
    EXPECT_EQ(m_oObject.m_nPulls, 1);

    // A later time stamp alone is not a change: the counters stay at 1, while Pull() runs again
    // with this evaluation.
    m_pNode->SetUpdateTimeStamp(2.0);
    m_pNode->EvalNode();
    EXPECT_EQ(Out<VistaVector3D>("color")->GetUpdateCounter(), 1u);
    EXPECT_EQ(Out<std::string>("label")->GetUpdateCounter(), 1u);
    EXPECT_EQ(m_oObject.m_nPulls, 2);

    // Changed directly, without a setter or an in-port, so the node can notice it only by
    // comparing what the getter returns with the value it last wrote.
    m_oObject.m_strLabel = "sphere";
    m_pNode->SetUpdateTimeStamp(3.0);
    m_pNode->EvalNode();
    EXPECT_EQ(Out<std::string>("label")->GetValue(), "sphere");
    EXPECT_EQ(Out<std::string>("label")->GetUpdateCounter(), 2u);
    EXPECT_EQ(Out<std::string>("label")->GetUpdateTimeStamp(), 3.0);
    EXPECT_EQ(Out<VistaVector3D>("color")->GetUpdateCounter(), 1u);
}

// Within one EvalNode() the setters have to run before the getters. The first evaluation publishes
// the starting grey, which makes the counter 1; the second sets (0, 1, 0) and has to publish it at
// once, making the counter 2, instead of one evaluation later.
TEST_F(VdfnActionNodeTest, AValueSetIsReadBackInTheSameEvaluation) {
    TVdfnPort<VistaVector3D> oColor;
    Bind("color", &oColor);
    m_pNode->EvalNode();
    oColor.SetValue(VistaVector3D(0, 1, 0), 1.0);
    m_pNode->EvalNode();
    EXPECT_EQ(Out<VistaVector3D>("color")->GetValue(), VistaVector3D(0, 1, 0));
    EXPECT_EQ(Out<VistaVector3D>("color")->GetUpdateCounter(), 2u);
}

// NaN differs even from itself, so the test for a changed value succeeds each time: two
// evaluations bring the counter to 2, where an ordinary unchanged colour would stay at 1.
TEST_F(VdfnActionNodeTest, ANaNColourNeverComparesEqualAndIsWrittenEveryTime) {
    const float fNaN = std::numeric_limits<float>::quiet_NaN();
    m_oObject.m_v3Color = VistaVector3D(fNaN, 0, 0);
    m_pNode->PrepareEvaluationRun();
    m_pNode->EvalNode();
    m_pNode->EvalNode();
    EXPECT_EQ(Out<VistaVector3D>("color")->GetUpdateCounter(), 2u);
    EXPECT_TRUE(std::isnan(Out<VistaVector3D>("color")->GetValue().GetX()));
}

TEST(VdfnActionNodeGraphTest, DrivesARegisteredObjectFromAGraph) {
    RegisterFunctors();
    // Static for the sake of the factory, a singleton that is handed its address and lives on
    // after the test.
    static VdfnObjectRegistry SoRegistry;
    auto* pObject = new ActionTestObject;
    SoRegistry.SetObject("Ball", pObject, nullptr);
    VdfnRegisterStandardNodes(VdfnNodeFactory::GetSingleton(), &SoRegistry);
    // The value 0.25 goes from "r" into x, y and z of "rgb", through the colour setter into the
    // ball, back out through the getter and into "split". The action node is thus both a reader
    // and a source within one graph.
    const auto pGood =
        VdfnGraphBuilder(VdfnNodeFactory::GetSingleton())
            .Build(VdfnGraphLoader::ParseString(
                "<graph>\n"
                "<node name=\"ball\" type=\"Action\"><param object=\"Ball\"/></node>\n"
                "<node name=\"r\" type=\"Constant\"><param value=\"0.25\"/></node>\n"
                "<node name=\"rgb\" type=\"Compose3DVector\"/>\n"
                "<node name=\"split\" type=\"Decompose3DVector\"/>\n"
                "<edge fromnode=\"r\" fromport=\"out\" tonode=\"rgb\" toport=\"x\"/>\n"
                "<edge fromnode=\"r\" fromport=\"out\" tonode=\"rgb\" toport=\"y\"/>\n"
                "<edge fromnode=\"r\" fromport=\"out\" tonode=\"rgb\" toport=\"z\"/>\n"
                "<edge fromnode=\"rgb\" fromport=\"out\" tonode=\"ball\" "
                "toport=\"color\"/>\n"
                "<edge fromnode=\"ball\" fromport=\"color\" tonode=\"split\" "
                "toport=\"in\"/>\n"
                "</graph>",
                "ball.xml"));
    // A single evaluation has to carry the value all the way to "split", which needs the nodes to
    // run in the order of the edges and the ball to publish the colour it was just given.
    pGood->EvaluateGraph(0.0);
    EXPECT_EQ(pObject->m_v3Color, VistaVector3D(0.25f, 0.25f, 0.25f));
    const auto* pSplitX =
        dynamic_cast<TVdfnPort<float>*>(pGood->GetNodeByName("split")->GetOutPort("x"));
    EXPECT_EQ(pSplitX->GetValue(), 0.25f);
    pGood->EvaluateGraph(1.0);
    // Nothing new reaches the ball's "color" port in the second pass, so two evaluations make one
    // setter call.
    EXPECT_EQ(pObject->m_nColorSets, 1);
}
