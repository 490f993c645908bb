#pragma once

#include <VistaDataFlowNet/VdfnNode.h>
#include <VistaDataFlowNet/VdfnPort.h>
#include <VistaDataFlowNet/VdfnPortTypeCompare.h>

// A node with one float out-port "out" that tests write by hand, and a count of evaluations.
class TestSourceNode : public IVdfnNode {
public:
    TestSourceNode();
    bool DoEvalNode() override;

    // Writes the out-port as a node would: value, the node's time stamp, counter + 1.
    void Publish(float fValue);

    TVdfnPort<float>* m_pOut;
    int m_nEvaluations = 0;
};

// A node with one float in-port "in" that records what it saw.
class TestSinkNode : public IVdfnNode {
public:
    TestSinkNode();
    bool PrepareEvaluationRun() override;
    bool GetIsValid() const override { return m_pIn != nullptr; }
    bool DoEvalNode() override;

    TVdfnPort<float>* m_pIn = nullptr;
    float m_fLastSeen = 0.0f;
    int m_nEvaluations = 0;
};
