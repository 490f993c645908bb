/*
 * Fills a node factory with one creator per type name, in two independent calls: one for the
 * general nodes and one for the nodes that depend on an input state. Types without a creator class
 * of their own go through TVdfnDefaultNodeCreate.
 */
#include <VistaDataFlowNet/VdfnStandardNodes.h>

#include <VistaDataFlowNet/VdfnActionNodeCreate.h>
#include <VistaDataFlowNet/VdfnArithmeticNodeCreate.h>
#include <VistaDataFlowNet/VdfnCompose3DVectorNode.h>
#include <VistaDataFlowNet/VdfnConstantNodeCreate.h>
#include <VistaDataFlowNet/VdfnDecompose3DVectorNode.h>
#include <VistaDataFlowNet/VdfnKeyboardNodeCreate.h>
#include <VistaDataFlowNet/VdfnMouseNodeCreate.h>
#include <VistaDataFlowNet/VdfnNodeFactory.h>
#include <VistaDataFlowNet/VdfnSineNodeCreate.h>
#include <VistaDataFlowNet/VdfnTimerNode.h>

void VdfnRegisterStandardNodes(VdfnNodeFactory* pFactory, VdfnObjectRegistry* pRegistry) {
    // The creators are handed over as raw pointers; nothing in this function keeps or deletes
    // them.
    pFactory->SetNodeCreator("Timer", new TVdfnDefaultNodeCreate<VdfnTimerNode>);
    pFactory->SetNodeCreator("Constant", new VdfnConstantNodeCreate);
    pFactory->SetNodeCreator("Compose3DVector",
                             new TVdfnDefaultNodeCreate<VdfnCompose3DVectorNode>);
    pFactory->SetNodeCreator("Decompose3DVector",
                             new TVdfnDefaultNodeCreate<VdfnDecompose3DVectorNode>);
    pFactory->SetNodeCreator("Action", new VdfnActionNodeCreate(pRegistry));
    // Each operation listed by the arithmetic node becomes a node type named by its pcType, so one
    // added to that list is registered without a change here.
    for (const VdfnArithmeticNode::Operation& rOperation : VdfnArithmeticNode::GetOperations())
        pFactory->SetNodeCreator(rOperation.pcType, new VdfnArithmeticNodeCreate(rOperation));
    pFactory->SetNodeCreator("Sine", new VdfnSineNodeCreate);
}

void VdfnRegisterInputNodes(VdfnNodeFactory* pFactory, const VdfnInputState* pInput) {
    // Both creators get the same pointer, so the two node types read one input state.
    pFactory->SetNodeCreator("Keyboard", new VdfnKeyboardNodeCreate(pInput));
    pFactory->SetNodeCreator("Mouse", new VdfnMouseNodeCreate(pInput));
}
