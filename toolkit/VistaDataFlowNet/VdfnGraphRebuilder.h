#pragma once

#include <VistaDataFlowNet/VdfnGraph.h>
#include <VistaDataFlowNet/VdfnGraphDescription.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class VdfnNodeFactory;

// Rebuilds a running graph from a new description of it, keeping what did not change: a node
// whose name, type and parameters are the same in both descriptions, and which answers
// IVdfnNode::GetMayBeKept(), goes into the new graph as it is, with its out-port values, update
// counters, evaluation statistics (VdfnGraph::GetNodeStatistics()) and whatever else it holds;
// every other node is made anew, and the edges all come from the new description. When building
// fails the running graph is left exactly as it was. The new graph activates every node when it
// first runs, kept ones too (IVdfnNode::OnActivation()), and the old graph does not deactivate the
// nodes it gave up.
class VdfnGraphRebuilder {
public:
    struct Result {
        // Null when building failed.
        std::unique_ptr<VdfnGraph> pGraph;
        // Every problem, each beginning with "FILE:LINE: ", in line order.
        std::vector<std::string> vecErrors;
        std::size_t nKept = 0;
        std::size_t nMade = 0;
        std::size_t nEdges = 0;
    };

    explicit VdfnGraphRebuilder(VdfnNodeFactory* pFactory);

    // rOld was built from oOld. On success the new graph owns the kept nodes and rOld has given
    // them up: rOld must then be freed without running again. A node rOld gave up already is
    // not kept, since another graph owns it; the node of its name is made anew. The factory's
    // creators hear of the rebuild before and after it (VdfnNodeFactory::BeginRebuild()), and of
    // its failure when a throw ends it.
    Result Rebuild(VdfnGraph& rOld, const VdfnGraphDescription& oOld,
                   const VdfnGraphDescription& oNew) const;

private:
    VdfnNodeFactory* m_pFactory;
};
