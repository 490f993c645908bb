#pragma once

#include <VistaDataFlowNet/VdfnNodeFactory.h>

class VdfnInputState;

// Makes "Mouse" nodes; they take no parameters.
class VdfnMouseNodeCreate : public VdfnNodeFactory::IVdfnNodeCreator {
public:
    // The state is shared, not owned; it must outlive the nodes.
    explicit VdfnMouseNodeCreate(const VdfnInputState* pInput);

    IVdfnNode* CreateNode(const VistaPropertyList& oParams) const override;
    std::optional<std::vector<VdfnParameterSpec>> GetParameters() const override;

private:
    const VdfnInputState* m_pInput;
};
