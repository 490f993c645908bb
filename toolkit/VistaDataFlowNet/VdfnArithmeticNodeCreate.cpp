#include <VistaDataFlowNet/VdfnArithmeticNodeCreate.h>

VdfnArithmeticNodeCreate::VdfnArithmeticNodeCreate(const VdfnArithmeticNode::Operation& rOperation)
    : m_rOperation(rOperation) {}

IVdfnNode* VdfnArithmeticNodeCreate::CreateNode(const VistaPropertyList&) const {
    return new VdfnArithmeticNode(m_rOperation);
}

const std::vector<VdfnParameterSpec>* VdfnArithmeticNodeCreate::GetParameters() const {
    static const std::vector<VdfnParameterSpec> SvecNone;
    return &SvecNone;
}
