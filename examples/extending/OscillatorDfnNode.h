#pragma once

#include <VistaDataFlowNet/VdfnNode.h>
#include <VistaDataFlowNet/VdfnPort.h>

// An example node type, "Oscillator": turns a time in seconds on the in-port "time" into a sine
// wave on the out-port "out", offset + amplitude * sin(2 pi frequency time). Made by
// OscillatorDfnNodeCreate from its parameters. Without the evaluation flag the graph evaluates it
// only when its input changed. The port and the prototype belong to the node base.
class OscillatorDfnNode : public IVdfnNode {
public:
    OscillatorDfnNode(float fAmplitude, float fFrequency, float fOffset);
    ~OscillatorDfnNode() override;

    // Caches the port bound to "time"; the node is valid when there is one.
    bool PrepareEvaluationRun() override;
    bool GetIsValid() const override;
    bool DoEvalNode() override;

private:
    float m_fAmplitude;
    float m_fFrequency;
    float m_fOffset;
    TVdfnPort<float>* m_pInTime = nullptr;
    TVdfnPort<float>* m_pOut;
};
