#pragma once

#include <VistaDataFlowNet/VdfnNodeFactory.h>

class VdfnObjectRegistry;

// Makes "Action" nodes for the object that the parameter "object" names in the registry. A
// missing parameter, an unknown name (the message lists the registered names) or an object that
// is not an action object throws a VistaExceptionBase.
class VdfnActionNodeCreate : public VdfnNodeFactory::IVdfnNodeCreator {
public:
    explicit VdfnActionNodeCreate(VdfnObjectRegistry* pRegistry);

    IVdfnNode* CreateNode(const VistaPropertyList& oParams) const override;
    std::optional<std::vector<VdfnParameterSpec>> GetParameters() const override;
    std::string GetPortsOrigin() const override;

private:
    VdfnObjectRegistry* m_pRegistry;
};
