/*
 * Builds a fixed-value node from one optional parameter and describes that parameter.
 */
#include <VistaDataFlowNet/VdfnConstantNodeCreate.h>

#include <VistaDataFlowNet/VdfnConstantNode.h>
#include <VistaDataFlowNet/VdfnParameterReader.h>

IVdfnNode* VdfnConstantNodeCreate::CreateNode(const VistaPropertyList& oParams) const {
    // Infinity is a value a graph may well mean.
    return new VdfnConstantNode(VdfnParameterReader(oParams).GetFloat(
        "value", 0.0f, VdfnParameterReader::eNonFinite::ACCEPT));
}

std::optional<std::vector<VdfnParameterSpec>> VdfnConstantNodeCreate::GetParameters() const {
    // The default text "0" has to agree with the 0.0f that CreateNode() falls back to; change both
    // together.
    return std::vector<VdfnParameterSpec>{
        {"value", "a number within float range, inf, -inf or nan", "0"}};
}
