/*
 * Takes the value at construction but publishes it only when first evaluated; later evaluations
 * succeed without touching the port.
 */
#include <VistaDataFlowNet/VdfnConstantNode.h>

VdfnConstantNode::VdfnConstantNode(float fValue) : m_pOut(new TVdfnPort<float>), m_fValue(fValue) {
    RegisterOutPort("out", m_pOut);
}

bool VdfnConstantNode::DoEvalNode() {
    if (!m_bWritten) {
        m_bWritten = true;
        m_pOut->SetValue(m_fValue, GetUpdateTimeStamp());
    }
    return true;
}
