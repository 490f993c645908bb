/*
 * Spreads one vector port over four float ports, skipping the work while the input's update
 * counter stands still. PrepareEvaluationRun() must come first, as it fetches the port that
 * DoEvalNode() reads.
 */
#include <VistaDataFlowNet/VdfnDecompose3DVectorNode.h>

#include <VistaDataFlowNet/VdfnPortTypeCompare.h>

VdfnDecompose3DVectorNode::VdfnDecompose3DVectorNode()
    : m_apOut{new TVdfnPort<float>, new TVdfnPort<float>, new TVdfnPort<float>,
              new TVdfnPort<float>} {
    RegisterInPortPrototype("in", new TVdfnPortTypeCompare<TVdfnPort<VistaVector3D>>);
    const char* const apcNames[] = {"x", "y", "z", "w"};
    for (int n = 0; n < 4; ++n)
        RegisterOutPort(apcNames[n], m_apOut[n]);
}

bool VdfnDecompose3DVectorNode::GetIsValid() const {
    return m_pIn != nullptr;
}

bool VdfnDecompose3DVectorNode::PrepareEvaluationRun() {
    m_pIn = dynamic_cast<TVdfnPort<VistaVector3D>*>(GetInPort("in"));
    // A newly bound port may happen to have the counter value of the old one, so the comparison
    // alone could leave the old components in the outputs.
    m_bWritten = false;
    return GetIsValid();
}

bool VdfnDecompose3DVectorNode::DoEvalNode() {
    if (m_pIn == nullptr)
        return false;
    if (m_bWritten && m_pIn->GetUpdateCounter() == m_nLastInput)
        return true;
    m_bWritten = true;
    m_nLastInput = m_pIn->GetUpdateCounter();
    const VistaVector3D& v3In = m_pIn->GetValue();
    for (int n = 0; n < 4; ++n)
        m_apOut[n]->SetValue(v3In[n], GetUpdateTimeStamp());
    return true;
}
