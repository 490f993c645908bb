#include <VistaDataFlowNet/VdfnGraphBuilder.h>

#include <VistaAspects/VistaPropertyList.h>
#include <VistaBase/VistaDiagnostic.h>
#include <VistaBase/VistaExceptionBase.h>
#include <VistaDataFlowNet/VdfnGraph.h>
#include <VistaDataFlowNet/VdfnGraphOrder.h>
#include <VistaDataFlowNet/VdfnNameIndex.h>
#include <VistaDataFlowNet/VdfnNode.h>
#include <VistaDataFlowNet/VdfnNodeFactory.h>
#include <VistaDataFlowNet/VdfnPort.h>
#include <VistaDataFlowNet/VdfnPortTypeCompare.h>
#include <VistaDataFlowNet/VdfnValueTypeTable.h>

#include <algorithm>
#include <optional>

namespace {
template <class Container> std::string Joined(const Container& oNames) {
    std::string strJoined;
    for (const std::string& strName : oNames)
        strJoined += (strJoined.empty() ? "" : ", ") + VistaDiagnostic::Printable(strName);
    return strJoined;
}

// Collects the errors and hands them out in line order, or, without a list to hand them to,
// throws the first of them in line order. The steps find errors in their own order (edge errors
// in evaluation order, node errors before edge errors), so a build that throws still goes through
// every step: the problem it ends with is the one a collecting build lists first.
class ErrorSink {
public:
    ErrorSink(const std::string& strFile, std::vector<VistaDiagnostic>* pvecProblems)
        : m_strFile(strFile), m_pvecProblems(pvecProblems) {}

    void Report(int nLine, const std::string& strMessage) {
        m_vecCollected.push_back({m_strFile, nLine, strMessage});
    }

    // Hands the collected errors out and forgets them, or throws the first; true when there were
    // any.
    bool Flush() {
        if (m_vecCollected.empty())
            return false;
        std::stable_sort(
            m_vecCollected.begin(), m_vecCollected.end(),
            [](const VistaDiagnostic& a, const VistaDiagnostic& b) { return a.nLine < b.nLine; });
        if (m_pvecProblems == nullptr)
            VISTA_THROW_DIAGNOSTIC(m_strFile, m_vecCollected.front().nLine,
                                   m_vecCollected.front().strMessage);
        m_pvecProblems->insert(m_pvecProblems->end(), m_vecCollected.begin(), m_vecCollected.end());
        m_vecCollected.clear();
        return true;
    }

private:
    const std::string& m_strFile;
    std::vector<VistaDiagnostic>* m_pvecProblems;
    std::vector<VistaDiagnostic> m_vecCollected;
};

// Calls into a node; the text of what it threw, when that is one of the exceptions nodes report
// with. Anything else goes on, as a request to end the run does.
template <class Call> std::optional<std::string> ThrownBy(Call fnCall) {
    try {
        fnCall();
    } catch (const VistaExceptionBase& oException) {
        return oException.GetExceptionText();
    } catch (const std::exception& oException) {
        return std::string(oException.what());
    }
    return std::nullopt;
}

// ": WHAT IT THREW" to end a problem's message with, or nothing.
std::string ThrownSuffix(const std::optional<std::string>& oThrown) {
    return oThrown.has_value() ? ": " + *oThrown : std::string();
}

constexpr std::size_t SnNoNode = VdfnNameIndex::SnNotFound;

// An edge whose two nodes were made, by the file indices of its nodes; its tag is its index in
// the file.
using UsableEdge = VdfnGraphOrder::Edge;
using Adjacency = VdfnGraphOrder::Adjacency;

// Builds one graph from one description; the builder makes one per Build().
class OneGraphBuild {
public:
    OneGraphBuild(const VdfnGraphDescription& oDescription, VdfnNodeFactory* pFactory,
                  const std::vector<IVdfnNode*>* pvecKept, ErrorSink& rErrors)
        : m_oDescription(oDescription), m_pFactory(pFactory), m_pvecKept(pvecKept),
          m_rErrors(rErrors), m_vecNodes(oDescription.vecNodes.size()),
          m_oIndex(oDescription.vecNodes) {}
    OneGraphBuild(const OneGraphBuild&) = delete;
    OneGraphBuild& operator=(const OneGraphBuild&) = delete;

    // Kept nodes that did not go into a graph stay with the graph they came from.
    ~OneGraphBuild() {
        if (m_pvecKept == nullptr)
            return;
        for (std::size_t n = 0; n < m_vecNodes.size(); ++n)
            if (IsKept(n))
                static_cast<void>(m_vecNodes[n].pNode.release());
    }

    // What the graph keeps of a node or an edge is taken while a step is at it, so that a large
    // description is not gone over once more at the end.
    std::unique_ptr<VdfnGraph> Run() {
        IndexNames();
        CreateNodes();
        ResolveEdges();
        const std::vector<std::size_t> vecOrder = SortNodes();
        ConnectEdges(vecOrder);
        // Searched only now, among the edges that connected: an edge whose port is missing or
        // refused was reported as such, and is no part of a cycle.
        if (m_bOrderIncomplete)
            ReportCycles();
        if (m_rErrors.Flush() || !BindKeptNodes())
            return nullptr;
        return MakeGraph(vecOrder);
    }

private:
    using DNode = VdfnGraphDescription::Node;
    using DEdge = VdfnGraphDescription::Edge;

    // Enters the named nodes into the index before any node is made: in a pass of their own the
    // look-ups into the large table overlap, between two node creations each one would wait.
    void IndexNames() {
        for (std::size_t n = 0; n < m_oDescription.vecNodes.size(); ++n) {
            if (m_oDescription.vecNodes[n].strName.empty())
                continue;
            const std::size_t nFirst = m_oIndex.Insert(n);
            if (nFirst != SnNoNode)
                m_vecRepeatedNames.push_back({n, nFirst});
        }
    }

    void CreateNodes() {
        auto itRepeated = m_vecRepeatedNames.cbegin();
        for (std::size_t n = 0; n < m_oDescription.vecNodes.size(); ++n) {
            const DNode& oNode = m_oDescription.vecNodes[n];
            if (oNode.strName.empty()) {
                m_rErrors.Report(oNode.nLine, "a node without a name");
                continue;
            }
            if (itRepeated != m_vecRepeatedNames.cend() && itRepeated->nNode == n) {
                m_rErrors.Report(oNode.nLine,
                                 "a second node named " + VistaDiagnostic::Quoted(oNode.strName) +
                                     " (the first is on line " +
                                     std::to_string(Node(itRepeated->nFirst).nLine) + ")");
                ++itRepeated;
                continue;
            }
            if (oNode.strType.empty()) {
                m_rErrors.Report(oNode.nLine, "node " + VistaDiagnostic::Quoted(oNode.strName) +
                                                  " without a type");
                continue;
            }
            if (IsKept(n)) {
                m_vecNodes[n] = {std::unique_ptr<IVdfnNode>((*m_pvecKept)[n]), oNode.strType,
                                 oNode.nLine};
                continue;
            }
            IVdfnNode* pNode = CreateNode(n);
            if (pNode != nullptr) {
                m_vecNodes[n] = {std::unique_ptr<IVdfnNode>(pNode), oNode.strType, oNode.nLine};
                pNode->SetNameForNameable(oNode.strName);
            }
        }
    }

    IVdfnNode* CreateNode(std::size_t nNode) {
        const DNode& oNode = Node(nNode);
        if (!m_pFactory->HasNodeCreator(oNode.strType)) {
            const auto liTypes = m_pFactory->GetNodeCreatorNames();
            m_rErrors.Report(oNode.nLine,
                             "node " + VistaDiagnostic::Quoted(oNode.strName) +
                                 " has the unknown type " + VistaDiagnostic::Quoted(oNode.strType) +
                                 " (" +
                                 (liTypes.empty() ? std::string("no types are registered")
                                                  : "registered types: " + Joined(liTypes)) +
                                 ")");
            return nullptr;
        }
        IVdfnNode* pNode = nullptr;
        const std::optional<std::string> oThrown = ThrownBy([&] {
            pNode = m_pFactory->CreateNode(oNode.strType, VdfnGraphBuilder::GetCreatorProperties(
                                                              oNode, m_oDescription.strFile));
        });
        if (pNode != nullptr)
            return pNode;
        m_rErrors.Report(oNode.nLine,
                         Describe(nNode) + ": " + oThrown.value_or("its creator made no node"));
        return nullptr;
    }

    // Finds both nodes of each edge; an edge to or from a node that failed is dropped without
    // a word, its cause was reported already.
    void ResolveEdges() {
        m_vecUsable.reserve(m_oDescription.vecEdges.size());
        for (std::size_t n = 0; n < m_oDescription.vecEdges.size(); ++n) {
            const DEdge& oEdge = m_oDescription.vecEdges[n];
            const std::size_t nFrom = m_oIndex.Find(oEdge.strFromNode);
            const std::size_t nTo = m_oIndex.Find(oEdge.strToNode);
            if (nFrom == SnNoNode)
                m_rErrors.Report(oEdge.nLine, "edge from the unknown node " +
                                                  VistaDiagnostic::Quoted(oEdge.strFromNode));
            if (nTo == SnNoNode)
                m_rErrors.Report(oEdge.nLine, "edge to the unknown node " +
                                                  VistaDiagnostic::Quoted(oEdge.strToNode));
            if (nFrom == SnNoNode || nTo == SnNoNode || m_vecNodes[nFrom].pNode == nullptr ||
                m_vecNodes[nTo].pNode == nullptr)
                continue;
            m_vecUsable.push_back({n, nFrom, nTo});
        }
        m_vecConnected.assign(m_vecUsable.size(), false);
    }

    std::vector<std::size_t> SortNodes() {
        std::vector<bool> vecPresent(m_vecNodes.size());
        for (std::size_t n = 0; n < m_vecNodes.size(); ++n)
            vecPresent[n] = m_vecNodes[n].pNode != nullptr;
        bool bComplete = true;
        // Nodes on and behind a cycle follow in file order, so their edges are still checked.
        std::vector<std::size_t> vecOrder =
            VdfnGraphOrder::Sort(vecPresent, m_vecUsable, bComplete);
        m_bOrderIncomplete = !bComplete;
        return vecOrder;
    }

    // One cycle for each group of nodes that loops on its own, at the line of its first node.
    void ReportCycles() {
        std::vector<UsableEdge> vecConnected;
        for (std::size_t n = 0; n < m_vecUsable.size(); ++n)
            if (m_vecConnected[n])
                vecConnected.push_back(m_vecUsable[n]);
        for (const std::vector<std::size_t>& rvecCycle :
             VdfnGraphOrder::FindCycles(m_vecNodes.size(), vecConnected)) {
            std::string strCycle;
            for (std::size_t nOnCycle : rvecCycle)
                strCycle += VistaDiagnostic::Printable(Node(nOnCycle).strName) + " -> ";
            strCycle += VistaDiagnostic::Printable(Node(rvecCycle.front()).strName);
            m_rErrors.Report(Node(rvecCycle.front()).nLine, "the graph has a cycle: " + strCycle);
        }
    }

    // Binds each node's in-ports, then lets it prepare its ports, in evaluation order: the
    // out-ports an edge needs exist once the edge is reached. The graph's edges are taken on the
    // way, in file order.
    void ConnectEdges(const std::vector<std::size_t>& vecOrder) {
        m_vecPosition.assign(m_vecNodes.size(), SnNoNode);
        for (std::size_t n = 0; n < vecOrder.size(); ++n)
            m_vecPosition[vecOrder[n]] = n;
        m_vecGraphEdges.resize(m_vecUsable.size());
        const Adjacency oIn(m_vecNodes.size(), m_vecUsable, &UsableEdge::nTo);
        for (std::size_t nNode : vecOrder) {
            for (std::size_t i = oIn.vecStart[nNode]; i < oIn.vecStart[nNode + 1]; ++i)
                ConnectEdge(oIn.vecEdges[i], oIn.vecEdges.data() + oIn.vecStart[nNode],
                            oIn.vecEdges.data() + i);
            if (IsKept(nNode))
                continue;
            bool bPrepared = false;
            const std::optional<std::string> oThrown =
                ThrownBy([&] { bPrepared = m_vecNodes[nNode].pNode->PreparePorts(); });
            if (!bPrepared) {
                m_rErrors.Report(Node(nNode).nLine, Describe(nNode) +
                                                        " could not prepare its ports" +
                                                        ThrownSuffix(oThrown));
                m_vecPortsFailed.resize(m_vecNodes.size(), false);
                m_vecPortsFailed[nNode] = true;
            }
        }
    }

    // nUsable is the edge's index among the usable ones; pBefore..pEdge are the edges into the
    // same node that were connected before this one.
    void ConnectEdge(std::size_t nUsable, const std::size_t* pBefore, const std::size_t* pEdge) {
        const UsableEdge& rUsable = m_vecUsable[nUsable];
        const DEdge& oEdge = m_oDescription.vecEdges[rUsable.nTag];
        const std::size_t nFrom = rUsable.nFrom;
        const std::size_t nTo = rUsable.nTo;
        if (!m_vecPortsFailed.empty() && m_vecPortsFailed[nFrom])
            return;
        IVdfnNode* pFrom = m_vecNodes[nFrom].pNode.get();
        IVdfnNode* pTo = m_vecNodes[nTo].pNode.get();
        IVdfnPort* pOut = pFrom->GetOutPort(oEdge.strFromPort);
        IVdfnPortTypeCompare* pPrototype = pTo->GetInPortPrototype(oEdge.strToPort);
        if (pOut == nullptr)
            m_rErrors.Report(oEdge.nLine, Describe(nFrom) + " has no out-port " +
                                              VistaDiagnostic::Quoted(oEdge.strFromPort) + " (" +
                                              PortList(pFrom->GetOutPortNames(), "out") + ")");
        if (pPrototype == nullptr)
            m_rErrors.Report(oEdge.nLine, Describe(nTo) + " has no in-port " +
                                              VistaDiagnostic::Quoted(oEdge.strToPort) + " (" +
                                              PortList(pTo->GetInPortNames(), "in") + ")");
        if (pOut == nullptr || pPrototype == nullptr)
            return;
        // Only a bound in-port can have been fed already: the earlier edges are searched then
        // alone, so that N edges into one node are connected in linear time.
        const bool bBound = pTo->GetInPort(oEdge.strToPort) != nullptr;
        for (const std::size_t* p = pBefore; bBound && p != pEdge; ++p) {
            const DEdge& oEarlier = m_oDescription.vecEdges[m_vecUsable[*p].nTag];
            if (m_vecConnected[*p] && oEarlier.strToPort == oEdge.strToPort) {
                m_rErrors.Report(oEdge.nLine,
                                 "in-port " + VistaDiagnostic::Quoted(oEdge.strToPort) +
                                     " of node " + VistaDiagnostic::Quoted(oEdge.strToNode) +
                                     " is already fed by the edge on line " +
                                     std::to_string(oEarlier.nLine));
                return;
            }
        }
        if (!pPrototype->IsTypeOf(pOut)) {
            const VdfnValueTypeTable* pTypes = VdfnValueTypeTable::GetSingleton();
            m_rErrors.Report(oEdge.nLine,
                             "out-port " + VistaDiagnostic::Quoted(oEdge.strFromPort) +
                                 " of node " + VistaDiagnostic::Quoted(oEdge.strFromNode) +
                                 " carries " + pTypes->GetTypeName(pOut->GetValueType()) +
                                 ", but in-port " + VistaDiagnostic::Quoted(oEdge.strToPort) +
                                 " of node " + VistaDiagnostic::Quoted(oEdge.strToNode) +
                                 " takes " + pTypes->GetTypeName(pPrototype->GetValueType()));
            return;
        }
        if (IsKept(nTo)) {
            m_vecKeptBindings.push_back({nTo, &oEdge.strToPort, pOut});
        } else {
            bool bBound = false;
            const std::optional<std::string> oThrown =
                ThrownBy([&] { bBound = pTo->SetInPort(oEdge.strToPort, pOut); });
            if (!bBound) {
                m_rErrors.Report(oEdge.nLine,
                                 Describe(nTo) + " refused out-port " +
                                     VistaDiagnostic::Quoted(oEdge.strFromPort) + " of node " +
                                     VistaDiagnostic::Quoted(oEdge.strFromNode) + " at in-port " +
                                     VistaDiagnostic::Quoted(oEdge.strToPort) +
                                     ThrownSuffix(oThrown));
                return;
            }
        }
        m_vecConnected[nUsable] = true;
        m_vecGraphEdges[nUsable] = {m_vecPosition[nFrom], oEdge.strFromPort, m_vecPosition[nTo],
                                    oEdge.strToPort};
    }

    // Only called when nothing was reported, so every usable edge is connected and its graph
    // edge taken.
    std::unique_ptr<VdfnGraph> MakeGraph(const std::vector<std::size_t>& vecOrder) {
        std::vector<VdfnGraph::Node> vecNodes;
        vecNodes.reserve(vecOrder.size());
        for (std::size_t nNode : vecOrder)
            vecNodes.push_back(std::move(m_vecNodes[nNode]));
        return std::make_unique<VdfnGraph>(m_oDescription.strFile, std::move(vecNodes),
                                           std::move(m_vecGraphEdges));
    }

    bool IsKept(std::size_t nNode) const {
        return m_pvecKept != nullptr && nNode < m_pvecKept->size() &&
               (*m_pvecKept)[nNode] != nullptr;
    }

    // Rebinds the in-ports of the kept nodes to their new edges, each node's bindings all at
    // once. A node that refuses a port its prototype took gets its earlier bindings back, as do
    // the nodes before it, and the graph is not built.
    bool BindKeptNodes() {
        std::vector<std::pair<IVdfnNode*, std::vector<std::pair<std::string, IVdfnPort*>>>>
            vecEarlier;
        std::stable_sort(
            m_vecKeptBindings.begin(), m_vecKeptBindings.end(),
            [](const KeptBinding& a, const KeptBinding& b) { return a.nNode < b.nNode; });
        auto itBinding = m_vecKeptBindings.cbegin();
        for (std::size_t n = 0; n < m_vecNodes.size(); ++n) {
            if (!IsKept(n))
                continue;
            IVdfnNode* pNode = m_vecNodes[n].pNode.get();
            vecEarlier.push_back({pNode, {}});
            for (const std::string& strInPort : pNode->GetInPortNames())
                if (IVdfnPort* pBound = pNode->GetInPort(strInPort)) {
                    vecEarlier.back().second.push_back({strInPort, pBound});
                    pNode->RemInPort(strInPort);
                }
            for (; itBinding != m_vecKeptBindings.cend() && itBinding->nNode == n; ++itBinding) {
                bool bBound = false;
                const std::optional<std::string> oThrown = ThrownBy(
                    [&] { bBound = pNode->SetInPort(*itBinding->pstrInPort, itBinding->pPort); });
                if (bBound)
                    continue;
                m_rErrors.Report(Node(n).nLine,
                                 Describe(n) + " refused a port at in-port " +
                                     VistaDiagnostic::Quoted(*itBinding->pstrInPort) +
                                     ThrownSuffix(oThrown));
                m_rErrors.Flush();
                for (auto& [pEarlierNode, vecBindings] : vecEarlier) {
                    for (const std::string& strInPort : pEarlierNode->GetInPortNames())
                        pEarlierNode->RemInPort(strInPort);
                    for (const auto& [strInPort, pPort] : vecBindings)
                        pEarlierNode->SetInPort(strInPort, pPort);
                }
                return false;
            }
        }
        return true;
    }

    const DNode& Node(std::size_t nNode) const { return m_oDescription.vecNodes[nNode]; }

    std::string Describe(std::size_t nNode) const {
        return "node " + VistaDiagnostic::Quoted(Node(nNode).strName) + " (" +
               VistaDiagnostic::Printable(Node(nNode).strType) + ")";
    }

    static std::string PortList(const std::vector<std::string>& vecNames, const char* pcWhich) {
        if (vecNames.empty())
            return std::string("it has no ") + pcWhich + "-ports";
        return std::string("its ") + pcWhich + "-ports: " + Joined(vecNames);
    }

    const VdfnGraphDescription& m_oDescription;
    VdfnNodeFactory* m_pFactory;
    // By file index; null when no node is kept.
    const std::vector<IVdfnNode*>* m_pvecKept;
    ErrorSink& m_rErrors;
    // A node named as an earlier one (nFirst), by file index.
    struct RepeatedName {
        std::size_t nNode;
        std::size_t nFirst;
    };

    // By file index, with the type the graph keeps; null where a node could not be made.
    std::vector<VdfnGraph::Node> m_vecNodes;
    VdfnNameIndex m_oIndex;
    // In file order.
    std::vector<RepeatedName> m_vecRepeatedNames;
    // In file order.
    std::vector<UsableEdge> m_vecUsable;
    // By index among the usable edges.
    std::vector<bool> m_vecConnected;
    std::vector<VdfnGraph::Edge> m_vecGraphEdges;
    // Evaluation positions by file index.
    std::vector<std::size_t> m_vecPosition;
    // Empty until a node's PreparePorts() fails.
    std::vector<bool> m_vecPortsFailed;
    // The edges into kept nodes, bound once everything else was built.
    struct KeptBinding {
        std::size_t nNode;
        const std::string* pstrInPort;
        IVdfnPort* pPort;
    };
    std::vector<KeptBinding> m_vecKeptBindings;
    // Whether the sort left nodes over, which only a cycle can do.
    bool m_bOrderIncomplete = false;
};
} // namespace

VdfnGraphBuilder::VdfnGraphBuilder(VdfnNodeFactory* pFactory) : m_pFactory(pFactory) {}

std::unique_ptr<VdfnGraph> VdfnGraphBuilder::Build(const VdfnGraphDescription& oDescription) const {
    return BuildGraph(oDescription, nullptr, nullptr);
}

std::unique_ptr<VdfnGraph> VdfnGraphBuilder::Build(const VdfnGraphDescription& oDescription,
                                                   std::vector<VistaDiagnostic>& rvecProblems,
                                                   eStop eWhen) const {
    if (eWhen == eStop::NEVER)
        return BuildGraph(oDescription, nullptr, &rvecProblems);
    try {
        return BuildGraph(oDescription, nullptr, nullptr);
    } catch (const VistaDiagnosticException& oException) {
        rvecProblems.push_back(oException.GetDiagnostic());
        return nullptr;
    }
}

std::unique_ptr<VdfnGraph> VdfnGraphBuilder::Build(const VdfnGraphDescription& oDescription,
                                                   const std::vector<IVdfnNode*>& rvecKept,
                                                   std::vector<std::string>& rvecErrors) const {
    std::vector<VistaDiagnostic> vecProblems;
    std::unique_ptr<VdfnGraph> pGraph = BuildGraph(oDescription, &rvecKept, &vecProblems);
    for (const VistaDiagnostic& oProblem : vecProblems)
        rvecErrors.push_back(oProblem.Format());
    return pGraph;
}

VistaPropertyList VdfnGraphBuilder::GetCreatorProperties(const VdfnGraphDescription::Node& oNode,
                                                         const std::string& strFile) {
    VistaPropertyList oProperties;
    oProperties.SetValue("name", oNode.strName);
    oProperties.SetValue("type", oNode.strType);
    if (!strFile.empty()) {
        oProperties.SetValue("file", strFile);
        oProperties.SetValue("line", std::to_string(oNode.nLine));
    }
    if (oNode.bHasParam) {
        VistaPropertyList oParams;
        for (const auto& [strKey, strValue] : oNode.vecParams)
            oParams.SetValue(strKey, strValue);
        oProperties.SetPropertyListValue("param", oParams);
    }
    return oProperties;
}

std::unique_ptr<VdfnGraph>
VdfnGraphBuilder::BuildGraph(const VdfnGraphDescription& oDescription,
                             const std::vector<IVdfnNode*>* pvecKept,
                             std::vector<VistaDiagnostic>* pvecProblems) const {
    ErrorSink oErrors(oDescription.strFile, pvecProblems);
    return OneGraphBuild(oDescription, m_pFactory, pvecKept, oErrors).Run();
}
