#pragma once

#include <VistaDataFlowNet/VdfnNodeFactory.h>

// The creator of "BenchSource" nodes: the parameter "channels" gives the number of out-ports.
class BenchSourceNodeCreate : public VdfnNodeFactory::IVdfnNodeCreator {
public:
    IVdfnNode* CreateNode(const VistaPropertyList& rParams) const override;
};
