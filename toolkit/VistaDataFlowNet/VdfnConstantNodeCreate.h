#pragma once

#include <VistaDataFlowNet/VdfnNodeFactory.h>

// Makes "Constant" nodes. The parameter "value" is a number whose nearest float is finite, or
// inf, -inf or nan; 0 when it is missing. Anything else throws a VistaExceptionBase.
class VdfnConstantNodeCreate : public VdfnNodeFactory::IVdfnNodeCreator {
public:
    IVdfnNode* CreateNode(const VistaPropertyList& oParams) const override;
    std::optional<std::vector<VdfnParameterSpec>> GetParameters() const override;
};
