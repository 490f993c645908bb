#include <VistaDataFlowNet/VdfnGraphRebuilder.h>

#include <VistaDataFlowNet/VdfnGraphBuilder.h>
#include <VistaDataFlowNet/VdfnNode.h>
#include <VistaDataFlowNet/VdfnNodeFactory.h>

#include <unordered_map>

namespace {
// The name is not compared here because the caller has already looked the node up by it.
bool SameNode(const VdfnGraphDescription::Node& a, const VdfnGraphDescription::Node& b) {
    return a.strType == b.strType && a.bHasParam == b.bHasParam && a.vecParams == b.vecParams;
}

// Tells the creators that the rebuild ended: as End() says, or, when it ends by a throw before
// that, that it failed, so that a creator puts back what it saved at the start.
class RebuildEnd {
public:
    explicit RebuildEnd(VdfnNodeFactory* pFactory) : m_pFactory(pFactory) {
        m_pFactory->BeginRebuild();
    }
    RebuildEnd(const RebuildEnd&) = delete;
    RebuildEnd& operator=(const RebuildEnd&) = delete;
    ~RebuildEnd() {
        if (m_bEnded)
            return;
        // The throw that ends the rebuild goes on; a second one from here would end the program.
        try {
            m_pFactory->EndRebuild(false);
        } catch (...) {
        }
    }

    void End(bool bBuilt) {
        m_bEnded = true;
        m_pFactory->EndRebuild(bBuilt);
    }

private:
    VdfnNodeFactory* m_pFactory;
    bool m_bEnded = false;
};

// A kept node's evaluations and times go on counting in the new graph, so that statistics
// cover the whole run.
void CarryStatistics(const VdfnGraph& rOld, const std::vector<std::size_t>& vecKeptIndices,
                     VdfnGraph& rNew) {
    const std::vector<VdfnGraph::NodeStatistics> vecOld = rOld.GetNodeStatistics();
    if (vecOld.empty())
        return;
    // A kept node is the same object in both graphs, so its address finds its new index even when
    // the new description lists the nodes in another order.
    std::unordered_map<const IVdfnNode*, std::size_t> mapNewIndices;
    for (std::size_t n = 0; n < rNew.GetNumNodes(); ++n)
        mapNewIndices.emplace(rNew.GetNode(n), n);
    for (std::size_t nOld : vecKeptIndices) {
        const auto itNew = mapNewIndices.find(rOld.GetNode(nOld));
        if (nOld < vecOld.size() && itNew != mapNewIndices.end())
            rNew.SetNodeStatistics(itNew->second, vecOld[nOld]);
    }
}
} // namespace

VdfnGraphRebuilder::VdfnGraphRebuilder(VdfnNodeFactory* pFactory) : m_pFactory(pFactory) {}

VdfnGraphRebuilder::Result VdfnGraphRebuilder::Rebuild(VdfnGraph& rOld,
                                                       const VdfnGraphDescription& oOld,
                                                       const VdfnGraphDescription& oNew) const {
    std::unordered_map<std::string, const VdfnGraphDescription::Node*> mapOldNodes;
    for (const VdfnGraphDescription::Node& oNode : oOld.vecNodes)
        mapOldNodes.emplace(oNode.strName, &oNode);
    std::unordered_map<std::string, std::size_t> mapOldIndices;
    for (std::size_t n = 0; n < rOld.GetNumNodes(); ++n)
        if (const IVdfnNode* pNode = rOld.GetNode(n))
            mapOldIndices.emplace(pNode->GetNameForNameable(), n);

    // A name given twice in the new description keeps its node at most once.
    std::vector<IVdfnNode*> vecKept(oNew.vecNodes.size(), nullptr);
    std::vector<std::size_t> vecKeptIndices;
    for (std::size_t n = 0; n < oNew.vecNodes.size(); ++n) {
        const VdfnGraphDescription::Node& oNode = oNew.vecNodes[n];
        const auto itOld = mapOldNodes.find(oNode.strName);
        const auto itIndex = mapOldIndices.find(oNode.strName);
        if (itOld == mapOldNodes.end() || itIndex == mapOldIndices.end() ||
            !SameNode(*itOld->second, oNode))
            continue;
        IVdfnNode* pNode = rOld.GetNode(itIndex->second);
        if (!pNode->GetMayBeKept())
            continue;
        vecKept[n] = pNode;
        vecKeptIndices.push_back(itIndex->second);
        mapOldIndices.erase(itIndex);
    }

    Result oResult;
    RebuildEnd oEnd(m_pFactory);
    oResult.pGraph = VdfnGraphBuilder(m_pFactory).Build(oNew, vecKept, oResult.vecErrors);
    oEnd.End(oResult.pGraph != nullptr);
    if (oResult.pGraph == nullptr)
        return oResult;
    CarryStatistics(rOld, vecKeptIndices, *oResult.pGraph);
    for (std::size_t nIndex : vecKeptIndices)
        rOld.ReleaseNode(nIndex);
    oResult.nKept = vecKeptIndices.size();
    oResult.nMade = oResult.pGraph->GetNumNodes() - oResult.nKept;
    oResult.nEdges = oResult.pGraph->GetNumEdges();
    return oResult;
}
