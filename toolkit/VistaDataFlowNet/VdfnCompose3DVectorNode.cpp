/*
 * Gathers float ports into one vector port, using the inputs' update counters to skip evaluations
 * that would write the same value again. PrepareEvaluationRun() looks the ports up by name and
 * must run before DoEvalNode() and after each change of binding, since raw port pointers are kept
 * in between.
 */
#include <VistaDataFlowNet/VdfnCompose3DVectorNode.h>

#include <VistaDataFlowNet/VdfnPortTypeCompare.h>

namespace {
// The position here is the index in m_apIn; the last entry is the optional one.
const char* const SapcInPorts[] = {"x", "y", "z", "w"};
}

VdfnCompose3DVectorNode::VdfnCompose3DVectorNode() : m_pOut(new TVdfnPort<VistaVector3D>) {
    RegisterOutPort("out", m_pOut);
    for (const char* pcName : SapcInPorts)
        RegisterInPortPrototype(pcName, new TVdfnPortTypeCompare<TVdfnPort<float>>);
}

bool VdfnCompose3DVectorNode::GetIsValid() const {
    return m_apIn[0] != nullptr && m_apIn[1] != nullptr && m_apIn[2] != nullptr;
}

bool VdfnCompose3DVectorNode::PrepareEvaluationRun() {
    for (int n = 0; n < 4; ++n)
        m_apIn[n] = dynamic_cast<TVdfnPort<float>*>(GetInPort(SapcInPorts[n]));
    // A new binding may carry another value; the next evaluation writes in any case.
    m_bWritten = false;
    return GetIsValid();
}

bool VdfnCompose3DVectorNode::GetIsInPortRequired(const std::string& strName) const {
    return strName != SapcInPorts[3];
}

bool VdfnCompose3DVectorNode::DoEvalNode() {
    if (!GetIsValid())
        return false;
    // Counters of 3, 5 and 2 sum to 10; when the second moves to 6 the sum is 11 and the vector is
    // written again.
    const unsigned int nInputs = SumInputCounters();
    if (m_bWritten && nInputs == m_nLastInputs)
        return true;
    m_bWritten = true;
    m_nLastInputs = nInputs;
    const float fW = m_apIn[3] != nullptr ? m_apIn[3]->GetValue() : 1.0f;
    m_pOut->SetValue(
        VistaVector3D(m_apIn[0]->GetValue(), m_apIn[1]->GetValue(), m_apIn[2]->GetValue(), fW),
        GetUpdateTimeStamp());
    return true;
}

unsigned int VdfnCompose3DVectorNode::SumInputCounters() const {
    unsigned int nSum = 0;
    for (const TVdfnPort<float>* pIn : m_apIn)
        if (pIn != nullptr)
            nSum += pIn->GetUpdateCounter();
    return nSum;
}
