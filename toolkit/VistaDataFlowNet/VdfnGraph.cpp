#include <VistaDataFlowNet/VdfnGraph.h>

#include <VistaDataFlowNet/VdfnNode.h>
#include <VistaDataFlowNet/VdfnPort.h>

#include <algorithm>
#include <iostream>
#include <ostream>

namespace {
// Dot strings are quoted; quotes and backslashes inside must be escaped.
std::string DotQuoted(const std::string& strText) {
    std::string strQuoted = "\"";
    for (char c : strText) {
        if (c == '"' || c == '\\')
            strQuoted += '\\';
        strQuoted += c;
    }
    return strQuoted + '"';
}
} // namespace

VdfnGraph::VdfnGraph(std::string strName, std::vector<Node> vecNodes, std::vector<Edge> vecEdges)
    : m_strName(std::move(strName)), m_vecEdges(std::move(vecEdges)) {
    m_vecStates.reserve(vecNodes.size());
    m_vecTypes.reserve(vecNodes.size());
    for (Node& oNode : vecNodes) {
        IVdfnNode* pNode = oNode.pNode.release();
        m_vecStates.push_back(
            {pNode, 0, 0, 0, 0, 0, false, false, false, false, pNode->GetIsMasterSim()});
        m_vecTypes.push_back(std::move(oNode.strType));
    }
}

VdfnGraph::~VdfnGraph() {
    if (m_bActive)
        for (State& rState : m_vecStates)
            rState.pNode->OnDeactivation(m_dLastRunTime);
    // Consumers go first, so no node outlives a port it reads.
    for (auto it = m_vecStates.rbegin(); it != m_vecStates.rend(); ++it)
        delete it->pNode;
}

bool VdfnGraph::EvaluateGraph(double dTime) {
    if (!m_bActive) {
        m_bActive = true;
        for (State& rState : m_vecStates)
            rState.pNode->OnActivation(dTime);
    }
    m_dLastRunTime = dTime;

    // A node reads only its own time stamp, so stamping each node just before it is considered
    // gives every node the run's time when it is evaluated, in one pass over the nodes instead
    // of two (which matters once the nodes no longer fit in the cache).
    bool bAllSucceeded = true;
    const std::size_t nNodes = m_vecStates.size();
    for (std::size_t n = 0; n < nNodes; ++n) {
        State& rState = m_vecStates[n];
        IVdfnNode* pNode = rState.pNode;
        pNode->SetUpdateTimeStamp(dTime);
        if (NeedsPreparing(rState))
            Prepare(rState, n);
        if (!rState.bValid)
            continue;
        if (rState.bEvaluated && !pNode->GetEvaluationFlag()) {
            const unsigned int nScore = SumInPortCounters(rState);
            if (nScore == rState.nLastScore)
                continue;
            rState.nLastScore = nScore;
        } else {
            rState.nLastScore = SumInPortCounters(rState);
        }
        rState.bEvaluated = true;
        if (!pNode->EvalNode())
            bAllSucceeded = false;
    }
    return bAllSucceeded;
}

bool VdfnGraph::NeedsPreparing(const State& rState) {
    return !rState.bPrepared ||
           rState.nPreparedRevision != rState.pNode->GetInPortBindingRevision();
}

void VdfnGraph::PrepareNodes() {
    for (std::size_t n = 0; n < m_vecStates.size(); ++n) {
        State& rState = m_vecStates[n];
        if (NeedsPreparing(rState))
            Prepare(rState, n);
    }
}

void VdfnGraph::Prepare(State& rState, std::size_t nIndex) {
    // Other ports are other inputs, whatever their counters say: evaluate afresh.
    rState.bEvaluated = false;
    rState.bPrepared = true;
    rState.nPreparedRevision = rState.pNode->GetInPortBindingRevision();
    rState.bValid = rState.pNode->PrepareEvaluationRun();
    GatherInPorts(rState);
    if (!rState.bValid && !rState.bReported) {
        rState.bReported = true;
        ReportInvalid(nIndex);
    }
}

void VdfnGraph::GatherInPorts(State& rState) {
    std::vector<const IVdfnPort*> vecBound;
    for (const std::string& strInPort : rState.pNode->GetInPortNames())
        if (const IVdfnPort* pPort = rState.pNode->GetInPort(strInPort))
            vecBound.push_back(pPort);
    // Room is made when a node is first prepared, in evaluation order, and again when a node
    // has more bound in-ports than before.
    if (vecBound.size() > rState.nInPortRoom) {
        rState.nFirstInPort = static_cast<unsigned int>(m_vecInPorts.size());
        rState.nInPortRoom = static_cast<unsigned int>(vecBound.size());
        m_vecInPorts.resize(m_vecInPorts.size() + vecBound.size());
    }
    std::copy(vecBound.begin(), vecBound.end(), m_vecInPorts.begin() + rState.nFirstInPort);
    rState.nNumInPorts = static_cast<unsigned int>(vecBound.size());
}

unsigned int VdfnGraph::SumInPortCounters(const State& rState) const {
    unsigned int nSum = 0;
    const IVdfnPort* const* ppPort = m_vecInPorts.data() + rState.nFirstInPort;
    for (unsigned int n = 0; n < rState.nNumInPorts; ++n)
        nSum += ppPort[n]->GetUpdateCounter();
    return nSum;
}

void VdfnGraph::ReportInvalid(std::size_t nIndex) const {
    const IVdfnNode* pNode = m_vecStates[nIndex].pNode;
    std::vector<std::string> vecUnbound;
    for (const std::string& strInPort : pNode->GetInPortNames())
        if (pNode->GetInPort(strInPort) == nullptr)
            vecUnbound.push_back(strInPort);

    std::string strWhy;
    if (vecUnbound.empty()) {
        strWhy = "it refuses its inputs although all its in-ports are connected";
    } else {
        strWhy = vecUnbound.size() == 1 ? "in-port " : "in-ports ";
        for (std::size_t n = 0; n < vecUnbound.size(); ++n)
            strWhy += (n == 0 ? "'" : ", '") + vecUnbound[n] + "'";
        strWhy += vecUnbound.size() == 1 ? " is not connected" : " are not connected";
    }
    std::cerr << m_strName << ": node '" << pNode->GetNameForNameable() << "' ("
              << m_vecTypes[nIndex] << ") is not valid: " << strWhy << std::endl;
}

void VdfnGraph::WriteDot(std::ostream& os) const {
    os << "digraph " << DotQuoted(m_strName) << " {\n";
    for (std::size_t n = 0; n < m_vecStates.size(); ++n)
        os << "  n" << n << " [label="
           << DotQuoted(m_vecStates[n].pNode->GetNameForNameable() + " (" + m_vecTypes[n] + ")")
           << "];\n";
    for (const Edge& oEdge : m_vecEdges)
        os << "  n" << oEdge.nFromNode << " -> n" << oEdge.nToNode
           << " [label=" << DotQuoted(oEdge.strFromPort + " -> " + oEdge.strToPort) << "];\n";
    os << "}\n";
}

std::size_t VdfnGraph::GetNumNodes() const {
    return m_vecStates.size();
}

IVdfnNode* VdfnGraph::GetNode(std::size_t nIndex) const {
    return nIndex < m_vecStates.size() ? m_vecStates[nIndex].pNode : nullptr;
}

IVdfnNode* VdfnGraph::GetNodeByName(const std::string& strName) const {
    for (const State& oState : m_vecStates)
        if (oState.pNode->GetNameForNameable() == strName)
            return oState.pNode;
    return nullptr;
}

const std::string& VdfnGraph::GetNodeType(std::size_t nIndex) const {
    return m_vecTypes.at(nIndex);
}

bool VdfnGraph::GetIsMasterSim(std::size_t nIndex) const {
    return m_vecStates.at(nIndex).bMasterSim;
}
