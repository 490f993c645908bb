/*
 * Copies one key's state from the shared input state to two out-ports at each evaluation,
 * comparing with the value last written so that an unchanged port keeps its time stamp.
 */
#include <VistaDataFlowNet/VdfnKeyboardNode.h>

#include <VistaDataFlowNet/VdfnInputState.h>

VdfnKeyboardNode::VdfnKeyboardNode(const VdfnInputState* pInput, int nKey)
    : m_pInput(pInput), m_nKey(nKey), m_pOutDown(new TVdfnPort<float>),
      m_pOutPresses(new TVdfnPort<int>) {
    RegisterOutPort("down", m_pOutDown);
    RegisterOutPort("presses", m_pOutPresses);
    SetEvaluationFlag(true);
}

bool VdfnKeyboardNode::DoEvalNode() {
    const float fDown = m_pInput->GetIsKeyDown(m_nKey) ? 1.0f : 0.0f;
    const int nPresses = m_pInput->GetKeyPresses(m_nKey);
    // m_bWritten forces the first write even when the value equals what the new port already
    // holds.
    if (!m_bWritten || fDown != m_pOutDown->GetValue())
        m_pOutDown->SetValue(fDown, GetUpdateTimeStamp());
    if (!m_bWritten || nPresses != m_pOutPresses->GetValue())
        m_pOutPresses->SetValue(nPresses, GetUpdateTimeStamp());
    m_bWritten = true;
    return true;
}
