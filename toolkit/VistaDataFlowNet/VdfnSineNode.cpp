/*
 * Computes a sine wave from one float port into another: PrepareEvaluationRun() caches the typed
 * in-port, which DoEvalNode() then reads, so it has to run again after a binding change.
 */
#include <VistaDataFlowNet/VdfnSineNode.h>

#include <VistaDataFlowNet/VdfnPortTypeCompare.h>

#include <cmath>

VdfnSineNode::VdfnSineNode(const Wave& rWave) : m_oWave(rWave), m_pOut(new TVdfnPort<float>) {
    RegisterOutPort("out", m_pOut);
    RegisterInPortPrototype("x", new TVdfnPortTypeCompare<TVdfnPort<float>>);
}

bool VdfnSineNode::GetIsValid() const {
    return m_pIn != nullptr;
}

bool VdfnSineNode::PrepareEvaluationRun() {
    // A null port or one of another type casts to null, which makes the node invalid.
    m_pIn = dynamic_cast<TVdfnPort<float>*>(GetInPort("x"));
    return GetIsValid();
}

bool VdfnSineNode::DoEvalNode() {
    if (!GetIsValid())
        return false;
    m_pOut->SetValue(Compute(m_oWave, m_pIn->GetValue()), GetUpdateTimeStamp());
    return true;
}

float VdfnSineNode::Compute(const Wave& rWave, float fX) {
    constexpr double SdTwoPi = 6.283185307179586476925286766559;
    // SdTwoPi stands first so that each product is formed in double. With the default wave, x =
    // 0.25 gives the angle pi/2 and the result 1.
    const double dAngle = SdTwoPi * rWave.fFrequency * fX + rWave.fPhase;
    return static_cast<float>(rWave.fOffset + rWave.fAmplitude * std::sin(dAngle));
}
