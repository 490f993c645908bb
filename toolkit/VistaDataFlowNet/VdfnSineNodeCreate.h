#pragma once

#include <VistaDataFlowNet/VdfnNodeFactory.h>

// Makes "Sine" nodes from the parameters "amplitude" (default 1), "frequency" (default 1),
// "phase" (radians, default 0) and "offset" (default 0), each a number whose nearest float is
// finite; anything else throws a VistaExceptionBase naming the parameter and its text.
class VdfnSineNodeCreate : public VdfnNodeFactory::IVdfnNodeCreator {
public:
    IVdfnNode* CreateNode(const VistaPropertyList& oParams) const override;
    std::optional<std::vector<VdfnParameterSpec>> GetParameters() const override;
};
