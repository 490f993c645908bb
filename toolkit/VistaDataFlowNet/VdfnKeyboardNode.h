#pragma once

#include <VistaDataFlowNet/VdfnNode.h>
#include <VistaDataFlowNet/VdfnPort.h>

class VdfnInputState;

// One key of the window's keyboard (type "Keyboard"): out "down" (float) is 1 while the key is
// held, else 0; out "presses" (int) counts its presses since the start. Evaluated in every run, it
// writes a port only when its value changed, and both on its first evaluation, so that the nodes
// behind it run only when something happened. Made by VdfnKeyboardNodeCreate.
class VdfnKeyboardNode : public IVdfnNode {
public:
    // The state is shared, not owned; nKey is a key of VdfnInputState.
    VdfnKeyboardNode(const VdfnInputState* pInput, int nKey);

    bool DoEvalNode() override;
    // Input comes from the master's window: on a render cluster the other ranks take the
    // master's values.
    bool GetIsMasterSim() const override { return true; }

    int GetKey() const { return m_nKey; }

private:
    const VdfnInputState* m_pInput;
    int m_nKey;
    TVdfnPort<float>* m_pOutDown;
    TVdfnPort<int>* m_pOutPresses;
    bool m_bWritten = false;
};
