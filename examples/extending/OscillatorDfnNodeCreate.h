#pragma once

#include <VistaDataFlowNet/VdfnNodeFactory.h>

// Makes "Oscillator" nodes from the parameters "amplitude" (default 1), "frequency" in hertz
// (default 1) and "offset" (default 0) of the node's <param> element. A parameter that is not a
// number throws the property list's VistaExceptionBase, which the graph builder reports with the
// node's file, line, name and type.
class OscillatorDfnNodeCreate : public VdfnNodeFactory::IVdfnNodeCreator {
public:
    IVdfnNode* CreateNode(const VistaPropertyList& oParams) const override;
};
