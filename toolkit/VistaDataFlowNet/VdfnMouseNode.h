#pragma once

#include <VistaDataFlowNet/VdfnNode.h>
#include <VistaDataFlowNet/VdfnPort.h>

class VdfnInputState;

// The window's mouse (type "Mouse"): out "x" and "y" (float) are the pointer in the viewport,
// -1 to 1, y up (0, 0 until the pointer first moves over the window); "left", "middle" and
// "right" (float) are 1 while the button is held, else 0; "wheel" (float) is the sum of scroll
// steps, positive away from the user. Evaluated in every run, it writes a port only when its
// value changed, and all of them on its first evaluation. Made by VdfnMouseNodeCreate.
class VdfnMouseNode : public IVdfnNode {
public:
    // The state is shared, not owned.
    explicit VdfnMouseNode(const VdfnInputState* pInput);

    bool DoEvalNode() override;
    // Input comes from the master's window: on a render cluster the other ranks take the
    // master's values.
    bool GetIsMasterSim() const override { return true; }

private:
    enum { OUT_X, OUT_Y, OUT_LEFT, OUT_MIDDLE, OUT_RIGHT, OUT_WHEEL, OUT_COUNT };

    const VdfnInputState* m_pInput;
    TVdfnPort<float>* m_apOut[OUT_COUNT];
    bool m_bWritten = false;
};
