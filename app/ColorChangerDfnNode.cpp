#include "ColorChangerDfnNode.h"

#include <VistaDataFlowNet/VdfnPortTypeCompare.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
// Two ordered comparisons, so that NaN fails both and passes through, and -0 keeps its sign.
// On x86 these are maxss and minss, which give their second operand on NaN and on equal zeros:
// compilers keep a branch for one bound, and channels that wander across it mispredict that
// branch again and again.
float ClampToUnit(float f) {
#if defined(__SSE2__)
    const __m128 v4AtLeastZero = _mm_max_ss(_mm_setzero_ps(), _mm_set_ss(f));
    return _mm_cvtss_f32(_mm_min_ss(_mm_set_ss(1.0f), v4AtLeastZero));
#else
    if (f < 0.0f)
        return 0.0f;
    if (f > 1.0f)
        return 1.0f;
    return f;
#endif
}
} // namespace

ColorChangerDfnNode::ColorChangerDfnNode()
    : m_pOutColor(new TVdfnPort<VistaVector3D>(VistaVector3D(0.0f, 0.0f, 0.0f, 1.0f))),
      m_v3Color(0.5f, 0.5f, 0.5f, 1.0f) {
    RegisterOutPort("color", m_pOutColor);
    RegisterInPortPrototype("change_red", new TVdfnPortTypeCompare<TVdfnPort<float>>);
    RegisterInPortPrototype("change_green", new TVdfnPortTypeCompare<TVdfnPort<float>>);
    RegisterInPortPrototype("change_blue", new TVdfnPortTypeCompare<TVdfnPort<float>>);
}

ColorChangerDfnNode::~ColorChangerDfnNode() = default;

bool ColorChangerDfnNode::PrepareEvaluationRun() {
    m_pInRed = dynamic_cast<TVdfnPort<float>*>(GetInPort("change_red"));
    m_pInGreen = dynamic_cast<TVdfnPort<float>*>(GetInPort("change_green"));
    m_pInBlue = dynamic_cast<TVdfnPort<float>*>(GetInPort("change_blue"));
    return GetIsValid();
}

bool ColorChangerDfnNode::GetIsValid() const {
    return m_pInRed != nullptr && m_pInGreen != nullptr && m_pInBlue != nullptr;
}

bool ColorChangerDfnNode::DoEvalNode() {
    if (m_pInRed == nullptr || m_pInGreen == nullptr || m_pInBlue == nullptr)
        return false;
    m_v3Color[0] = ClampToUnit(m_pInRed->GetValue());
    m_v3Color[1] = ClampToUnit(m_pInGreen->GetValue());
    m_v3Color[2] = ClampToUnit(m_pInBlue->GetValue());
    m_pOutColor->SetValue(m_v3Color, GetUpdateTimeStamp());
    return true;
}
