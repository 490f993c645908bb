/*
 * Hands the shared input state to each new mouse node.
 */
#include <VistaDataFlowNet/VdfnMouseNodeCreate.h>

#include <VistaDataFlowNet/VdfnMouseNode.h>

VdfnMouseNodeCreate::VdfnMouseNodeCreate(const VdfnInputState* pInput) : m_pInput(pInput) {}

IVdfnNode* VdfnMouseNodeCreate::CreateNode(const VistaPropertyList&) const {
    return new VdfnMouseNode(m_pInput);
}

std::optional<std::vector<VdfnParameterSpec>> VdfnMouseNodeCreate::GetParameters() const {
    // An empty list declares that there are no parameters; an empty optional would be listed as
    // "not declared".
    return std::vector<VdfnParameterSpec>();
}
