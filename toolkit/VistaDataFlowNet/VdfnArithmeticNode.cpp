#include <VistaDataFlowNet/VdfnArithmeticNode.h>

#include <VistaDataFlowNet/VdfnPortTypeCompare.h>

#include <algorithm>
#include <cmath>

const std::vector<VdfnArithmeticNode::Operation>& VdfnArithmeticNode::GetOperations() {
    static const std::vector<Operation> SvecOperations = {
        {"Add", {"a", "b"}, [](const float* pf) { return Add(pf[0], pf[1]); }},
        {"Subtract", {"a", "b"}, [](const float* pf) { return Subtract(pf[0], pf[1]); }},
        {"Multiply", {"a", "b"}, [](const float* pf) { return Multiply(pf[0], pf[1]); }},
        {"Divide", {"a", "b"}, [](const float* pf) { return Divide(pf[0], pf[1]); }},
        {"Clamp", {"x", "min", "max"}, [](const float* pf) { return Clamp(pf[0], pf[1], pf[2]); }},
        {"Lerp", {"a", "b", "t"}, [](const float* pf) { return Lerp(pf[0], pf[1], pf[2]); }},
    };
    return SvecOperations;
}

VdfnArithmeticNode::VdfnArithmeticNode(const Operation& rOperation)
    : m_rOperation(rOperation), m_pOut(new TVdfnPort<float>) {
    RegisterOutPort("out", m_pOut);
    for (const char* pcInPort : m_rOperation.vecInPorts)
        RegisterInPortPrototype(pcInPort, new TVdfnPortTypeCompare<TVdfnPort<float>>);
}

bool VdfnArithmeticNode::GetIsValid() const {
    const std::size_t nInPorts = m_rOperation.vecInPorts.size();
    return std::all_of(m_apIn, m_apIn + nInPorts, [](const auto* pIn) { return pIn != nullptr; });
}

bool VdfnArithmeticNode::PrepareEvaluationRun() {
    for (std::size_t n = 0; n < m_rOperation.vecInPorts.size(); ++n)
        m_apIn[n] = dynamic_cast<TVdfnPort<float>*>(GetInPort(m_rOperation.vecInPorts[n]));
    return GetIsValid();
}

bool VdfnArithmeticNode::DoEvalNode() {
    if (!GetIsValid())
        return false;
    float afIn[SnMaxInPorts] = {0.0f, 0.0f, 0.0f};
    for (std::size_t n = 0; n < m_rOperation.vecInPorts.size(); ++n)
        afIn[n] = m_apIn[n]->GetValue();
    m_pOut->SetValue(m_rOperation.pfCompute(afIn), GetUpdateTimeStamp());
    return true;
}

float VdfnArithmeticNode::Add(float fA, float fB) {
    return fA + fB;
}

float VdfnArithmeticNode::Subtract(float fA, float fB) {
    return fA - fB;
}

float VdfnArithmeticNode::Multiply(float fA, float fB) {
    return fA * fB;
}

float VdfnArithmeticNode::Divide(float fA, float fB) {
    return fA / fB;
}

float VdfnArithmeticNode::Clamp(float fX, float fMin, float fMax) {
    // std::max and std::min return their first argument when the comparison fails, as it does
    // for NaN.
    return std::min(std::max(fX, fMin), fMax);
}

float VdfnArithmeticNode::Lerp(float fA, float fB, float fT) {
    // The ends first: either formula below gives NaN there when the other end is infinite, and
    // the weighted sum loses the sign of a zero end.
    if (fT == 0.0f)
        return fA;
    if (fT == 1.0f)
        return fB;
    // Where a and b have opposite signs (or one is 0) the weighted sum cannot overshoot. An
    // infinite a takes the formula below, which gives NaN for it whatever the sign of b.
    if (std::isfinite(fA) && ((fA <= 0.0f && fB >= 0.0f) || (fA >= 0.0f && fB <= 0.0f)))
        return fT * fB + (1.0f - fT) * fA;
    // Otherwise a + (b - a) t, kept from passing b by rounding, so that it stays monotonic; a NaN
    // (an infinite end) passes, as std::max and std::min return their first argument then.
    const float fValue = fA + fT * (fB - fA);
    return (fT > 1.0f) == (fB > fA) ? std::max(fValue, fB) : std::min(fValue, fB);
}
