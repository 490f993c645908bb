/*
 * Builds an oscillator node from a property list and, separately, describes the parameters it
 * reads as text.
 */
#include "OscillatorDfnNodeCreate.h"

#include "OscillatorDfnNode.h"

#include <VistaDataFlowNet/VdfnParameterReader.h>

IVdfnNode* OscillatorDfnNodeCreate::CreateNode(const VistaPropertyList& oParams) const {
    // A parameter the node's <param> element lacks takes its default.
    const VdfnParameterReader oReader(oParams);
    return new OscillatorDfnNode(oReader.GetFloat("amplitude", 1.0f),
                                 oReader.GetFloat("frequency", 1.0f),
                                 oReader.GetFloat("offset", 0.0f));
}

std::optional<std::vector<VdfnParameterSpec>> OscillatorDfnNodeCreate::GetParameters() const {
    // Names and defaults repeat by hand what CreateNode reads, the defaults as text (1.0f there,
    // "1" here), so change both together.
    return std::vector<VdfnParameterSpec>{{"amplitude", "a finite number", "1"},
                                          {"frequency", "a finite number, in hertz", "1"},
                                          {"offset", "a finite number", "0"}};
}
