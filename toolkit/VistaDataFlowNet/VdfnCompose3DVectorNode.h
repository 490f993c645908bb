#pragma once

#include <VistaBase/VistaVector3D.h>
#include <VistaDataFlowNet/VdfnNode.h>
#include <VistaDataFlowNet/VdfnPort.h>

// Joins floats into a vector (type "Compose3DVector"): in "x", "y", "z" and the optional "w"
// (1 while unconnected); out "out". Valid once x, y and z are connected; writes when an input
// changed, and on its first evaluation.
class VdfnCompose3DVectorNode : public IVdfnNode {
public:
    VdfnCompose3DVectorNode();

    bool GetIsValid() const override;
    bool PrepareEvaluationRun() override;
    // False for "w" alone.
    bool GetIsInPortRequired(const std::string& strName) const override;
    bool DoEvalNode() override;

private:
    unsigned int SumInputCounters() const;

    TVdfnPort<float>* m_apIn[4] = {nullptr, nullptr, nullptr, nullptr};
    TVdfnPort<VistaVector3D>* m_pOut;
    unsigned int m_nLastInputs = 0;
    bool m_bWritten = false;
};
