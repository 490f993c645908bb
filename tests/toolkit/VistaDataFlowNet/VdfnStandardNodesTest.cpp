/*
 * Registers the standard node types with the factory singleton and checks what the factory then
 * offers under their names. One test creates a node per name and checks its class with
 * dynamic_cast; the other compares the names of the declared parameters, order included. The
 * factory is shared by the whole process, so the registrations of one test are still there when
 * the other runs, while each test hands over an object registry of its own.
 */
#include <VistaAspects/VistaPropertyList.h>
#include <VistaBase/VistaVector3D.h>
#include <VistaDataFlowNet/VdfnActionNode.h>
#include <VistaDataFlowNet/VdfnActionObject.h>
#include <VistaDataFlowNet/VdfnArithmeticNode.h>
#include <VistaDataFlowNet/VdfnCompose3DVectorNode.h>
#include <VistaDataFlowNet/VdfnConstantNode.h>
#include <VistaDataFlowNet/VdfnDecompose3DVectorNode.h>
#include <VistaDataFlowNet/VdfnNodeFactory.h>
#include <VistaDataFlowNet/VdfnObjectRegistry.h>
#include <VistaDataFlowNet/VdfnSineNode.h>
#include <VistaDataFlowNet/VdfnStandardNodes.h>
#include <VistaDataFlowNet/VdfnTimerNode.h>

#include <gtest/gtest.h>

#include <memory>

TEST(VdfnStandardNodesTest, RegistersTheToolkitsNodeTypes) {
    // Static for two reasons: its address goes to a factory that outlives this test body, and the
    // captureless lambda in the "Action" row can name it only if it has static storage.
    static VdfnObjectRegistry SoRegistry;
    SoRegistry.SetObject("Thing", new IVdfnActionObject, nullptr);
    VdfnNodeFactory* pFactory = VdfnNodeFactory::GetSingleton();
    VdfnRegisterStandardNodes(pFactory, &SoRegistry);

    // Only "Action" needs a parameter.
    VistaPropertyList oActionParams;
    // The object's name sits one level down: the creator gets a list whose "param" entry is itself
    // a list with the key "object".
    VistaPropertyList oSub;
    oSub.SetValue("object", "Thing");
    oActionParams.SetPropertyListValue("param", oSub);
    const struct {
        const char* pcType;
        bool (*pfIsRightClass)(const IVdfnNode*);
    } aTypes[] = {
        {"Timer",
         [](const IVdfnNode* p) { return dynamic_cast<const VdfnTimerNode*>(p) != nullptr; }},
        {"Constant",
         [](const IVdfnNode* p) { return dynamic_cast<const VdfnConstantNode*>(p) != nullptr; }},
        {"Compose3DVector",
         [](const IVdfnNode* p) {
             return dynamic_cast<const VdfnCompose3DVectorNode*>(p) != nullptr;
         }},
        {"Decompose3DVector",
         [](const IVdfnNode* p) {
             return dynamic_cast<const VdfnDecompose3DVectorNode*>(p) != nullptr;
         }},
        {"Action",
         [](const IVdfnNode* p) {
             // The class alone would not show that the parameter was used, so this row also wants
             // the very object registered as "Thing".
             const auto* pAction = dynamic_cast<const VdfnActionNode*>(p);
             return pAction != nullptr &&
                    pAction->GetActionObject() == SoRegistry.GetObject("Thing");
         }},
        {"Sine",
         [](const IVdfnNode* p) { return dynamic_cast<const VdfnSineNode*>(p) != nullptr; }},
    };
    for (const auto& oType : aTypes) {
        ASSERT_TRUE(pFactory->HasNodeCreator(oType.pcType)) << oType.pcType;
        const bool bAction = std::string(oType.pcType) == "Action";
        std::unique_ptr<IVdfnNode> pNode(
            pFactory->CreateNode(oType.pcType, bAction ? oActionParams : VistaPropertyList()));
        // dynamic_cast on a null pointer gives null, so a creator that returned no node fails here
        // instead of crashing.
        EXPECT_TRUE(oType.pfIsRightClass(pNode.get())) << oType.pcType;
    }
    // The names come from the arithmetic node's own table, so an operation added there is covered
    // without a change here.
    for (const VdfnArithmeticNode::Operation& rOperation : VdfnArithmeticNode::GetOperations()) {
        std::unique_ptr<IVdfnNode> pNode(
            pFactory->CreateNode(rOperation.pcType, VistaPropertyList()));
        ASSERT_NE(dynamic_cast<const VdfnArithmeticNode*>(pNode.get()), nullptr)
            << rOperation.pcType;
        EXPECT_EQ(pNode->GetInPortNames().size(), rOperation.vecInPorts.size())
            << rOperation.pcType;
    }
}

TEST(VdfnStandardNodesTest, EachTypeDeclaresTheParametersItReads) {
    // Left empty, as this test asks only for declarations and creates no node.
    static VdfnObjectRegistry SoRegistry;
    VdfnNodeFactory* pFactory = VdfnNodeFactory::GetSingleton();
    VdfnRegisterStandardNodes(pFactory, &SoRegistry);
    const struct {
        const char* pcType;
        std::vector<std::string> vecNames;
    } aTypes[] = {{"Timer", {}},
                  {"Constant", {"value"}},
                  {"Compose3DVector", {}},
                  {"Decompose3DVector", {}},
                  {"Action", {"object"}},
                  {"Add", {}},
                  {"Subtract", {}},
                  {"Multiply", {}},
                  {"Divide", {}},
                  {"Clamp", {}},
                  {"Lerp", {}},
                  {"Sine", {"amplitude", "frequency", "phase", "offset"}}};
    for (const auto& oType : aTypes) {
        const auto oSpecs = pFactory->GetParameters(oType.pcType);
        // A missing value and an empty list differ: "Timer" must have a list, and that list must
        // be empty.
        ASSERT_TRUE(oSpecs.has_value()) << oType.pcType;
        std::vector<std::string> vecNames;
        for (const VdfnParameterSpec& oSpec : *oSpecs)
            vecNames.push_back(oSpec.strName);
        EXPECT_EQ(vecNames, oType.vecNames) << oType.pcType;
    }
}
