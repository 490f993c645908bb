/*
 * Turns the "key" parameter into a key code, so that a node exists only for a valid key, and
 * describes parameter and ports for listings.
 */
#include <VistaDataFlowNet/VdfnKeyboardNodeCreate.h>

#include <VistaBase/VistaExceptionBase.h>
#include <VistaDataFlowNet/VdfnInputState.h>
#include <VistaDataFlowNet/VdfnKeyboardNode.h>
#include <VistaDataFlowNet/VdfnParameterReader.h>

VdfnKeyboardNodeCreate::VdfnKeyboardNodeCreate(const VdfnInputState* pInput) : m_pInput(pInput) {}

IVdfnNode* VdfnKeyboardNodeCreate::CreateNode(const VistaPropertyList& oParams) const {
    int nKey = 0;
    std::string strError;
    // ParseKeyName() supplies the reason, and the prefix added here tells the user which parameter
    // it concerns.
    if (!VdfnInputState::ParseKeyName(VdfnParameterReader(oParams).GetRequiredString("key"), nKey,
                                      strError))
        VISTA_THROW("parameter 'key': " + strError);
    return new VdfnKeyboardNode(m_pInput, nKey);
}

std::optional<std::vector<VdfnParameterSpec>> VdfnKeyboardNodeCreate::GetParameters() const {
    // The empty default marks the parameter as required in VdfnListing.
    return std::vector<VdfnParameterSpec>{
        {"key", "one character, or space, return, left, right, up or down", ""}};
}

// VdfnListing prints this text in place of saying that the ports depend on the required parameter.
std::string VdfnKeyboardNodeCreate::GetPortsOrigin() const {
    return "the same for every key: no in-ports; out-ports down: float, presses: int";
}
