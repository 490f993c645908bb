#pragma once

#include <VistaDataFlowNet/VdfnNodeFactory.h>

// Makes "RandomNumber" nodes from the parameters "min" (default 0) and "max" (default 1) in the
// sub-list "param". A parameter that is present but not a finite number within float range
// throws a VistaExceptionBase, so a mistyped bound fails the graph build instead of turning into
// 0; so do bounds so far apart that the range would be infinite.
class RandomNumberDfnNodeCreate : public VdfnNodeFactory::IVdfnNodeCreator {
public:
    IVdfnNode* CreateNode(const VistaPropertyList& oParams) const override;
    std::optional<std::vector<VdfnParameterSpec>> GetParameters() const override;
    ~RandomNumberDfnNodeCreate() override;
};
