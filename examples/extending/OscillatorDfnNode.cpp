#include "OscillatorDfnNode.h"

#include <VistaDataFlowNet/VdfnPortTypeCompare.h>

#include <cmath>

OscillatorDfnNode::OscillatorDfnNode(float fAmplitude, float fFrequency, float fOffset)
    : m_fAmplitude(fAmplitude), m_fFrequency(fFrequency), m_fOffset(fOffset),
      m_pOut(new TVdfnPort<float>(fOffset)) {
    // The base takes both over; the graph builder checks edges against the prototype's type.
    RegisterOutPort("out", m_pOut);
    RegisterInPortPrototype("time", new TVdfnPortTypeCompare<TVdfnPort<float>>);
}

OscillatorDfnNode::~OscillatorDfnNode() = default;

bool OscillatorDfnNode::PrepareEvaluationRun() {
    m_pInTime = dynamic_cast<TVdfnPort<float>*>(GetInPort("time"));
    return GetIsValid();
}

bool OscillatorDfnNode::GetIsValid() const {
    return m_pInTime != nullptr;
}

bool OscillatorDfnNode::DoEvalNode() {
    const double dPhase = 2.0 * M_PI * m_fFrequency * m_pInTime->GetValue();
    const float fValue = m_fOffset + m_fAmplitude * static_cast<float>(std::sin(dPhase));
    // A write is value, the node's time stamp, counter + 1: readers see the counter change.
    m_pOut->SetValue(fValue, GetUpdateTimeStamp());
    return true;
}
