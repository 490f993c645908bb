/*
 * Builds a sine node from a property list and describes the same four parameters by name, accepted
 * values and default.
 */
#include <VistaDataFlowNet/VdfnSineNodeCreate.h>

#include <VistaDataFlowNet/VdfnParameterReader.h>
#include <VistaDataFlowNet/VdfnSineNode.h>

IVdfnNode* VdfnSineNodeCreate::CreateNode(const VistaPropertyList& oParams) const {
    const VdfnParameterReader oReader(oParams);
    // The member initialisers of Wave are the defaults: each field is passed as the fallback for
    // its own parameter.
    VdfnSineNode::Wave oWave;
    oWave.fAmplitude = oReader.GetFloat("amplitude", oWave.fAmplitude);
    oWave.fFrequency = oReader.GetFloat("frequency", oWave.fFrequency);
    oWave.fPhase = oReader.GetFloat("phase", oWave.fPhase);
    oWave.fOffset = oReader.GetFloat("offset", oWave.fOffset);
    return new VdfnSineNode(oWave);
}

std::optional<std::vector<VdfnParameterSpec>> VdfnSineNodeCreate::GetParameters() const {
    // The default texts repeat the initialisers of VdfnSineNode::Wave (1, 1, 0, 0), so a change
    // there has to be made here too.
    return std::vector<VdfnParameterSpec>{
        {"amplitude", "a number within float range", "1"},
        {"frequency", "a number within float range, in cycles per unit of x", "1"},
        {"phase", "a number within float range, in radians", "0"},
        {"offset", "a number within float range", "0"}};
}
