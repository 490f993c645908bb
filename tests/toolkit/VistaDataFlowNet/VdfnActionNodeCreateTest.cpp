/*
 * Runs the creator of Action nodes against small object registries and checks the node it makes or
 * the exact text of its refusal. ParamsNaming builds the property list a graph file would yield,
 * and CreateError feeds it to the creator and turns the exception into a string that can be
 * compared. The last test goes the whole way from XML through the loader, factory and builder, to
 * see the creator's text arrive with file, line and node in front.
 */
#include <VistaAspects/VistaPropertyList.h>
#include <VistaBase/VistaExceptionBase.h>
#include <VistaDataFlowNet/VdfnActionNode.h>
#include <VistaDataFlowNet/VdfnActionNodeCreate.h>
#include <VistaDataFlowNet/VdfnActionObject.h>
#include <VistaDataFlowNet/VdfnGraphBuilder.h>
#include <VistaDataFlowNet/VdfnGraphLoader.h>
#include <VistaDataFlowNet/VdfnObjectRegistry.h>
#include <VistaDataFlowNet/VdfnStandardNodes.h>

#include <gtest/gtest.h>

namespace {
// Can be registered like any other object but is no IVdfnActionObject, so a lookup by name
// succeeds and the refusal has to come from the type check after it.
class PlainObject : public IVistaNameable {
public:
    std::string GetNameForNameable() const override { return "plain"; }
    void SetNameForNameable(const std::string&) override {}
};

// A null pcObject leaves out the whole "param" list, which stands for a missing parameter; an
// empty string is still passed on as a name and is refused as an unknown object.
VistaPropertyList ParamsNaming(const char* pcObject) {
    VistaPropertyList oParams;
    oParams.SetValue("name", "sphere");
    oParams.SetValue("type", "Action");
    if (pcObject != nullptr) {
        VistaPropertyList oSub;
        oSub.SetValue("object", pcObject);
        oParams.SetPropertyListValue("param", oSub);
    }
    return oParams;
}

std::string CreateError(const VdfnObjectRegistry& rRegistry, const char* pcObject) {
    VdfnObjectRegistry* pRegistry = const_cast<VdfnObjectRegistry*>(&rRegistry);
    try {
        // Holds the node in case creation succeeds after all, so that it is freed before "(no
        // error)" is returned and the comparison fails.
        std::unique_ptr<IVdfnNode> pNode(
            VdfnActionNodeCreate(pRegistry).CreateNode(ParamsNaming(pcObject)));
    } catch (const VistaExceptionBase& oException) {
        return oException.GetExceptionText();
    }
    return "(no error)";
}
} // namespace

TEST(VdfnActionNodeCreateTest, MakesANodeForTheNamedActionObject) {
    VdfnObjectRegistry oRegistry;
    auto* pObject = new IVdfnActionObject;
    oRegistry.SetObject("SphereColor", pObject, nullptr);
    std::unique_ptr<IVdfnNode> pNode(
        VdfnActionNodeCreate(&oRegistry).CreateNode(ParamsNaming("SphereColor")));
    auto* pAction = dynamic_cast<VdfnActionNode*>(pNode.get());
    ASSERT_NE(pAction, nullptr);
    EXPECT_EQ(pAction->GetActionObject(), pObject);
}

TEST(VdfnActionNodeCreateTest, RefusesWhatDoesNotNameAnActionObject) {
    // The objects are registered as SphereColor, SpherePosition, Plain, while the messages list
    // Plain first: the expected list is alphabetical, not in order of registration.
    VdfnObjectRegistry oEmpty;
    VdfnObjectRegistry oRegistry;
    oRegistry.SetObject("SphereColor", new IVdfnActionObject, nullptr);
    oRegistry.SetObject("SpherePosition", new IVdfnActionObject, nullptr);
    oRegistry.SetObject("Plain", new PlainObject, nullptr);
    const struct {
        const VdfnObjectRegistry& rRegistry;
        const char* pcObject;
        const char* pcMessage;
    } aCases[] = {
        {oRegistry, "Sphere",
         "unknown object 'Sphere' (registered objects: Plain, SphereColor, SpherePosition)"},
        {oRegistry, "",
         "unknown object '' (registered objects: Plain, SphereColor, SpherePosition)"},
        {oEmpty, "SphereColor", "unknown object 'SphereColor' (no objects are registered)"},
        {oRegistry, nullptr, "the parameter 'object' is missing"},
        {oRegistry, "Plain", "object 'Plain' is not an action object"},
        // Quoted escaped: the message stays one line.
        {oRegistry, "Sphere\nColor",
         "unknown object 'Sphere\\nColor' (registered objects: Plain, SphereColor, "
         "SpherePosition)"},
    };
    for (const auto& oCase : aCases)
        EXPECT_EQ(CreateError(oCase.rRegistry, oCase.pcObject), oCase.pcMessage)
            << (oCase.pcObject != nullptr ? oCase.pcObject : "(no parameter)");
}

TEST(VdfnActionNodeCreateTest, TheBuilderNamesTheNodeWithTheCreatorsMessage) {
    // Static because its address goes to the process-wide factory, which outlives this test's
    // body.
    static VdfnObjectRegistry SoRegistry;
    SoRegistry.SetObject("SphereColor", new IVdfnActionObject, nullptr);
    VdfnRegisterStandardNodes(VdfnNodeFactory::GetSingleton(), &SoRegistry);
    try {
        // The node stands on the second line of the text, hence "g.xml:2"; the builder's part of
        // the message ends after "(Action): " and the creator's own text follows unchanged.
        VdfnGraphBuilder(VdfnNodeFactory::GetSingleton())
            .Build(VdfnGraphLoader::ParseString(
                "<graph>\n<node name=\"sphere\" type=\"Action\"><param object=\"SphereColour\"/>"
                "</node>\n</graph>",
                "g.xml"));
        FAIL() << "no error";
    } catch (const VistaExceptionBase& oException) {
        EXPECT_EQ(oException.GetExceptionText(),
                  "g.xml:2: node 'sphere' (Action): unknown object 'SphereColour' (registered "
                  "objects: SphereColor)");
    }
}
