#pragma once

#include <VistaDataFlowNet/VdfnNodeFactory.h>

// The creator of "Python" nodes: reads the script path from the parameter "path" and builds a
// PyDfnNode that runs it. A missing "path" ends the process. The caller owns the node.
class PyDfnNodeCreate : public VdfnNodeFactory::IVdfnNodeCreator {
public:
    IVdfnNode* CreateNode(const VistaPropertyList& rParams) const override;
    std::optional<std::vector<VdfnParameterSpec>> GetParameters() const override;
};
