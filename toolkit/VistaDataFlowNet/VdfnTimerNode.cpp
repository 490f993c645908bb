/*
 * Writes the update time and its change since the previous evaluation to two ports, remembering
 * the last time between calls.
 */
#include <VistaDataFlowNet/VdfnTimerNode.h>

VdfnTimerNode::VdfnTimerNode() : m_pOutTime(new TVdfnPort<float>), m_pOutDt(new TVdfnPort<float>) {
    RegisterOutPort("time", m_pOutTime);
    RegisterOutPort("dt", m_pOutDt);
    SetEvaluationFlag(true);
}

bool VdfnTimerNode::DoEvalNode() {
    const double dTime = GetUpdateTimeStamp();
    // Subtracting in double, before narrowing, keeps dt fine late in a run: near 100000 s
    // neighbouring floats are about 0.008 s apart.
    const double dDt = m_bRanBefore ? dTime - m_dLastTime : 0.0;
    m_bRanBefore = true;
    m_dLastTime = dTime;
    m_pOutTime->SetValue(static_cast<float>(dTime), dTime);
    m_pOutDt->SetValue(static_cast<float>(dDt), dTime);
    return true;
}
