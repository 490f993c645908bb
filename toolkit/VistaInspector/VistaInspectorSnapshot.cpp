#include <VistaInspector/VistaInspectorSnapshot.h>

#include <VistaInspector/VistaInspectorLayout.h>

#include <VistaDataFlowNet/VdfnNode.h>
#include <VistaDataFlowNet/VdfnPort.h>
#include <VistaDataFlowNet/VdfnValueType.h>
#include <VistaDataFlowNet/VdfnValueTypeTable.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <sstream>

namespace {
// Graphviz writes text that looks like an entity ("&amp;", "&#233;") into the SVG as it stands,
// for the browser to read as the entity; every "&" is therefore written as "&amp;", which shows
// as "&".
std::string DotQuoted(const std::string& strText) {
    std::string strQuoted = "\"";
    for (char c : strText) {
        if (c == '&') {
            strQuoted += "&amp;";
            continue;
        }
        if (c == '"' || c == '\\')
            strQuoted += '\\';
        strQuoted += c;
    }
    return strQuoted + '"';
}

// The graph for the page's picture: nodes "g0n0", "g0n1", ... in evaluation order, as
// VistaInspectorLayout expects, labelled with name and type, and edges with their ports. Plain
// labels, not the tables of VdfnDotWriter: Graphviz's parser of HTML-like labels leaks, and the
// page lays graphs out again and again.
void WriteLayoutDot(const VdfnGraph& rGraph, std::ostream& os) {
    os << "digraph " << DotQuoted(rGraph.GetName()) << " {\n";
    for (std::size_t n = 0; n < rGraph.GetNumNodes(); ++n)
        os << "  g0n" << n << " [label="
           << DotQuoted(rGraph.GetNode(n)->GetNameForNameable() + " (" + rGraph.GetNodeType(n) +
                        ")")
           << "];\n";
    // The edge's node numbers count in the same order as the loop above, so an edge from node 0 to
    // node 2 joins g0n0 and g0n2.
    for (const VdfnGraph::Edge& rEdge : rGraph.GetEdges())
        os << "  g0n" << rEdge.nFromNode << " -> g0n" << rEdge.nToNode
           << " [label=" << DotQuoted(rEdge.strFromPort + " -> " + rEdge.strToPort) << "];\n";
    os << "}\n";
}
} // namespace

std::shared_ptr<VistaInspectorGraphs>
VistaInspectorGraphs::Describe(const std::vector<VdfnGraph*>& vecGraphs, unsigned int nRevision) {
    auto pDescribed = std::make_shared<VistaInspectorGraphs>();
    pDescribed->nRevision = nRevision;
    for (VdfnGraph* pGraph : vecGraphs) {
        pGraph->PrepareNodes();
        Graph oGraph{pGraph, pGraph->GetName(), std::string(), {}};
        std::ostringstream oDot;
        WriteLayoutDot(*pGraph, oDot);
        oGraph.strDot = oDot.str();
        for (std::size_t n = 0; n < pGraph->GetNumNodes(); ++n) {
            const IVdfnNode* pNode = pGraph->GetNode(n);
            // A stopped node is left out as an invalid one is, but refuses nothing.
            Node oNode{pNode->GetNameForNameable(),
                       pGraph->GetNodeType(n),
                       pNode->GetIsStopped() ? std::string() : pGraph->GetInvalidReason(n),
                       {}};
            for (const std::string& strPort : pNode->GetOutPortNames()) {
                const IVdfnPort* pPort = pNode->GetOutPort(strPort);
                oNode.vecPorts.push_back(
                    {strPort, pPort,
                     VdfnValueTypeTable::GetSingleton()->Find(pPort->GetValueType())});
            }
            pDescribed->nPorts += oNode.vecPorts.size();
            oGraph.vecNodes.push_back(std::move(oNode));
        }
        pDescribed->nNodes += oGraph.vecNodes.size();
        pDescribed->vecGraphs.push_back(std::move(oGraph));
    }
    pDescribed->m_vecSvg.resize(pDescribed->vecGraphs.size());
    return pDescribed;
}

std::optional<std::string>
VistaInspectorGraphs::ToJson(const std::function<bool()>& fnGiveUp) const {
    nlohmann::json oGraphs = nlohmann::json::array();
    for (std::size_t nGraph = 0; nGraph < vecGraphs.size(); ++nGraph) {
        const Graph& rGraph = vecGraphs[nGraph];
        std::shared_future<std::string> oSvg;
        {
            // Held only to start the layout or find the one already started; the wait below works
            // on a copy of the future. Callers asking at the same time thus share one layout and
            // do not block each other here.
            const std::lock_guard<std::mutex> oLock(m_oSvgMutex);
            if (!m_vecSvg[nGraph].valid()) {
                std::vector<VistaInspectorLayout::NodeMark> vecMarks;
                // The dot text calls every graph g0, as each is laid out alone, while the marks
                // carry the graph's real number: the third node of the second graph is g0n2 there
                // and g1n2 here. Marks and nodes therefore have to be in the same order.
                for (std::size_t n = 0; n < rGraph.vecNodes.size(); ++n)
                    vecMarks.push_back({"g" + std::to_string(nGraph) + "n" + std::to_string(n),
                                        rGraph.vecNodes[n].strInvalidReason});
                m_vecSvg[nGraph] = VistaInspectorLayout::LayOutAside(rGraph.strDot, vecMarks);
            }
            oSvg = m_vecSvg[nGraph];
        }
        // Wakes every 20 ms to ask whether to give up. Giving up leaves the future in its slot, so
        // a later call picks up the same layout instead of starting another.
        while (oSvg.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
            if (fnGiveUp())
                return std::nullopt;
        // The reference points into the state that oSvg shares, which lives to the end of this
        // pass of the loop.
        const std::string& strSvg = oSvg.get();
        nlohmann::json oNodes = nlohmann::json::array();
        for (const Node& rNode : rGraph.vecNodes) {
            nlohmann::json oPorts = nlohmann::json::array();
            for (const Port& rPort : rNode.vecPorts)
                oPorts.push_back(rPort.strName);
            oNodes.push_back({{"name", rNode.strName},
                              {"type", rNode.strType},
                              {"reason", rNode.strInvalidReason},
                              {"ports", oPorts}});
        }
        oGraphs.push_back({{"name", rGraph.strName}, {"svg", strSvg}, {"nodes", oNodes}});
    }
    // Names and messages come from files and need not be UTF-8; the page is shown anyway, with
    // such bytes replaced.
    return nlohmann::json({{"revision", nRevision}, {"reload", strReload}, {"graphs", oGraphs}})
        .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void VistaInspectorSnapshot::Capture(
    const std::shared_ptr<const VistaInspectorGraphs>& pDescribed) {
    pGraphs = pDescribed;
    vecStatistics.resize(pDescribed->vecGraphs.size());
    vecValid.clear();
    vecCells.clear();
    vecBytes.clear();
    vecCells.reserve(pDescribed->nPorts);
    vecValid.reserve(pDescribed->nNodes);
    for (std::size_t nGraph = 0; nGraph < pDescribed->vecGraphs.size(); ++nGraph) {
        const VistaInspectorGraphs::Graph& rGraph = pDescribed->vecGraphs[nGraph];
        vecStatistics[nGraph] = rGraph.pGraph->GetNodeStatistics();
        for (std::size_t n = 0; n < rGraph.vecNodes.size(); ++n) {
            // A node that stopped after a failure does no more than an invalid one.
            const IVdfnNode* pNode = rGraph.pGraph->GetNode(n);
            vecValid.push_back(rGraph.pGraph->GetIsNodeValid(n) &&
                                       (pNode == nullptr || !pNode->GetIsStopped())
                                   ? 1
                                   : 0);
            for (const VistaInspectorGraphs::Port& rPort : rGraph.vecNodes[n].vecPorts) {
                vecCells.push_back(
                    {rPort.pPort->GetUpdateCounter(), static_cast<std::uint32_t>(vecBytes.size())});
                if (rPort.pType != nullptr)
                    rPort.pType->AppendBytes(*rPort.pPort, vecBytes);
            }
        }
    }
}
