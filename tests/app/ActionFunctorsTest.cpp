/*
 * Checks two scene action objects through the functors registered for them, with one set of tests
 * run once per class. The fixture builds a scene, makes the object from the case's factory
 * function and looks up its setter and getter by type list. The tests then use that pair directly,
 * through the text interface, and through a graph whose Action node finds an object by its
 * registered name. Both properties are VistaVector3D, which is why one pair of functor types
 * serves both classes.
 */
#include "common/TestCases.h"

#include <ActionFunctors.h>
#include <ApplyColorActionObject.h>
#include <SetPositionActionObject.h>

#include <VistaAspects/VistaObserver.h>
#include <VistaAspects/VistaProperty.h>
#include <VistaAspects/VistaPropertyFunctorRegistry.h>
#include <VistaBase/VistaColorRGB.h>
#include <VistaBase/VistaVector3D.h>
#include <VistaDataFlowNet/VdfnGraph.h>
#include <VistaDataFlowNet/VdfnGraphBuilder.h>
#include <VistaDataFlowNet/VdfnGraphLoader.h>
#include <VistaDataFlowNet/VdfnNode.h>
#include <VistaDataFlowNet/VdfnNodeFactory.h>
#include <VistaDataFlowNet/VdfnObjectRegistry.h>
#include <VistaDataFlowNet/VdfnPort.h>
#include <VistaDataFlowNet/VdfnStandardNodes.h>
#include <VistaKernel/VistaGeometry.h>
#include <VistaKernel/VistaGeometryFactory.h>
#include <VistaKernel/VistaSG.h>
#include <VistaKernel/VistaTransformNode.h>

#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <ostream>
#include <string>

// The property plumbing both scene action objects share: reflection names, base-type lists and
// the functor pair each class enters into the registry before main.

namespace {
// The scene the action objects work on, as start-up builds it.
struct Scene {
    // Members are initialised in the order of their declaration, so m_oSG has to stay first: the
    // transform node and the sphere are both made from it.
    Scene()
        : m_pTransform(m_oSG.NewTransformNode(m_oSG.GetRoot())),
          m_pSphere(VistaGeometryFactory(&m_oSG).CreateSphere(0.05f, 64, VistaColorRGB(0xFFFFFF))) {
        m_oSG.NewGeomNode(m_pTransform, m_pSphere);
    }
    VistaSG m_oSG;
    VistaTransformNode* m_pTransform;
    VistaGeometry* m_pSphere;
};

// Counts notifications whatever their sender or message, which is enough to show that a refused
// call sent none.
struct CountingObserver : IVistaObserver {
    void ObserverUpdate(IVistaObserveable*, int, int) override { ++m_nUpdates; }
    int m_nUpdates = 0;
};

// Named after the class.
struct ClassCase : NamedCase {
    const char* pcRegisteredAs;
    const char* pcProperty;
    const char* pcSetDescription;
    const char* pcGetDescription;
    // Returns a new object that points into rScene, so the scene has to outlive it.
    IVdfnActionObject* (*pfMake)(Scene& rScene);
    // A value the property takes and reads back unchanged.
    VistaVector3D v3Sample;
};

IVdfnActionObject* MakePosition(Scene& rScene) {
    return new SetPositionActionObject(rScene.m_pTransform);
}

IVdfnActionObject* MakeColor(Scene& rScene) {
    return new ApplyColorActionObject(rScene.m_pSphere);
}

class ActionFunctorsTest : public testing::TestWithParam<ClassCase> {
protected:
    // A missing functor, or one of another value type, makes the cast yield null. The fatal
    // assertions then keep the test body from running with a null pointer.
    void SetUp() override {
        m_pObject.reset(GetParam().pfMake(m_oScene));
        m_pObject->AttachObserver(&m_oObserver);
        // The lookup takes the object's whole list of type names, so it also depends on
        // AddToBaseTypeList being right.
        const std::list<std::string> liTypes = m_pObject->GetBaseTypeList();
        auto* pRegistry = VistaPropertyFunctorRegistry::GetSingleton();
        m_pSetter = dynamic_cast<IVdfnActionObject::TActionSet<VistaVector3D>*>(
            pRegistry->FindSetFunctor(liTypes, GetParam().pcProperty));
        m_pGetter = dynamic_cast<IVdfnActionObject::TActionGet<VistaVector3D>*>(
            pRegistry->FindGetFunctor(liTypes, GetParam().pcProperty));
        ASSERT_NE(m_pSetter, nullptr);
        ASSERT_NE(m_pGetter, nullptr);
    }

    Scene m_oScene;
    CountingObserver m_oObserver; // before the object, which tells it when it goes
    std::unique_ptr<IVdfnActionObject> m_pObject;
    IVdfnActionObject::TActionSet<VistaVector3D>* m_pSetter = nullptr;
    IVdfnActionObject::TActionGet<VistaVector3D>* m_pGetter = nullptr;
};
} // namespace

TEST_P(ActionFunctorsTest, ReflectionNameIsTheClassName) {
    EXPECT_EQ(m_pObject->GetReflectionableType(), GetParam().pcName);
}

TEST_P(ActionFunctorsTest, BaseTypeListKeepsEntriesAndAppendsTwoNames) {
    std::list<std::string> liTypes{"earlier", "entries"};
    // The result is the number of names added, one by the base class and two by the object's
    // class: 3, although the list then holds 5 entries.
    EXPECT_EQ(m_pObject->AddToBaseTypeList(liTypes), 1 + 2);
    EXPECT_EQ(liTypes, (std::list<std::string>{"earlier", "entries", "IVistaReflectionable",
                                               "IVdfnActionObject", GetParam().pcName}));
    std::list<std::string> liEmpty;
    EXPECT_EQ(m_pObject->AddToBaseTypeList(liEmpty), 3);
    EXPECT_EQ(liEmpty.back(), m_pObject->GetReflectionableType());
}

TEST_P(ActionFunctorsTest, FunctorsAreRegisteredForTheClassWithTheirDescriptions) {
    auto* pRegistry = VistaPropertyFunctorRegistry::GetSingleton();
    // Looking up by class name alone has to give the same pointers that SetUp found through the
    // type list. That shows the functors are entered under the class itself and not under a base.
    EXPECT_EQ(pRegistry->GetSetFunctor(GetParam().pcName, GetParam().pcProperty), m_pSetter);
    EXPECT_EQ(pRegistry->GetGetFunctor(GetParam().pcName, GetParam().pcProperty), m_pGetter);
    EXPECT_EQ(m_pSetter->GetNameForNameable(), GetParam().pcProperty);
    EXPECT_EQ(m_pSetter->GetPropertyClassName(), GetParam().pcName);
    EXPECT_EQ(m_pSetter->GetPropertyDescription(), GetParam().pcSetDescription);
    EXPECT_EQ(m_pGetter->GetNameForNameable(), GetParam().pcProperty);
    EXPECT_EQ(m_pGetter->GetPropertyClassName(), GetParam().pcName);
    EXPECT_EQ(m_pGetter->GetPropertyDescription(), GetParam().pcGetDescription);
    EXPECT_EQ(m_pSetter->GetSetterType(), typeid(VistaVector3D));
    EXPECT_EQ(m_pGetter->GetGetterType(), typeid(VistaVector3D));
    // The functors must also be reachable through the interfaces that do not know the value type.
    EXPECT_NE(dynamic_cast<IVdfnActionObject::IActionSet*>(m_pSetter), nullptr);
    EXPECT_NE(dynamic_cast<IVdfnActionObject::IActionGet*>(m_pGetter), nullptr);

    std::list<std::string> liSymbols;
    // The setter and the getter share one property name, which is listed once.
    EXPECT_EQ(m_pObject->GetPropertySymbolList(liSymbols), 1);
    EXPECT_EQ(liSymbols, std::list<std::string>{GetParam().pcProperty});
    // Where both functors carry a description, the object reports the setter's.
    EXPECT_EQ(m_pObject->GetPropertyDescription(GetParam().pcProperty),
              GetParam().pcSetDescription);
}

TEST_P(ActionFunctorsTest, TypedCallsReachTheMemberFunctions) {
    const VistaVector3D v3Sample = GetParam().v3Sample;
    EXPECT_TRUE(m_pSetter->SetValue(*m_pObject, v3Sample));
    EXPECT_EQ(m_pGetter->GetValue(*m_pObject), v3Sample);
    // Starts from values that neither sample contains, so a getter that returned true without
    // writing would be noticed.
    VistaVector3D v3Read(9, 9, 9, 9);
    EXPECT_TRUE(m_pGetter->GetValue(*m_pObject, v3Read));
    EXPECT_EQ(v3Read, v3Sample);

    // The components are rotated to make the second value differ from the first: (0.25, -0.5, 2)
    // becomes (-0.5, 2, 0.25). Without a difference, a SetValueNoRef that did nothing would pass.
    const VistaVector3D v3Other(v3Sample[1], v3Sample[2], v3Sample[0]);
    EXPECT_TRUE(m_pSetter->SetValueNoRef(*m_pObject, v3Other));
    EXPECT_EQ(m_pGetter->GetValue(*m_pObject), v3Other);
}

TEST_P(ActionFunctorsTest, TextCallOperatorsRefuseAndTouchNothing) {
    // Kept for the end of the test, where it shows that none of the refused calls changed the
    // object.
    const VistaVector3D v3Before = m_pGetter->GetValue(*m_pObject);
    const VistaProperty oValue(GetParam().pcProperty, "0.5 0.25 0.125");
    EXPECT_FALSE((*m_pSetter)(*m_pObject, oValue));
    // The text is a marker: a getter that refuses must leave both it and the name as they were.
    VistaProperty oRead(GetParam().pcProperty, "untouched");
    EXPECT_FALSE((*m_pGetter)(*m_pObject, oRead));
    EXPECT_EQ(oRead.GetValue(), "untouched");
    EXPECT_EQ(oRead.GetNameForNameable(), GetParam().pcProperty);
    EXPECT_EQ(oValue.GetValue(), "0.5 0.25 0.125");

    // The object's own text interface goes through the same operators.
    EXPECT_FALSE(m_pObject->SetPropertyByName(GetParam().pcProperty, "1 1 1"));
    EXPECT_FALSE(m_pObject->GetProperty(oRead));
    EXPECT_EQ(oRead.GetValue(), "untouched");

    EXPECT_EQ(m_pGetter->GetValue(*m_pObject), v3Before);
    // The observer has been attached since SetUp, so even a notification without a change of value
    // would show up here.
    EXPECT_EQ(m_oObserver.m_nUpdates, 0);
}

TEST_P(ActionFunctorsTest, ActionNodeOfAGraphDrivesAndReadsTheProperty) {
    // The Action creator keeps the registry; it must outlive every later build in this process.
    static VdfnObjectRegistry SoRegistry;
    VdfnNodeFactory* pFactory = VdfnNodeFactory::GetSingleton();
    VdfnRegisterStandardNodes(pFactory, &SoRegistry);
    // A second object besides the fixture's. The functors take the object as an argument, so
    // m_pGetter can read this one as well.
    IVdfnActionObject* pObject = GetParam().pfMake(m_oScene);
    ASSERT_TRUE(SoRegistry.SetObject(GetParam().pcRegisteredAs, pObject, nullptr));

    const VistaVector3D v3Sample = GetParam().v3Sample;
    std::string strXml = "<graph>\n";
    const char* const apcAxes[] = {"x", "y", "z"};
    // std::to_string writes six decimals. The samples are short binary fractions, so 0.25 becomes
    // "0.250000" and reads back as exactly the same float.
    for (int i = 0; i < 3; ++i)
        strXml += std::string("<node name=\"") + apcAxes[i] +
                  "\" type=\"Constant\"><param value=\"" + std::to_string(v3Sample[i]) +
                  "\"/></node>\n";
    strXml += "<node name=\"vector\" type=\"Compose3DVector\"/>\n"
              "<node name=\"act\" type=\"Action\"><param object=\"" +
              std::string(GetParam().pcRegisteredAs) + "\"/></node>\n";
    // The node names x, y and z are also the names of the in-ports they feed, so one string serves
    // for both ends of the edge.
    for (const char* pcAxis : apcAxes)
        strXml += std::string("<edge fromnode=\"") + pcAxis + "\" fromport=\"out\" " +
                  "tonode=\"vector\" toport=\"" + pcAxis + "\"/>\n";
    strXml += "<edge fromnode=\"vector\" fromport=\"out\" tonode=\"act\" toport=\"" +
              std::string(GetParam().pcProperty) + "\"/>\n</graph>\n";
    {
        const std::unique_ptr<VdfnGraph> pGraph =
            VdfnGraphBuilder(pFactory).Build(VdfnGraphLoader::ParseString(strXml, "act.xml"));
        EXPECT_TRUE(pGraph->EvaluateGraph(1.0));
        // Only three components travel through the graph and the fourth arrives as 1. For the
        // colour sample (0.25, 0.5, 0.75, 0.5) the object therefore ends with (0.25, 0.5, 0.75,
        // 1).
        const VistaVector3D v3Expected(v3Sample[0], v3Sample[1], v3Sample[2], 1.0f);
        EXPECT_EQ(m_pGetter->GetValue(*pObject), v3Expected);
        // The getter feeds the Action node's out-port of the same name.
        auto* pOut = dynamic_cast<TVdfnPort<VistaVector3D>*>(
            pGraph->GetNodeByName("act")->GetOutPort(GetParam().pcProperty));
        ASSERT_NE(pOut, nullptr);
        EXPECT_EQ(pOut->GetValue(), v3Expected);
    }
    // The registry is static, but the object points into this test's scene. The entry is taken out
    // before the scene goes, and after the block above has destroyed the graph that used it.
    EXPECT_TRUE(SoRegistry.RemoveObject(GetParam().pcRegisteredAs));
}

// The descriptions have to match the registered texts exactly, including "set position" beside
// "sets color". The first string is the class name, which serves as the test's name and as the
// expected reflection name.
INSTANTIATE_TEST_SUITE_P(
    ActionObjects, ActionFunctorsTest,
    testing::Values(ClassCase{"SetPositionActionObject", "SpherePosition", "position",
                              "set position", "return position", MakePosition,
                              VistaVector3D(0.25f, -0.5f, 2.0f, 1.0f)},
                    ClassCase{"ApplyColorActionObject", "SphereColor", "color", "sets color",
                              "returns color", MakeColor, VistaVector3D(0.25f, 0.5f, 0.75f, 0.5f)}),
    CaseName());
