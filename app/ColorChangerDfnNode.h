#pragma once

#include <VistaBase/VistaVector3D.h>
#include <VistaDataFlowNet/VdfnNode.h>
#include <VistaDataFlowNet/VdfnPort.h>

// Turns three float channels, the in-ports "change_red", "change_green" and "change_blue", into
// one colour on the out-port "color": each channel clamped to 0 to 1 (NaN passes through), the
// fourth component 1. Made by TVdfnDefaultNodeCreate<ColorChangerDfnNode>; takes no parameters.
// The ports and prototypes belong to the node base.
class ColorChangerDfnNode : public IVdfnNode {
public:
    ColorChangerDfnNode();
    ~ColorChangerDfnNode() override;

    // Caches the three bound in-ports; valid exactly when all three are float ports.
    bool PrepareEvaluationRun() override;
    bool GetIsValid() const override;
    // False, leaving "color" untouched, when an in-port is missing: nothing to compute from.
    bool DoEvalNode() override;

private:
    TVdfnPort<float>* m_pInRed = nullptr;
    TVdfnPort<float>* m_pInGreen = nullptr;
    TVdfnPort<float>* m_pInBlue = nullptr;
    TVdfnPort<VistaVector3D>* m_pOutColor;
    VistaVector3D m_v3Color;
};
