#pragma once

#include <VistaDataFlowNet/VdfnNode.h>
#include <VistaDataFlowNet/VdfnPort.h>

#include <vector>

// A node that computes one float from two or three float in-ports with a fixed operation (types
// "Add", "Subtract", "Multiply", "Divide", "Clamp", "Lerp"), out-port "out". It is valid once
// every in-port is bound, and the graph evaluates it when an input changed. It computes in float
// and follows IEEE 754: dividing by 0 gives an infinity (NaN for 0 / 0), and NaN passes through.
class VdfnArithmeticNode : public IVdfnNode {
public:
    static constexpr int SnMaxInPorts = 3;

    // One node type: its name, its in-ports in order, and the operation on their values, which
    // are handed over in that order.
    struct Operation {
        const char* pcType;
        std::vector<const char*> vecInPorts;
        float (*pfCompute)(const float* pfIn);
    };
    // Every operation, in the order above.
    static const std::vector<Operation>& GetOperations();

    explicit VdfnArithmeticNode(const Operation& rOperation);

    bool GetIsValid() const override;
    bool PrepareEvaluationRun() override;
    bool DoEvalNode() override;

    // The operations themselves, to be tested without ports.
    static float Add(float fA, float fB);
    static float Subtract(float fA, float fB);
    static float Multiply(float fA, float fB);
    static float Divide(float fA, float fB);
    // x below min gives min, then x above max gives max: so max wins when it lies below min, a
    // NaN x passes through and a NaN bound bounds nothing.
    static float Clamp(float fX, float fMin, float fMax);
    // a + (b - a) * t, exactly a at t = 0 and b at t = 1 whatever the other end (infinite or
    // NaN), and monotonic in t.
    static float Lerp(float fA, float fB, float fT);

private:
    const Operation& m_rOperation;
    TVdfnPort<float>* m_apIn[SnMaxInPorts] = {nullptr, nullptr, nullptr};
    TVdfnPort<float>* m_pOut;
};
