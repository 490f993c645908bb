#pragma once

#include <VistaDataFlowNet/VdfnNode.h>
#include <VistaDataFlowNet/VdfnPort.h>

// An oscillator (type "Sine"): out "out" = offset + amplitude * sin(2 pi frequency x + phase) for
// the float in-port "x", such as a Timer's "time". Valid once "x" is bound; evaluated when it
// changed. Made by VdfnSineNodeCreate.
class VdfnSineNode : public IVdfnNode {
public:
    struct Wave {
        float fAmplitude = 1.0f;
        // Cycles per unit of x: per second for a time.
        float fFrequency = 1.0f;
        // Radians.
        float fPhase = 0.0f;
        float fOffset = 0.0f;
    };

    explicit VdfnSineNode(const Wave& rWave);

    bool GetIsValid() const override;
    bool PrepareEvaluationRun() override;
    bool DoEvalNode() override;

    const Wave& GetWave() const { return m_oWave; }

    // The value at x. It is computed in double and rounded to float once at the end: the angle
    // grows with x (with a time, by 2 pi per second at 1 Hz), and rounding it to float would
    // shift the phase by up to half a float step of the angle.
    static float Compute(const Wave& rWave, float fX);

private:
    Wave m_oWave;
    TVdfnPort<float>* m_pIn = nullptr;
    TVdfnPort<float>* m_pOut;
};
