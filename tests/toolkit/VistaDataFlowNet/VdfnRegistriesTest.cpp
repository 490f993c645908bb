/*
 * Tests the node factory, the object registry and the functors that set and get values of action
 * objects. Creators and objects count themselves in two globals, so one that is freed too late or
 * not at all shows up as a wrong number. The factory is a singleton shared by the tests, so each
 * test that registers a creator there also unsets it before it ends. The last tests check that the
 * factory refuses attributes a creator has not declared.
 */
#include "common/TestNodes.h"

#include <VistaAspects/VistaPropertyList.h>
#include <VistaAspects/VistaTransformable.h>
#include <VistaBase/VistaExceptionBase.h>
#include <VistaBase/VistaVector3D.h>
#include <VistaDataFlowNet/VdfnActionObject.h>
#include <VistaDataFlowNet/VdfnNodeFactory.h>
#include <VistaDataFlowNet/VdfnObjectRegistry.h>

#include <gtest/gtest.h>

#include <memory>

namespace {
// Shared by all tests that use CountingCreator, so a creator left in the factory by one test would
// upset the exact counts of another.
int SnCreatorsAlive = 0;

class CountingCreator : public VdfnNodeFactory::IVdfnNodeCreator {
public:
    explicit CountingCreator(int nTag) : m_nTag(nTag) { ++SnCreatorsAlive; }
    ~CountingCreator() override { --SnCreatorsAlive; }
    // The node's name joins the tag and the "name" parameter, such as "2:n", which shows both
    // which creator made it and that the parameters arrived. The caller owns the node.
    IVdfnNode* CreateNode(const VistaPropertyList& oParams) const override {
        auto* pNode = new TestSourceNode;
        pNode->SetNameForNameable(std::to_string(m_nTag) + ":" + oParams.GetStringValue("name"));
        return pNode;
    }
    int m_nTag;
};
} // namespace

TEST(VdfnNodeFactoryTest, ReplacingACreatorFreesTheEarlierOne) {
    auto* pFactory = VdfnNodeFactory::GetSingleton();
    EXPECT_FALSE(pFactory->SetNodeCreator("Counting", nullptr));
    EXPECT_TRUE(pFactory->SetNodeCreator("Counting", new CountingCreator(1)));
    // Here the later creator wins and the earlier one is freed, so one of the two is alive.
    EXPECT_TRUE(pFactory->SetNodeCreator("Counting", new CountingCreator(2)));
    EXPECT_EQ(SnCreatorsAlive, 1);
    EXPECT_TRUE(pFactory->HasNodeCreator("Counting"));

    VistaPropertyList oParams;
    oParams.SetValue("name", "n");
    std::unique_ptr<IVdfnNode> pNode(pFactory->CreateNode("Counting", oParams));
    ASSERT_NE(pNode, nullptr);
    EXPECT_EQ(pNode->GetNameForNameable(), "2:n");
    // An unknown type gives null and no exception.
    EXPECT_EQ(pFactory->CreateNode("NoSuchType", oParams), nullptr);

    const auto liNames = pFactory->GetNodeCreatorNames();
    EXPECT_NE(std::find(liNames.begin(), liNames.end(), "Counting"), liNames.end());
    EXPECT_TRUE(pFactory->UnSetNodeCreator("Counting"));
    EXPECT_EQ(SnCreatorsAlive, 0);
    EXPECT_FALSE(pFactory->HasNodeCreator("Counting"));
}

namespace {
// Declares another parameter each time it is asked.
class ChangingCreator : public CountingCreator {
public:
    ChangingCreator() : CountingCreator(0) {}
    // The first call names "p1", the second "p2" and so on, so asking more than once changes the
    // answer.
    std::optional<std::vector<VdfnParameterSpec>> GetParameters() const override {
        return std::vector<VdfnParameterSpec>{{"p" + std::to_string(++m_nAsked), "anything", ""}};
    }
    // Mutable because GetParameters is const but has to count its calls.
    mutable int m_nAsked = 0;
};
} // namespace

// A creator handed over a second time must not be freed twice.
TEST(VdfnNodeFactoryTest, TakesACreatorOverOnceAndAsksForItsParametersOnce) {
    auto* pFactory = VdfnNodeFactory::GetSingleton();
    auto* pCreator = new ChangingCreator;
    EXPECT_TRUE(pFactory->SetNodeCreator("Changing", pCreator));
    EXPECT_TRUE(pFactory->SetNodeCreator("Changing", pCreator));
    // A creator belongs to one name. Under a second one it would have two entries that free it, so
    // this is refused, while repeating the same pair above is accepted and changes nothing.
    EXPECT_FALSE(pFactory->SetNodeCreator("ChangingToo", pCreator));
    EXPECT_FALSE(pFactory->HasNodeCreator("ChangingToo"));
    EXPECT_EQ(SnCreatorsAlive, 1);
    // This creator is on the stack, so a refusal must leave it with the caller: deleting it would
    // be undefined behaviour.
    CountingCreator oUnnamed(9);
    EXPECT_FALSE(pFactory->SetNodeCreator("", &oUnnamed));
    EXPECT_FALSE(pFactory->HasNodeCreator(""));

    const auto oParameters = pFactory->GetParameters("Changing");
    ASSERT_TRUE(oParameters.has_value());
    ASSERT_EQ(oParameters->size(), 1u);
    EXPECT_EQ(oParameters->front().strName, "p1");
    // Two registrations and a query led to one call, so the factory answers from the parameters it
    // has kept.
    EXPECT_EQ(pCreator->m_nAsked, 1);
    EXPECT_TRUE(pFactory->UnSetNodeCreator("Changing"));
    // The one still alive is oUnnamed; the factory's creator is gone.
    EXPECT_EQ(SnCreatorsAlive, 1);
}

TEST(VdfnNodeFactoryTest, DefaultCreatorMakesAFreshNodeWhateverTheParameters) {
    TVdfnDefaultNodeCreate<TestSinkNode> oCreator;
    VistaPropertyList oParams;
    oParams.SetValue("anything", "1");
    std::unique_ptr<IVdfnNode> pFirst(oCreator.CreateNode(oParams));
    std::unique_ptr<IVdfnNode> pSecond(oCreator.CreateNode(VistaPropertyList()));
    ASSERT_TRUE(dynamic_cast<TestSinkNode*>(pFirst.get()));
    EXPECT_NE(pFirst, pSecond);
}

namespace {
int SnObjectsAlive = 0;

struct TrackedObject : IVdfnActionObject {
    TrackedObject() { ++SnObjectsAlive; }
    ~TrackedObject() override { --SnObjectsAlive; }
};

// One object with two polymorphic bases, whose addresses differ. The registry gets a pointer to
// each base and still has to free the object once.
struct TrackedBoth : IVdfnActionObject, IVistaTransformable {
    TrackedBoth() { ++SnObjectsAlive; }
    ~TrackedBoth() override { --SnObjectsAlive; }
    bool SetTranslation(const VistaVector3D&) override { return true; }
    bool GetTranslation(VistaVector3D&) const override { return true; }
};
} // namespace

TEST(VdfnObjectRegistryTest, OwnsWhatItHoldsAndFreesItOnceEach) {
    {
        // In an inner block, so that the registry is destroyed before the last count.
        VdfnObjectRegistry oRegistry;
        auto* pFirst = new TrackedObject;
        EXPECT_TRUE(oRegistry.SetObject("A", pFirst, nullptr));
        EXPECT_EQ(oRegistry.GetObject("A"), pFirst);
        EXPECT_EQ(oRegistry.GetObjectTransform("A"), nullptr);
        // Replacing the entry frees the first object, so pFirst must not be used from here on.
        EXPECT_TRUE(oRegistry.SetObject("A", new TrackedObject, nullptr));
        EXPECT_EQ(SnObjectsAlive, 1);

        auto* pBoth = new TrackedBoth;
        EXPECT_TRUE(oRegistry.SetObject("B", pBoth, pBoth));
        EXPECT_EQ(oRegistry.GetObjectTransform("B"), pBoth);
        // Handed over again: held once, freed once.
        EXPECT_TRUE(oRegistry.SetObject("B", pBoth, pBoth));
        // An object held under "B" cannot be taken under another name, through either of its two
        // pointers, nor be given again under "B" without its transform. The refusals leave the
        // entry as it was.
        EXPECT_FALSE(oRegistry.SetObject("C", pBoth, nullptr));
        EXPECT_FALSE(oRegistry.SetObject("C", nullptr, pBoth));
        EXPECT_FALSE(oRegistry.SetObject("B", pBoth, nullptr));
        EXPECT_EQ(oRegistry.GetObjectTransform("B"), pBoth);
        // On the stack, so the registry must neither keep nor delete it when it refuses the empty
        // name.
        TrackedObject oUnnamed;
        EXPECT_FALSE(oRegistry.SetObject("", &oUnnamed, nullptr));
        EXPECT_FALSE(oRegistry.SetObject("C", nullptr, nullptr));
        EXPECT_EQ(oRegistry.GetObjectNames(), (std::list<std::string>{"A", "B"}));
        EXPECT_EQ(oRegistry.GetObject("missing"), nullptr);
    }
    EXPECT_EQ(SnObjectsAlive, 0);
}

namespace {
class Lamp : public IVdfnActionObject {
public:
    std::string GetReflectionableType() const override { return "Lamp"; }
    int AddToBaseTypeList(std::list<std::string>& rList) const override {
        // The base adds its names first and Lamp appends its own, so the list runs from base to
        // derived and the result counts the names added.
        const int n = IVdfnActionObject::AddToBaseTypeList(rList);
        rList.push_back("Lamp");
        return n + 1;
    }
    float m_fBrightness = 0.0f;
};

class SetBrightness : public IVdfnActionObject::TActionSet<float> {
public:
    // The second argument has to equal what Lamp::GetReflectionableType returns: the test finds
    // this functor through a Lamp without any further registration.
    SetBrightness() : TActionSet<float>("brightness", "Lamp", "sets brightness") {}
    bool SetValue(IVdfnActionObject& rObject, const float& fValue) override {
        // The cast is unchecked, so the functor may only be called with a Lamp.
        static_cast<Lamp&>(rObject).m_fBrightness = fValue;
        return true;
    }
};

class GetBrightness : public IVdfnActionObject::TActionGet<float> {
public:
    GetBrightness() : TActionGet<float>("brightness", "Lamp", "returns brightness") {}
    // Forwards to the overload below, so the value is read in one place.
    float GetValue(const IVdfnActionObject& rObject) const override {
        float f = 0.0f;
        GetValue(rObject, f);
        return f;
    }
    bool GetValue(const IVdfnActionObject& rObject, float& fValue) const override {
        fValue = static_cast<const Lamp&>(rObject).m_fBrightness;
        return true;
    }
};

// Both are made during static initialization, before a test runs, and stay for the whole run.
auto* SpSetBrightness = new SetBrightness;
auto* SpGetBrightness = new GetBrightness;
} // namespace

TEST(VdfnActionObjectTest, FunctorLayersReportTypesForwardAndRefuseText) {
    Lamp oLamp;
    EXPECT_EQ(SpSetBrightness->GetSetterType(), typeid(float));
    EXPECT_EQ(SpGetBrightness->GetGetterType(), typeid(float));
    // Hands the value on to SetValue, as the brightness read afterwards shows.
    EXPECT_TRUE(SpSetBrightness->SetValueNoRef(oLamp, 0.75f));
    EXPECT_EQ(oLamp.m_fBrightness, 0.75f);
    EXPECT_EQ(SpGetBrightness->GetValue(oLamp), 0.75f);

    VistaProperty oText("brightness", "0.5");
    // These functors work on a float and do not convert text: setting from "0.5" fails, directly
    // or by name, and leaves 0.75 in place. The getter likewise leaves the text property
    // unchanged.
    EXPECT_FALSE((*SpSetBrightness)(oLamp, oText));
    EXPECT_FALSE(oLamp.SetPropertyByName("brightness", "0.5"));
    EXPECT_EQ(oLamp.m_fBrightness, 0.75f);
    EXPECT_FALSE((*SpGetBrightness)(oLamp, oText));
    EXPECT_EQ(oText.GetValue(), "0.5");

    const auto vecSetters = oLamp.GetSetFunctors();
    // The getter of the same name is not listed among the setters.
    ASSERT_EQ(vecSetters.size(), 1u);
    EXPECT_EQ(vecSetters[0], SpSetBrightness);
    EXPECT_EQ(oLamp.GetBaseTypeList(), (std::list<std::string>{"IVistaReflectionable", "Lamp"}));
    EXPECT_FALSE(oLamp.Pull());
}

namespace {
// Declares the one parameter it reads.
class DeclaringCreator : public VdfnNodeFactory::IVdfnNodeCreator {
public:
    IVdfnNode* CreateNode(const VistaPropertyList&) const override { return new TestSourceNode; }
    // CountingCreator does not override this, and the last test shows the result: an empty
    // optional, which means that any attribute is taken. An empty vector would mean that none is.
    std::optional<std::vector<VdfnParameterSpec>> GetParameters() const override {
        return std::vector<VdfnParameterSpec>{{"rate", "a number", "1"}};
    }
};

VistaPropertyList NodeWithParam(const std::string& strName) {
    VistaPropertyList oParam;
    oParam.SetValue(strName, "2");
    VistaPropertyList oNode;
    oNode.SetPropertyListValue("param", oParam);
    return oNode;
}
} // namespace

TEST(VdfnNodeFactoryTest, RefusesAnAttributeTheCreatorDoesNotDeclare) {
    auto* pFactory = VdfnNodeFactory::GetSingleton();
    pFactory->SetNodeCreator("Declaring", new DeclaringCreator);
    std::unique_ptr<IVdfnNode> pNode(pFactory->CreateNode("Declaring", NodeWithParam("rate")));
    EXPECT_NE(pNode, nullptr);
    // Caught by hand because the text is checked as well; reaching ADD_FAILURE means that nothing
    // was thrown. "rat" must not pass as a short form of "rate".
    try {
        pFactory->CreateNode("Declaring", NodeWithParam("rat"));
        ADD_FAILURE() << "a node was made";
    } catch (const VistaExceptionBase& oException) {
        EXPECT_EQ(oException.GetExceptionText(), "unknown parameter 'rat'; it takes: rate");
    }
    const auto oSpecs = pFactory->GetParameters("Declaring");
    ASSERT_TRUE(oSpecs.has_value());
    ASSERT_EQ(oSpecs->size(), 1u);
    EXPECT_EQ((*oSpecs)[0].strName, "rate");
    EXPECT_EQ((*oSpecs)[0].strDefault, "1");
    pFactory->UnSetNodeCreator("Declaring");
}

TEST(VdfnNodeFactoryTest, ACreatorThatDeclaresNothingTakesAnyAttribute) {
    auto* pFactory = VdfnNodeFactory::GetSingleton();
    pFactory->SetNodeCreator("Counting", new CountingCreator(3));
    std::unique_ptr<IVdfnNode> pNode(pFactory->CreateNode("Counting", NodeWithParam("whatever")));
    EXPECT_NE(pNode, nullptr);
    // An empty optional comes back both for a creator that declares nothing and for an unknown
    // type; HasNodeCreator tells the two apart.
    EXPECT_FALSE(pFactory->GetParameters("Counting").has_value());
    EXPECT_FALSE(pFactory->GetParameters("NoSuchType").has_value());
    pFactory->UnSetNodeCreator("Counting");
}
