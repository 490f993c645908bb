#pragma once

#include <VistaDataFlowNet/VdfnNodeFactory.h>

class VdfnInputState;

// Makes "Keyboard" nodes for the key that the parameter "key" names (one character, or space,
// return, left, right, up or down); a missing or unknown key throws a VistaExceptionBase.
class VdfnKeyboardNodeCreate : public VdfnNodeFactory::IVdfnNodeCreator {
public:
    // The state is shared, not owned; it must outlive the nodes.
    explicit VdfnKeyboardNodeCreate(const VdfnInputState* pInput);

    IVdfnNode* CreateNode(const VistaPropertyList& oParams) const override;
    std::optional<std::vector<VdfnParameterSpec>> GetParameters() const override;
    // The key is required, yet the ports are the same for every key.
    std::string GetPortsOrigin() const override;

private:
    const VdfnInputState* m_pInput;
};
