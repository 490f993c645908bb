#pragma once

#include <VistaBase/VistaVector3D.h>
#include <VistaDataFlowNet/VdfnNode.h>
#include <VistaDataFlowNet/VdfnPort.h>

// Splits a vector into floats (type "Decompose3DVector"): in "in"; out "x", "y", "z", "w". Valid
// once "in" is connected; writes all four when the input changed, and on its first evaluation.
class VdfnDecompose3DVectorNode : public IVdfnNode {
public:
    VdfnDecompose3DVectorNode();

    bool GetIsValid() const override;
    bool PrepareEvaluationRun() override;
    bool DoEvalNode() override;

private:
    TVdfnPort<VistaVector3D>* m_pIn = nullptr;
    TVdfnPort<float>* m_apOut[4];
    unsigned int m_nLastInput = 0;
    bool m_bWritten = false;
};
