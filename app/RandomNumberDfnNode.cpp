#include "RandomNumberDfnNode.h"

#include <VistaBase/VistaRandomNumberGenerator.h>

RandomNumberDfnNode::RandomNumberDfnNode(float fMin, float fMax)
    : m_fMin(fMin), m_fRange(fMax - fMin), m_pOut(new TVdfnPort<float>(0.0f)),
      m_pRandom(VistaRandomNumberGenerator::GetSingleton()) {
    RegisterOutPort("out", m_pOut);
    // A source has no in-ports whose changes could call for an evaluation.
    SetEvaluationFlag(true);
}

RandomNumberDfnNode::~RandomNumberDfnNode() = default;

bool RandomNumberDfnNode::GetIsMasterSim() const {
    return true;
}

bool RandomNumberDfnNode::DoEvalNode() {
    const double dDraw = m_pRandom->GenerateDouble1();
    // Every step in float: the draw is rounded first, so a draw close enough to 1 gives the
    // maximum itself.
    const float fScaled = static_cast<float>(dDraw) * m_fRange;
    m_pOut->SetValue(m_fMin + fScaled, GetUpdateTimeStamp());
    return true;
}
