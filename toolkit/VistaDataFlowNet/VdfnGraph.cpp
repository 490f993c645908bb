#include <VistaDataFlowNet/VdfnGraph.h>

#include <VistaBase/VistaDiagnostic.h>
#include <VistaBase/VistaExceptionBase.h>
#include <VistaDataFlowNet/VdfnNode.h>
#include <VistaDataFlowNet/VdfnPort.h>
#include <VistaDataFlowNet/VdfnWaitTime.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iostream>

namespace {
unsigned int SumCounters(const IVdfnPort* const* ppPorts, unsigned int nPorts) {
    unsigned int nSum = 0;
    for (unsigned int n = 0; n < nPorts; ++n)
        nSum += ppPorts[n]->GetUpdateCounter();
    return nSum;
}

// Copies a node's items into its part of a table shared by all nodes, from rnFirst on, making
// room at the table's end when they are more than the rnRoom it had. Returns their number.
template <class Item>
unsigned int PlaceInRoom(std::vector<Item>& rvecTable, const std::vector<Item>& rvecItems,
                         unsigned int& rnFirst, unsigned int& rnRoom) {
    if (rvecItems.size() > rnRoom) {
        rnFirst = static_cast<unsigned int>(rvecTable.size());
        rnRoom = static_cast<unsigned int>(rvecItems.size());
        rvecTable.resize(rvecTable.size() + rvecItems.size());
    }
    std::copy(rvecItems.begin(), rvecItems.end(), rvecTable.begin() + rnFirst);
    return static_cast<unsigned int>(rvecItems.size());
}

// How many nodes ahead of the one it evaluates a run has the processor load a node's footprint.
constexpr std::size_t SnFootprintDistance = 2;
// A footprint of fewer lines is not loaded ahead. Each line costs a few instructions in every
// run, and a node that reads only a few lines, such as one whose script calls no port method,
// loses more to them than they save: its lines are few enough for the processor's own prefetching
// to keep up with.
constexpr std::size_t SnFewestPrefetchedLines = 16;

// "node 'NAME' (TYPE): WHAT IT THREW".
std::string NodeMessage(const std::string& strNode, const std::string& strType,
                        const std::string& strThrown) {
    return "node " + VistaDiagnostic::Quoted(strNode) + " (" + VistaDiagnostic::Printable(strType) +
           "): " + strThrown;
}
} // namespace

VdfnNodeError::VdfnNodeError(const std::string& strGraph, const std::string& strNode,
                             const std::string& strType, const std::string& strThrown)
    : std::runtime_error(strGraph + ": " + NodeMessage(strNode, strType, strThrown)),
      m_strGraph(strGraph), m_strNode(strNode),
      m_strMessage(NodeMessage(strNode, strType, strThrown)) {}

VdfnGraph::VdfnGraph(std::string strName, std::vector<Node> vecNodes, std::vector<Edge> vecEdges)
    : m_strName(std::move(strName)), m_vecEdges(std::move(vecEdges)) {
    m_vecRunStates.reserve(vecNodes.size());
    m_vecNodes.reserve(vecNodes.size());
    m_vecRecords.reserve(vecNodes.size());
    m_vecFootprintRanges.assign(vecNodes.size(), FootprintRange{0, 0, 0});
    for (Node& oNode : vecNodes) {
        IVdfnNode* pNode = oNode.pNode.release();
        // Raised, so that the first run (or PrepareNodes) prepares the node.
        m_vecRunStates.push_back({0, 0, 0, 1, false, false, ON_CHANGED_INPUT});
        m_vecNodes.push_back(pNode);
        m_vecRecords.push_back({std::move(oNode.strType), oNode.nLine, 0, 0, false, false, false,
                                pNode->GetIsMasterSim(), false});
    }
    // The run states stay where they are from here on, so the nodes may point at them.
    for (std::size_t n = 0; n < m_vecNodes.size(); ++n)
        m_vecNodes[n]->AttachToGraph(&m_dRunTime, &m_vecRunStates[n].nDirty);
}

VdfnGraph::~VdfnGraph() {
    for (std::size_t n = 0; n < m_nActivated; ++n)
        if (m_vecNodes[n] != nullptr)
            m_vecNodes[n]->OnDeactivation(m_dRunTime);
    // Consumers go first, so no node outlives a port it reads.
    for (auto it = m_vecNodes.rbegin(); it != m_vecNodes.rend(); ++it)
        delete *it;
}

bool VdfnGraph::EvaluateGraph(double dTime) {
    return Run<false, false>(dTime);
}

bool VdfnGraph::EvaluateGraph(double dTime, eProbe eWhat) {
    if (m_vecEvaluations.size() != m_vecNodes.size()) {
        m_vecEvaluations.resize(m_vecNodes.size(), 0);
        m_vecTimes.resize(m_vecNodes.size(), NodeTimes{0, 0, 0, 0, 0});
    }
    return eWhat == PROBE_TIME ? Run<true, true>(dTime) : Run<true, false>(dTime);
}

template <bool bCount, bool bTime> bool VdfnGraph::Run(double dTime) {
    // Every node that follows the run time takes this as its update time stamp from here on.
    m_dRunTime = dTime;
    if (m_nActivated < m_vecNodes.size())
        Activate(dTime);

    // The run states and nodes stay where they are; the in-port table moves when a node that is
    // prepared gains in-ports, and a node's evaluation might prepare nodes too.
    RunState* const pStates = m_vecRunStates.data();
    IVdfnNode* const* const ppNodes = m_vecNodes.data();
    const IVdfnPort* const* ppInPorts = m_vecInPorts.data();
    std::uint64_t* const pnEvaluations = m_vecEvaluations.data();
    NodeTimes* const pTimes = m_vecTimes.data();
    bool bAllSucceeded = true;
    const std::size_t nNodes = m_vecRunStates.size();
    // A graph of nodes that name no footprint spends nothing on it.
    const bool bFootprints = !m_vecFootprints.empty();
    // Which node threw is known here only; n lives outside the loop for the handlers.
    std::size_t n = 0;
    try {
        for (; n < nNodes; ++n) {
            // Far enough ahead that the loads are done when the node's evaluation comes, if it
            // does.
            if (bFootprints && n + SnFootprintDistance < nNodes)
                PrefetchFootprint(n + SnFootprintDistance);
            RunState& rState = pStates[n];
            if (rState.nDirty != 0) {
                rState.nDirty = 0;
                ppNodes[n]->FollowRunTime();
                Refresh(n);
                ppInPorts = m_vecInPorts.data();
            }
            if (!rState.bRuns)
                continue;
            unsigned int nScore = SumCounters(ppInPorts + rState.nFirstInPort, rState.nNumInPorts);
            if (rState.bEvaluated && rState.eWhen == ON_CHANGED_INPUT &&
                nScore == rState.nLastScore)
                continue;
            // Apart from the fast path above, so that the few nodes with a score of their own cost
            // the others nothing.
            if (rState.eWhen == ON_CHANGED_SCORE) {
                nScore = ppNodes[n]->CalcUpdateNeededScore();
                if (rState.bEvaluated && nScore == rState.nLastScore)
                    continue;
            }
            rState.nLastScore = nScore;
            rState.bEvaluated = true;
            if constexpr (bCount)
                ++pnEvaluations[n];
            if constexpr (bTime) {
                NodeTimes& rTimes = pTimes[n];
                const VdfnWaitTime::Measurement oWait(&rTimes.nWaitNanoseconds);
                const auto tStart = std::chrono::steady_clock::now();
                if (!ppNodes[n]->EvalNode())
                    bAllSucceeded = false;
                const std::uint64_t nNanoseconds =
                    static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                   std::chrono::steady_clock::now() - tStart)
                                                   .count());
                ++rTimes.nTimedEvaluations;
                rTimes.nTimedNanoseconds += nNanoseconds;
                rTimes.nLongestNanoseconds = std::max(rTimes.nLongestNanoseconds, nNanoseconds);
                rTimes.nRecentLongestNanoseconds =
                    std::max(rTimes.nRecentLongestNanoseconds, nNanoseconds);
            } else {
                if (!ppNodes[n]->EvalNode())
                    bAllSucceeded = false;
            }
            ppInPorts = m_vecInPorts.data();
        }
    } catch (...) {
        ThrowNodeError(n);
    }
    return bAllSucceeded;
}

std::vector<VdfnGraph::NodeStatistics> VdfnGraph::GetNodeStatistics() const {
    std::vector<NodeStatistics> vecStatistics(m_vecEvaluations.size());
    for (std::size_t n = 0; n < vecStatistics.size(); ++n) {
        const NodeTimes& rTimes = m_vecTimes[n];
        vecStatistics[n] = {
            m_vecEvaluations[n],        rTimes.nTimedEvaluations,         rTimes.nTimedNanoseconds,
            rTimes.nLongestNanoseconds, rTimes.nRecentLongestNanoseconds, rTimes.nWaitNanoseconds};
    }
    return vecStatistics;
}

void VdfnGraph::ClearRecentLongest() {
    for (NodeTimes& rTimes : m_vecTimes)
        rTimes.nRecentLongestNanoseconds = 0;
}

bool VdfnGraph::GetIsNodeValid(std::size_t nIndex) const {
    return m_vecRecords.at(nIndex).bValid;
}

void VdfnGraph::PrepareNodes() {
    // The dirty flags stay set: the first run still has to hand the nodes the run time.
    std::size_t n = 0;
    try {
        for (; n < m_vecRunStates.size(); ++n)
            if (m_vecRunStates[n].nDirty != 0)
                Refresh(n);
    } catch (...) {
        ThrowNodeError(n);
    }
}

void VdfnGraph::Activate(double dTime) {
    try {
        for (; m_nActivated < m_vecNodes.size(); ++m_nActivated)
            m_vecNodes[m_nActivated]->OnActivation(dTime);
    } catch (...) {
        ThrowNodeError(m_nActivated);
    }
}

void VdfnGraph::ThrowNodeError(std::size_t nIndex) const {
    try {
        throw;
    } catch (const VdfnNodeError&) {
        throw;
    } catch (const VistaExceptionBase& e) {
        throw VdfnNodeError(m_strName, m_vecNodes[nIndex]->GetNameForNameable(),
                            m_vecRecords[nIndex].strType, e.GetExceptionText());
    } catch (const std::exception& e) {
        throw VdfnNodeError(m_strName, m_vecNodes[nIndex]->GetNameForNameable(),
                            m_vecRecords[nIndex].strType, e.what());
    }
}

void VdfnGraph::Refresh(std::size_t nIndex) {
    const IVdfnNode* pNode = m_vecNodes[nIndex];
    const NodeRecord& rRecord = m_vecRecords[nIndex];
    if (!rRecord.bPrepared || rRecord.nPreparedRevision != pNode->GetInPortBindingRevision())
        Prepare(nIndex);
    // A node that stopped after a failure does nothing: it is left out as an invalid one is.
    if (pNode->GetIsStopped())
        m_vecRunStates[nIndex].bRuns = false;
    m_vecRunStates[nIndex].eWhen = pNode->GetEvaluationFlag() ? ALWAYS
                                   : rRecord.bOwnScore        ? ON_CHANGED_SCORE
                                                              : ON_CHANGED_INPUT;
}

void VdfnGraph::Prepare(std::size_t nIndex) {
    RunState& rState = m_vecRunStates[nIndex];
    NodeRecord& rRecord = m_vecRecords[nIndex];
    IVdfnNode* pNode = m_vecNodes[nIndex];
    // Other ports are other inputs, whatever their counters say: evaluate afresh.
    rState.bEvaluated = false;
    // Taken before the node prepares, so that bindings it changes meanwhile are prepared next time.
    const unsigned int nRevision = pNode->GetInPortBindingRevision();
    bool bValid = false;
    try {
        bValid = pNode->PrepareEvaluationRun();
    } catch (...) {
        // Left unprepared and due, so that the next run tries again and raises it again rather
        // than passing over a node that is silently dead.
        rRecord.bPrepared = false;
        rRecord.bValid = false;
        rState.bRuns = false;
        rState.nDirty = 1;
        throw;
    }
    rRecord.bPrepared = true;
    rRecord.bValid = bValid;
    rRecord.nPreparedRevision = nRevision;
    rRecord.bOwnScore = pNode->GetHasOwnUpdateNeededScore();
    GatherInPorts(nIndex);
    GatherFootprint(nIndex);
    if (!bValid && !rRecord.bReported) {
        rRecord.bReported = true;
        ReportInvalid(nIndex);
    }
    // A skipped node is left out as an invalid one is, at no cost to the runs.
    rState.bRuns = bValid && !(m_bSkipsMasterSim && rRecord.bMasterSim);
}

void VdfnGraph::GatherInPorts(std::size_t nIndex) {
    RunState& rState = m_vecRunStates[nIndex];
    NodeRecord& rRecord = m_vecRecords[nIndex];
    const IVdfnNode* pNode = m_vecNodes[nIndex];
    std::vector<const IVdfnPort*> vecBound;
    for (const std::string& strInPort : pNode->GetInPortNames())
        if (const IVdfnPort* pPort = pNode->GetInPort(strInPort))
            vecBound.push_back(pPort);
    // Room is made when a node is first prepared, in evaluation order, and again when a node
    // has more bound in-ports than before.
    rState.nNumInPorts =
        PlaceInRoom(m_vecInPorts, vecBound, rState.nFirstInPort, rRecord.nInPortRoom);
}

void VdfnGraph::GatherFootprint(std::size_t nIndex) {
    std::vector<const void*> vecAddresses;
    m_vecNodes[nIndex]->AppendEvaluationFootprint(vecAddresses);
    // One load for each cache line, however many addresses lie in it.
    std::vector<std::uintptr_t> vecLines;
    const auto IsLoadedBefore = [&vecLines](const void* pAddress) {
        const std::uintptr_t nLine = reinterpret_cast<std::uintptr_t>(pAddress) / 64;
        if (std::find(vecLines.begin(), vecLines.end(), nLine) != vecLines.end())
            return true;
        vecLines.push_back(nLine);
        return false;
    };
    vecAddresses.erase(std::remove_if(vecAddresses.begin(), vecAddresses.end(), IsLoadedBefore),
                       vecAddresses.end());
    if (vecAddresses.size() < SnFewestPrefetchedLines)
        vecAddresses.clear();
    FootprintRange& rRange = m_vecFootprintRanges[nIndex];
    rRange.nCount = PlaceInRoom(m_vecFootprints, vecAddresses, rRange.nFirst, rRange.nRoom);
}

void VdfnGraph::PrefetchFootprint(std::size_t nIndex) const {
    const FootprintRange& rRange = m_vecFootprintRanges[nIndex];
    const void* const* ppAddresses = m_vecFootprints.data() + rRange.nFirst;
    // Into the core's second-level cache only: a footprint is a few dozen lines, more than the
    // first level has room to fetch at once, and loads into it that wait for room stall the run.
    // Unrolled, since the loop's own instructions are most of what a prefetch costs the run.
#pragma GCC unroll 8
    for (unsigned int n = 0; n < rRange.nCount; ++n)
        __builtin_prefetch(ppAddresses[n], 0, 1);
}

std::string VdfnGraph::GetInvalidReason(std::size_t nIndex) const {
    const IVdfnNode* pNode = m_vecNodes.at(nIndex);
    if (pNode == nullptr || !m_vecRecords[nIndex].bPrepared || m_vecRecords[nIndex].bValid)
        return std::string();
    // An unfed optional in-port is not why the node is not valid.
    std::vector<std::string> vecUnbound;
    bool bOptionalUnbound = false;
    for (const std::string& strInPort : pNode->GetInPortNames()) {
        if (pNode->GetInPort(strInPort) != nullptr)
            continue;
        if (pNode->GetIsInPortRequired(strInPort))
            vecUnbound.push_back(strInPort);
        else
            bOptionalUnbound = true;
    }

    std::string strWhy;
    if (vecUnbound.empty()) {
        strWhy = bOptionalUnbound
                     ? "it refuses its inputs although all the in-ports it needs are connected"
                     : "it refuses its inputs although all its in-ports are connected";
    } else {
        strWhy = vecUnbound.size() == 1 ? "in-port " : "in-ports ";
        for (std::size_t n = 0; n < vecUnbound.size(); ++n)
            strWhy += (n == 0 ? "" : ", ") + VistaDiagnostic::Quoted(vecUnbound[n]);
        strWhy += vecUnbound.size() == 1 ? " is not connected" : " are not connected";
    }
    return strWhy;
}

void VdfnGraph::ReportInvalid(std::size_t nIndex) const {
    // At the node's line, as the problems of building are; a graph made outside a file has none.
    const int nLine = m_vecRecords[nIndex].nLine;
    std::cerr << m_strName << (nLine > 0 ? ":" + std::to_string(nLine) : std::string()) << ": node "
              << VistaDiagnostic::Quoted(m_vecNodes[nIndex]->GetNameForNameable()) << " ("
              << VistaDiagnostic::Printable(m_vecRecords[nIndex].strType)
              << ") is not valid: " << GetInvalidReason(nIndex) << std::endl;
}

std::size_t VdfnGraph::GetNumNodes() const {
    return m_vecRunStates.size();
}

IVdfnNode* VdfnGraph::GetNode(std::size_t nIndex) const {
    return nIndex < m_vecNodes.size() ? m_vecNodes[nIndex] : nullptr;
}

IVdfnNode* VdfnGraph::GetNodeByName(const std::string& strName) const {
    for (IVdfnNode* pNode : m_vecNodes)
        if (pNode != nullptr && pNode->GetNameForNameable() == strName)
            return pNode;
    return nullptr;
}

const std::string& VdfnGraph::GetNodeType(std::size_t nIndex) const {
    return m_vecRecords.at(nIndex).strType;
}

bool VdfnGraph::GetIsMasterSim(std::size_t nIndex) const {
    return m_vecRecords.at(nIndex).bMasterSim;
}

void VdfnGraph::SetSkipsMasterSim(bool bSkips) {
    m_bSkipsMasterSim = bSkips;
}

IVdfnNode* VdfnGraph::ReleaseNode(std::size_t nIndex) {
    IVdfnNode* pNode = m_vecNodes.at(nIndex);
    m_vecNodes[nIndex] = nullptr;
    // The node may outlive this graph; one that a rebuilt graph took over already is left to it.
    if (pNode != nullptr)
        pNode->DetachFromGraph(&m_dRunTime);
    return pNode;
}

void VdfnGraph::SetNodeStatistics(std::size_t nIndex, const NodeStatistics& rStatistics) {
    m_vecEvaluations.resize(m_vecNodes.size(), 0);
    m_vecTimes.resize(m_vecNodes.size(), NodeTimes{0, 0, 0, 0, 0});
    m_vecEvaluations.at(nIndex) = rStatistics.nEvaluations;
    m_vecTimes.at(nIndex) = {rStatistics.nTimedEvaluations, rStatistics.nTimedNanoseconds,
                             rStatistics.nLongestNanoseconds, rStatistics.nRecentLongestNanoseconds,
                             rStatistics.nWaitNanoseconds};
}
