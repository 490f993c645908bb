#include <VistaDataFlowNet/VdfnGraphBuilder.h>

#include <VistaAspects/VistaPropertyList.h>
#include <VistaBase/VistaDiagnostic.h>
#include <VistaBase/VistaExceptionBase.h>
#include <VistaDataFlowNet/VdfnGraph.h>
#include <VistaDataFlowNet/VdfnNode.h>
#include <VistaDataFlowNet/VdfnNodeFactory.h>
#include <VistaDataFlowNet/VdfnPort.h>
#include <VistaDataFlowNet/VdfnPortTypeCompare.h>
#include <VistaDataFlowNet/VdfnValueTypeTable.h>

#include <algorithm>
#include <functional>
#include <queue>

namespace {
template <class Container> std::string Joined(const Container& oNames) {
    std::string strJoined;
    for (const std::string& strName : oNames)
        strJoined += (strJoined.empty() ? "" : ", ") + strName;
    return strJoined;
}

// Throws the first error, or collects them all. The steps find errors in their own order (edge
// errors in evaluation order); collected, they are handed out in line order.
class ErrorSink {
public:
    ErrorSink(const std::string& strFile, std::vector<VistaDiagnostic>* pvecProblems)
        : m_strFile(strFile), m_pvecProblems(pvecProblems) {}

    void Report(int nLine, const std::string& strMessage) {
        if (m_pvecProblems == nullptr)
            VISTA_THROW_DIAGNOSTIC(m_strFile, nLine, strMessage);
        m_vecCollected.push_back({m_strFile, nLine, strMessage});
    }

    // Hands the collected errors out and forgets them; true when there were any.
    bool Flush() {
        if (m_vecCollected.empty())
            return false;
        std::stable_sort(
            m_vecCollected.begin(), m_vecCollected.end(),
            [](const VistaDiagnostic& a, const VistaDiagnostic& b) { return a.nLine < b.nLine; });
        m_pvecProblems->insert(m_pvecProblems->end(), m_vecCollected.begin(), m_vecCollected.end());
        m_vecCollected.clear();
        return true;
    }

private:
    const std::string& m_strFile;
    std::vector<VistaDiagnostic>* m_pvecProblems;
    std::vector<VistaDiagnostic> m_vecCollected;
};

constexpr std::size_t SnNone = static_cast<std::size_t>(-1);

// An edge whose two nodes were made: its index in the file and the file indices of its nodes.
struct UsableEdge {
    std::size_t nEdge;
    std::size_t nFrom;
    std::size_t nTo;
};

// Usable edges (by their index among them) grouped by one of their ends, in file order within
// each group (compressed rows).
struct Adjacency {
    std::vector<std::size_t> vecStart;
    std::vector<std::size_t> vecEdges;

    Adjacency(std::size_t nNodes, const std::vector<UsableEdge>& rvecUsable,
              std::size_t UsableEdge::*pnEnd)
        : vecStart(nNodes + 1, 0), vecEdges(rvecUsable.size()) {
        for (const UsableEdge& rEdge : rvecUsable)
            ++vecStart[rEdge.*pnEnd + 1];
        for (std::size_t n = 0; n < nNodes; ++n)
            vecStart[n + 1] += vecStart[n];
        std::vector<std::size_t> vecFill(vecStart.begin(), vecStart.end() - 1);
        for (std::size_t n = 0; n < rvecUsable.size(); ++n)
            vecEdges[vecFill[rvecUsable[n].*pnEnd]++] = n;
    }
};

// Node names to file indices, by open addressing over one flat array. The builder looks two names
// up per edge; in a node-based map each look-up is a chain of cache misses once a graph has a
// hundred thousand nodes, here it is mostly one.
class NameIndex {
public:
    explicit NameIndex(const std::vector<VdfnGraphDescription::Node>& rvecNodes)
        : m_rvecNodes(rvecNodes) {
        std::size_t nSlots = 16;
        while (nSlots < 2 * rvecNodes.size())
            nSlots *= 2;
        m_vecSlots.assign(nSlots, {0, SnNone});
        m_nMask = nSlots - 1;
    }

    // Enters node nNode under its name; returns the node already entered under it, or SnNone.
    std::size_t Insert(std::size_t nNode) {
        const std::string& strName = m_rvecNodes[nNode].strName;
        const std::size_t nHash = std::hash<std::string>()(strName);
        for (std::size_t n = nHash & m_nMask;; n = (n + 1) & m_nMask) {
            Slot& rSlot = m_vecSlots[n];
            if (rSlot.nNode == SnNone) {
                rSlot = {nHash, nNode};
                return SnNone;
            }
            if (rSlot.nHash == nHash && m_rvecNodes[rSlot.nNode].strName == strName)
                return rSlot.nNode;
        }
    }

    std::size_t Find(const std::string& strName) const {
        const std::size_t nHash = std::hash<std::string>()(strName);
        for (std::size_t n = nHash & m_nMask;; n = (n + 1) & m_nMask) {
            const Slot& rSlot = m_vecSlots[n];
            if (rSlot.nNode == SnNone ||
                (rSlot.nHash == nHash && m_rvecNodes[rSlot.nNode].strName == strName))
                return rSlot.nNode;
        }
    }

private:
    struct Slot {
        std::size_t nHash;
        std::size_t nNode;
    };
    const std::vector<VdfnGraphDescription::Node>& m_rvecNodes;
    std::vector<Slot> m_vecSlots;
    std::size_t m_nMask;
};

class Assembly {
public:
    Assembly(const VdfnGraphDescription& oDescription, VdfnNodeFactory* pFactory,
             const std::vector<IVdfnNode*>* pvecKept, ErrorSink& rErrors)
        : m_oDescription(oDescription), m_pFactory(pFactory), m_pvecKept(pvecKept),
          m_rErrors(rErrors), m_vecNodes(oDescription.vecNodes.size()),
          m_oIndex(oDescription.vecNodes) {}
    Assembly(const Assembly&) = delete;
    Assembly& operator=(const Assembly&) = delete;

    // Kept nodes that did not go into a graph stay with the graph they came from.
    ~Assembly() {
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
            ReportCycle();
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
            if (nFirst != SnNone)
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
                m_rErrors.Report(oNode.nLine, "a second node named '" + oNode.strName +
                                                  "' (the first is on line " +
                                                  std::to_string(Node(itRepeated->nFirst).nLine) +
                                                  ")");
                ++itRepeated;
                continue;
            }
            if (oNode.strType.empty()) {
                m_rErrors.Report(oNode.nLine, "node '" + oNode.strName + "' without a type");
                continue;
            }
            if (IsKept(n)) {
                m_vecNodes[n] = {std::unique_ptr<IVdfnNode>((*m_pvecKept)[n]), oNode.strType};
                continue;
            }
            IVdfnNode* pNode = CreateNode(oNode);
            if (pNode != nullptr) {
                m_vecNodes[n] = {std::unique_ptr<IVdfnNode>(pNode), oNode.strType};
                pNode->SetNameForNameable(oNode.strName);
            }
        }
    }

    IVdfnNode* CreateNode(const DNode& oNode) {
        if (!m_pFactory->HasNodeCreator(oNode.strType)) {
            const auto liTypes = m_pFactory->GetNodeCreatorNames();
            m_rErrors.Report(oNode.nLine,
                             "node '" + oNode.strName + "' has the unknown type '" + oNode.strType +
                                 "' (" +
                                 (liTypes.empty() ? std::string("no types are registered")
                                                  : "registered types: " + Joined(liTypes)) +
                                 ")");
            return nullptr;
        }
        std::string strProblem;
        try {
            IVdfnNode* pNode = m_pFactory->CreateNode(
                oNode.strType,
                VdfnGraphBuilder::GetCreatorProperties(oNode, m_oDescription.strFile));
            if (pNode != nullptr)
                return pNode;
            strProblem = "its creator made no node";
        } catch (const VistaExceptionBase& oException) {
            strProblem = oException.GetExceptionText();
        } catch (const std::exception& oException) {
            strProblem = oException.what();
        }
        m_rErrors.Report(oNode.nLine,
                         "node '" + oNode.strName + "' (" + oNode.strType + "): " + strProblem);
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
            if (nFrom == SnNone)
                m_rErrors.Report(oEdge.nLine,
                                 "edge from the unknown node '" + oEdge.strFromNode + "'");
            if (nTo == SnNone)
                m_rErrors.Report(oEdge.nLine, "edge to the unknown node '" + oEdge.strToNode + "'");
            if (nFrom == SnNone || nTo == SnNone || m_vecNodes[nFrom].pNode == nullptr ||
                m_vecNodes[nTo].pNode == nullptr)
                continue;
            m_vecUsable.push_back({n, nFrom, nTo});
        }
        m_vecConnected.assign(m_vecUsable.size(), false);
    }

    // Kahn's algorithm. Among the nodes that are ready the one first in the file goes next: the
    // nodes ready from the start are taken in file order from a list, the few that become ready
    // later from a small heap, so a file already in order costs no heap work.
    std::vector<std::size_t> SortNodes() {
        const std::size_t nNodes = m_vecNodes.size();
        const Adjacency oOut(nNodes, m_vecUsable, &UsableEdge::nFrom);
        std::vector<std::size_t> vecInDegree(nNodes, 0);
        for (const UsableEdge& rEdge : m_vecUsable)
            ++vecInDegree[rEdge.nTo];

        std::vector<std::size_t> vecInitial;
        std::size_t nCreated = 0;
        for (std::size_t n = 0; n < nNodes; ++n) {
            if (m_vecNodes[n].pNode == nullptr)
                continue;
            ++nCreated;
            if (vecInDegree[n] == 0)
                vecInitial.push_back(n);
        }
        std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<std::size_t>>
            oLater;
        std::vector<std::size_t> vecOrder;
        vecOrder.reserve(nCreated);
        std::size_t nNextInitial = 0;
        while (nNextInitial < vecInitial.size() || !oLater.empty()) {
            std::size_t nNode;
            if (oLater.empty() ||
                (nNextInitial < vecInitial.size() && vecInitial[nNextInitial] < oLater.top())) {
                nNode = vecInitial[nNextInitial++];
            } else {
                nNode = oLater.top();
                oLater.pop();
            }
            vecOrder.push_back(nNode);
            for (std::size_t i = oOut.vecStart[nNode]; i < oOut.vecStart[nNode + 1]; ++i)
                if (--vecInDegree[m_vecUsable[oOut.vecEdges[i]].nTo] == 0)
                    oLater.push(m_vecUsable[oOut.vecEdges[i]].nTo);
        }
        if (vecOrder.size() < nCreated) {
            m_bOrderIncomplete = true;
            // Go on in file order, so the edges of the nodes on and behind the cycle are still
            // checked.
            for (std::size_t n = 0; n < nNodes; ++n)
                if (m_vecNodes[n].pNode != nullptr && vecInDegree[n] > 0)
                    vecOrder.push_back(n);
        }
        return vecOrder;
    }

    // Peels the nodes without connected predecessors off, again and again; every node left over
    // then has a predecessor that was left over too, and walking back from one of them must close
    // a cycle.
    void ReportCycle() {
        const std::size_t nNodes = m_vecNodes.size();
        std::vector<UsableEdge> vecConnected;
        for (std::size_t n = 0; n < m_vecUsable.size(); ++n)
            if (m_vecConnected[n])
                vecConnected.push_back(m_vecUsable[n]);
        const Adjacency oOut(nNodes, vecConnected, &UsableEdge::nFrom);
        const Adjacency oIn(nNodes, vecConnected, &UsableEdge::nTo);
        std::vector<std::size_t> vecInDegree(nNodes, 0);
        for (const UsableEdge& rEdge : vecConnected)
            ++vecInDegree[rEdge.nTo];
        std::vector<std::size_t> vecReady;
        for (std::size_t n = 0; n < nNodes; ++n)
            if (vecInDegree[n] == 0)
                vecReady.push_back(n);
        while (!vecReady.empty()) {
            const std::size_t nNode = vecReady.back();
            vecReady.pop_back();
            for (std::size_t i = oOut.vecStart[nNode]; i < oOut.vecStart[nNode + 1]; ++i)
                if (--vecInDegree[vecConnected[oOut.vecEdges[i]].nTo] == 0)
                    vecReady.push_back(vecConnected[oOut.vecEdges[i]].nTo);
        }
        std::size_t nStart = 0;
        while (nStart < nNodes && vecInDegree[nStart] == 0)
            ++nStart;
        if (nStart == nNodes)
            return;
        std::vector<std::size_t> vecPathPos(nNodes, SnNone);
        std::vector<std::size_t> vecPath;
        std::size_t nNode = nStart;
        while (vecPathPos[nNode] == SnNone) {
            vecPathPos[nNode] = vecPath.size();
            vecPath.push_back(nNode);
            std::size_t i = oIn.vecStart[nNode];
            while (vecInDegree[vecConnected[oIn.vecEdges[i]].nFrom] == 0)
                ++i;
            nNode = vecConnected[oIn.vecEdges[i]].nFrom;
        }
        // The path runs against the edges; the cycle is its tail from nNode on, reversed.
        std::vector<std::size_t> vecCycle(vecPath.rbegin(),
                                          vecPath.rend() - static_cast<long>(vecPathPos[nNode]));
        std::rotate(vecCycle.begin(), std::min_element(vecCycle.begin(), vecCycle.end()),
                    vecCycle.end());
        std::string strCycle;
        for (std::size_t nOnCycle : vecCycle)
            strCycle += Node(nOnCycle).strName + " -> ";
        strCycle += Node(vecCycle.front()).strName;
        m_rErrors.Report(Node(vecCycle.front()).nLine, "the graph has a cycle: " + strCycle);
    }

    // Binds each node's in-ports, then lets it prepare its ports, in evaluation order: the
    // out-ports an edge needs exist once the edge is reached. The graph's edges are taken on the
    // way, in file order.
    void ConnectEdges(const std::vector<std::size_t>& vecOrder) {
        m_vecPosition.assign(m_vecNodes.size(), SnNone);
        for (std::size_t n = 0; n < vecOrder.size(); ++n)
            m_vecPosition[vecOrder[n]] = n;
        m_vecGraphEdges.resize(m_vecUsable.size());
        const Adjacency oIn(m_vecNodes.size(), m_vecUsable, &UsableEdge::nTo);
        for (std::size_t nNode : vecOrder) {
            for (std::size_t i = oIn.vecStart[nNode]; i < oIn.vecStart[nNode + 1]; ++i)
                ConnectEdge(oIn.vecEdges[i], oIn.vecEdges.data() + oIn.vecStart[nNode],
                            oIn.vecEdges.data() + i);
            if (!IsKept(nNode) && !m_vecNodes[nNode].pNode->PreparePorts()) {
                m_rErrors.Report(Node(nNode).nLine,
                                 Describe(nNode) + " could not prepare its ports");
                m_vecPortsFailed.resize(m_vecNodes.size(), false);
                m_vecPortsFailed[nNode] = true;
            }
        }
    }

    // nUsable is the edge's index among the usable ones; pBefore..pEdge are the edges into the
    // same node that were connected before this one.
    void ConnectEdge(std::size_t nUsable, const std::size_t* pBefore, const std::size_t* pEdge) {
        const UsableEdge& rUsable = m_vecUsable[nUsable];
        const DEdge& oEdge = m_oDescription.vecEdges[rUsable.nEdge];
        const std::size_t nFrom = rUsable.nFrom;
        const std::size_t nTo = rUsable.nTo;
        if (!m_vecPortsFailed.empty() && m_vecPortsFailed[nFrom])
            return;
        IVdfnNode* pFrom = m_vecNodes[nFrom].pNode.get();
        IVdfnNode* pTo = m_vecNodes[nTo].pNode.get();
        IVdfnPort* pOut = pFrom->GetOutPort(oEdge.strFromPort);
        IVdfnPortTypeCompare* pPrototype = pTo->GetInPortPrototype(oEdge.strToPort);
        if (pOut == nullptr)
            m_rErrors.Report(oEdge.nLine, Describe(nFrom) + " has no out-port '" +
                                              oEdge.strFromPort + "' (" +
                                              PortList(pFrom->GetOutPortNames(), "out") + ")");
        if (pPrototype == nullptr)
            m_rErrors.Report(oEdge.nLine, Describe(nTo) + " has no in-port '" + oEdge.strToPort +
                                              "' (" + PortList(pTo->GetInPortNames(), "in") + ")");
        if (pOut == nullptr || pPrototype == nullptr)
            return;
        // Only a bound in-port can have been fed already: the earlier edges are searched then
        // alone, so that N edges into one node are connected in linear time.
        const bool bBound = pTo->GetInPort(oEdge.strToPort) != nullptr;
        for (const std::size_t* p = pBefore; bBound && p != pEdge; ++p) {
            const DEdge& oEarlier = m_oDescription.vecEdges[m_vecUsable[*p].nEdge];
            if (m_vecConnected[*p] && oEarlier.strToPort == oEdge.strToPort) {
                m_rErrors.Report(oEdge.nLine, "in-port '" + oEdge.strToPort + "' of node '" +
                                                  oEdge.strToNode +
                                                  "' is already fed by the edge on line " +
                                                  std::to_string(oEarlier.nLine));
                return;
            }
        }
        if (!pPrototype->IsTypeOf(pOut)) {
            const VdfnValueTypeTable* pTypes = VdfnValueTypeTable::GetSingleton();
            m_rErrors.Report(oEdge.nLine, "out-port '" + oEdge.strFromPort + "' of node '" +
                                              oEdge.strFromNode + "' carries " +
                                              pTypes->GetTypeName(pOut->GetValueType()) +
                                              ", but in-port '" + oEdge.strToPort + "' of node '" +
                                              oEdge.strToNode + "' takes " +
                                              pTypes->GetTypeName(pPrototype->GetValueType()));
            return;
        }
        if (IsKept(nTo)) {
            m_vecKeptBindings.push_back({nTo, &oEdge.strToPort, pOut});
        } else if (!pTo->SetInPort(oEdge.strToPort, pOut)) {
            m_rErrors.Report(oEdge.nLine, Describe(nTo) + " refused out-port '" +
                                              oEdge.strFromPort + "' of node '" +
                                              oEdge.strFromNode + "' at in-port '" +
                                              oEdge.strToPort + "'");
            return;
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
        return m_pvecKept != nullptr && (*m_pvecKept)[nNode] != nullptr;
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
                if (pNode->SetInPort(*itBinding->pstrInPort, itBinding->pPort))
                    continue;
                m_rErrors.Report(Node(n).nLine, Describe(n) + " refused a port at in-port '" +
                                                    *itBinding->pstrInPort + "'");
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
        return "node '" + Node(nNode).strName + "' (" + Node(nNode).strType + ")";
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
    NameIndex m_oIndex;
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
    return Assembly(oDescription, m_pFactory, pvecKept, oErrors).Run();
}
