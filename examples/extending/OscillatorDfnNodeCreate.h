#pragma once

#include <VistaDataFlowNet/VdfnNodeFactory.h>

// Makes "Oscillator" nodes from the parameters "amplitude" (default 1), "frequency" in hertz
// (default 1) and "offset" (default 0) of the node's <param> element. A parameter that is not a
// finite number throws the parameter reader's VistaExceptionBase, which the graph builder reports
// with the node's file, line, name and type; so does an attribute of another name.
class OscillatorDfnNodeCreate : public VdfnNodeFactory::IVdfnNodeCreator {
public:
    IVdfnNode* CreateNode(const VistaPropertyList& oParams) const override;
    std::optional<std::vector<VdfnParameterSpec>> GetParameters() const override;
};
