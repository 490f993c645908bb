/*
 * Copies pointer, buttons and wheel from the shared input state into six float ports at each
 * evaluation. Names, ports and values are parallel arrays indexed by the OUT_ enum, so a new
 * output needs its place in each of them.
 */
#include <VistaDataFlowNet/VdfnMouseNode.h>

#include <VistaDataFlowNet/VdfnInputState.h>

VdfnMouseNode::VdfnMouseNode(const VdfnInputState* pInput) : m_pInput(pInput) {
    // The order must follow the OUT_ enum, since the index alone ties a name to its value in
    // DoEvalNode().
    const char* const apcNames[OUT_COUNT] = {"x", "y", "left", "middle", "right", "wheel"};
    for (int n = 0; n < OUT_COUNT; ++n) {
        m_apOut[n] = new TVdfnPort<float>;
        RegisterOutPort(apcNames[n], m_apOut[n]);
    }
    SetEvaluationFlag(true);
}

bool VdfnMouseNode::DoEvalNode() {
    const auto ButtonValue = [this](VdfnInputState::eButton eWhich) {
        return m_pInput->GetIsButtonDown(eWhich) ? 1.0f : 0.0f;
    };
    const float afValues[OUT_COUNT] = {m_pInput->GetPointerX(),
                                       m_pInput->GetPointerY(),
                                       ButtonValue(VdfnInputState::BUTTON_LEFT),
                                       ButtonValue(VdfnInputState::BUTTON_MIDDLE),
                                       ButtonValue(VdfnInputState::BUTTON_RIGHT),
                                       m_pInput->GetWheel()};
    // Each port is compared on its own: moving the pointer sideways writes "x" and leaves the time
    // stamp of "y" alone.
    for (int n = 0; n < OUT_COUNT; ++n)
        if (!m_bWritten || afValues[n] != m_apOut[n]->GetValue())
            m_apOut[n]->SetValue(afValues[n], GetUpdateTimeStamp());
    m_bWritten = true;
    return true;
}
