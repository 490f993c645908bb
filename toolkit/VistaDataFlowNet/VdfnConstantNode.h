#pragma once

#include <VistaDataFlowNet/VdfnNode.h>
#include <VistaDataFlowNet/VdfnPort.h>

// A fixed float (type "Constant"): writes its value to out "out" once, on its first evaluation.
// Made by VdfnConstantNodeCreate from the parameter "value".
class VdfnConstantNode : public IVdfnNode {
public:
    explicit VdfnConstantNode(float fValue);

    bool DoEvalNode() override;

    float GetValue() const { return m_fValue; }

private:
    TVdfnPort<float>* m_pOut;
    float m_fValue;
    bool m_bWritten = false;
};
