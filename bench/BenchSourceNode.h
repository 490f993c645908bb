#pragma once

#include <VistaDataFlowNet/VdfnNode.h>
#include <VistaDataFlowNet/VdfnPort.h>

#include <cstddef>
#include <vector>

// A source of float channels, the out-ports "out0", "out1" and so on, that a benchmark writes by
// hand between evaluation runs. Its evaluation does nothing: with no in-ports and no evaluation
// flag the graph skips it after its first run, as it would any idle source. One source feeds many
// nodes, so that a graph's cost is theirs and not the sources'.
class BenchSourceNode : public IVdfnNode {
public:
    explicit BenchSourceNode(std::size_t nChannels);
    ~BenchSourceNode() override;

    bool DoEvalNode() override;

    // In channel order.
    const std::vector<TVdfnPort<float>*>& GetChannels() const { return m_vecChannels; }

private:
    std::vector<TVdfnPort<float>*> m_vecChannels;
};
