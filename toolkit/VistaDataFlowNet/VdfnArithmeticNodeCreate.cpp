/*
 * Hands its one operation to each node it makes; the nodes keep a reference too, so the operation
 * must outlive them as well.
 */
#include <VistaDataFlowNet/VdfnArithmeticNodeCreate.h>

VdfnArithmeticNodeCreate::VdfnArithmeticNodeCreate(const VdfnArithmeticNode::Operation& rOperation)
    : m_rOperation(rOperation) {}

IVdfnNode* VdfnArithmeticNodeCreate::CreateNode(const VistaPropertyList&) const {
    return new VdfnArithmeticNode(m_rOperation);
}

std::optional<std::vector<VdfnParameterSpec>> VdfnArithmeticNodeCreate::GetParameters() const {
    return std::vector<VdfnParameterSpec>();
}
