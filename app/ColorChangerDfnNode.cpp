#include "ColorChangerDfnNode.h"

#include <VistaDataFlowNet/VdfnPortTypeCompare.h>

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
// Each channel clamped by two ordered comparisons, so that NaN fails both and passes through,
// and -0 keeps its sign; w = 1. On x86 the three channels are clamped at once by maxps and minps,
// which give their second operand on NaN and on equal zeros, as the comparisons do: compilers keep
// a branch per channel otherwise, which channels that wander across 0 mispredict again and again,
// and they store the channels one by one, which stalls the copy of the colour to the port.
VistaVector3D ClampedColor(float fRed, float fGreen, float fBlue) {
#if defined(__SSE2__)
    const __m128 v4Channels = _mm_setr_ps(fRed, fGreen, fBlue, 1.0f);
    const __m128 v4Clamped =
        _mm_min_ps(_mm_set1_ps(1.0f), _mm_max_ps(_mm_setzero_ps(), v4Channels));
    static_assert(sizeof(VistaVector3D) == sizeof(v4Clamped), "a colour is four floats");
    VistaVector3D v3Color;
    std::memcpy(static_cast<void*>(&v3Color), &v4Clamped, sizeof v3Color);
    return v3Color;
#else
    const auto ClampToUnit = [](float f) { return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f); };
    return VistaVector3D(ClampToUnit(fRed), ClampToUnit(fGreen), ClampToUnit(fBlue), 1.0f);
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
    m_v3Color = ClampedColor(m_pInRed->GetValue(), m_pInGreen->GetValue(), m_pInBlue->GetValue());
    m_pOutColor->SetValue(m_v3Color, GetUpdateTimeStamp());
    return true;
}
