#include "BenchSourceNode.h"

BenchSourceNode::BenchSourceNode()
    : m_pRed(new TVdfnPort<float>), m_pGreen(new TVdfnPort<float>), m_pBlue(new TVdfnPort<float>) {
    RegisterOutPort("red", m_pRed);
    RegisterOutPort("green", m_pGreen);
    RegisterOutPort("blue", m_pBlue);
}

BenchSourceNode::~BenchSourceNode() = default;

bool BenchSourceNode::DoEvalNode() {
    return true;
}
