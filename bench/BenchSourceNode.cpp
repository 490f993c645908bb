/*
 * Creates one float port per channel, registers each as an out-port and keeps the pointers in
 * channel order for direct writing.
 */
#include "BenchSourceNode.h"

#include <string>

BenchSourceNode::BenchSourceNode(std::size_t nChannels) {
    m_vecChannels.reserve(nChannels);
    for (std::size_t n = 0; n < nChannels; ++n) {
        m_vecChannels.push_back(new TVdfnPort<float>);
        RegisterOutPort("out" + std::to_string(n), m_vecChannels.back());
    }
}

BenchSourceNode::~BenchSourceNode() = default;

bool BenchSourceNode::DoEvalNode() {
    return true;
}
