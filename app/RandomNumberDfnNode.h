#pragma once

#include <VistaDataFlowNet/VdfnNode.h>
#include <VistaDataFlowNet/VdfnPort.h>

class VistaRandomNumberGenerator;

// A source node: every evaluation writes a new pseudo-random float between the two bounds to its
// out-port "out". All random nodes draw from the toolkit's one generator, fetched when the node is
// built, so their draws interleave in evaluation order. The out-port belongs to the node base.
class RandomNumberDfnNode : public IVdfnNode {
public:
    // A maximum below the minimum is allowed: the values then run from the minimum downwards.
    RandomNumberDfnNode(float fMin, float fMax);
    ~RandomNumberDfnNode() override;

    // Draws must come from the master's generator to stay one sequence.
    bool GetIsMasterSim() const override;
    bool DoEvalNode() override;

private:
    float m_fMin;
    float m_fRange;
    TVdfnPort<float>* m_pOut;
    VistaRandomNumberGenerator* m_pRandom;
};
