/*
 * Builds each page event by comparing the newest snapshot with an older one kept in a short
 * history. MakeEvent() first brings the history up to date, then writes frame times, node figures,
 * port values and objects in one pass over the graphs. Node figures are mostly differences between
 * running totals, and values are decoded from the snapshot's byte buffer through FormatValue().
 * Snapshots must arrive in time order, since trimming the history relies on it.
 */
#include <VistaInspector/VistaInspectorEvents.h>

#include <VistaBase/VistaNumberText.h>
#include <VistaDataFlowNet/VdfnPort.h>
#include <VistaDataFlowNet/VdfnValueType.h>

#include <algorithm>
#include <cmath>

namespace {
// A snapshot may hold fewer statistics than the graph has nodes; such nodes read as the default
// statistics. nGraph itself is not checked, so vecStatistics needs an entry for each graph.
const VdfnGraph::NodeStatistics& At(const VistaInspectorSnapshot& rSnapshot, std::size_t nGraph,
                                    std::size_t nNode) {
    static const VdfnGraph::NodeStatistics SoNone;
    const std::vector<VdfnGraph::NodeStatistics>& vecStatistics = rSnapshot.vecStatistics[nGraph];
    return nNode < vecStatistics.size() ? vecStatistics[nNode] : SoNone;
}

// Six digits are all a page shows; non-finite numbers, which JSON cannot hold, are null.
void AppendNumber(std::string& rstrJson, double dValue) {
    if (!std::isfinite(dValue)) {
        rstrJson += "null";
        return;
    }
    rstrJson += VistaNumberText::General(dValue, 6);
}
} // namespace

// A cell stores just its first byte, so it ends where the next cell begins, or at the buffer's end
// for the last one: with cells starting at 0 and 4 in a 16-byte buffer, the second is bytes 4 to
// 15. A failed read leaves the previous value in the reused port, so the result is then "null" and
// not the port's content.
std::string VistaInspectorEvents::FormatValue(const VistaInspectorSnapshot& rSnapshot,
                                              std::size_t nCell, const IVdfnValueType* pType) {
    if (pType == nullptr)
        return "null";
    std::unique_ptr<IVdfnPort>& rpPort = m_mapScratchPorts[pType];
    if (rpPort == nullptr)
        rpPort.reset(pType->CreatePort());
    const unsigned char* pBytes = rSnapshot.vecBytes.data() + rSnapshot.vecCells[nCell].nFirstByte;
    const unsigned char* pEnd =
        nCell + 1 < rSnapshot.vecCells.size()
            ? rSnapshot.vecBytes.data() + rSnapshot.vecCells[nCell + 1].nFirstByte
            : rSnapshot.vecBytes.data() + rSnapshot.vecBytes.size();
    return pType->ReadBytes(pBytes, pEnd, *rpPort) ? pType->PortToJson(*rpPort) : "null";
}

std::string
VistaInspectorEvents::MakeEvent(const std::shared_ptr<const VistaInspectorSnapshot>& pSnapshot) {
    // Nodes are matched between snapshots by index alone, which means nothing once the graphs have
    // been replaced.
    if (!m_dqHistory.empty() && m_dqHistory.back()->pGraphs != pSnapshot->pGraphs)
        m_dqHistory.clear();
    m_dqHistory.push_back(pSnapshot);
    // The base is the newest snapshot a window or more back; older ones are no longer needed.
    while (m_dqHistory.size() > 2 &&
           pSnapshot->dWallSeconds - m_dqHistory[1]->dWallSeconds >= SdWindowSeconds)
        m_dqHistory.pop_front();
    // With snapshots at 0, 0.5, 1.0 and 1.6 seconds, the one at 0 is dropped and 0.5 becomes the
    // base. A lone snapshot is its own base and its differences would all be 0, so its totals are
    // then counted from zero.
    const bool bFromStart = m_dqHistory.size() == 1;
    const VistaInspectorSnapshot& rBase = *m_dqHistory.front();
    const VistaInspectorSnapshot& rNow = *pSnapshot;
    const VistaInspectorGraphs& rGraphs = *rNow.pGraphs;

    // Written by hand: an event of 10,000 nodes twenty times a second is worth the care.
    std::string strEvent = "{\"frame\":" + std::to_string(rNow.nFrame) + ",\"time\":";
    AppendNumber(strEvent, rNow.dTime);
    strEvent += std::string(",\"paused\":") + (rNow.bPaused ? "true" : "false") +
                ",\"revision\":" + std::to_string(rGraphs.nRevision) + ",\"frames\":[";
    double dFrameSeconds = 0.0;
    for (std::size_t n = 0; n < rNow.vecFrameTimes.size(); ++n) {
        const VistaInspectorSnapshot::FrameTime& rFrames = rNow.vecFrameTimes[n];
        // Sums just the frame time that falls after the base, so that the shares below divide by
        // the same stretch the evaluations were counted in.
        if (bFromStart || rFrames.dWallSeconds > rBase.dWallSeconds)
            dFrameSeconds += rFrames.dSumSeconds;
        strEvent += n == 0 ? "[" : ",[";
        // The time is in seconds relative to this snapshot, to the millisecond; the longest frame
        // is in milliseconds with three decimals, so 0.0166667 s becomes 16.667.
        AppendNumber(strEvent, std::round((rFrames.dWallSeconds - rNow.dWallSeconds) * 1e3) / 1e3);
        strEvent += ',';
        AppendNumber(strEvent, std::round(rFrames.dLongestSeconds * 1e6) / 1e3);
        strEvent += ']';
    }
    strEvent += "],\"nodes\":[";

    const VdfnGraph::NodeStatistics oNone;
    // Runs on across the graphs, as vecValid is one flat list, while n restarts in each graph to
    // index its own statistics.
    std::size_t nNode = 0;
    for (std::size_t nGraph = 0; nGraph < rGraphs.vecGraphs.size(); ++nGraph) {
        const VistaInspectorGraphs::Graph& rGraph = rGraphs.vecGraphs[nGraph];
        for (std::size_t n = 0; n < rGraph.vecNodes.size(); ++n, ++nNode) {
            const VdfnGraph::NodeStatistics& rNew = At(rNow, nGraph, n);
            const VdfnGraph::NodeStatistics& rOld = bFromStart ? oNone : At(rBase, nGraph, n);
            const std::uint64_t nEvaluations = rNew.nEvaluations - rOld.nEvaluations;
            const double dTimed =
                static_cast<double>(rNew.nTimedEvaluations - rOld.nTimedEvaluations);
            const double dMean =
                dTimed > 0
                    ? static_cast<double>(rNew.nTimedNanoseconds - rOld.nTimedNanoseconds) / dTimed
                    : 0.0;
            // A maximum cannot be had by subtracting totals, so it is taken over the snapshots
            // after the base; a lone snapshot counts itself.
            std::uint64_t nLongest = 0;
            for (std::size_t nEntry = bFromStart ? 0 : 1; nEntry < m_dqHistory.size(); ++nEntry)
                nLongest = std::max(nLongest,
                                    At(*m_dqHistory[nEntry], nGraph, n).nRecentLongestNanoseconds);
            strEvent += nNode == 0 ? "{\"valid\":" : ",{\"valid\":";
            strEvent += rNow.vecValid[nNode] != 0 ? "true" : "false";
            strEvent += ",\"evaluations\":" + std::to_string(nEvaluations) + ",\"meanUs\":";
            AppendNumber(strEvent, dMean / 1e3);
            strEvent += ",\"longestUs\":";
            AppendNumber(strEvent, static_cast<double>(nLongest) / 1e3);
            strEvent += ",\"share\":";
            // The mean of the timed evaluations stands in for all of them: 50,000 ns times 60
            // evaluations over 1 s of frames gives 0.003. Without frame time the share is 0, which
            // avoids dividing by zero.
            AppendNumber(strEvent, dFrameSeconds > 0 ? dMean * static_cast<double>(nEvaluations) /
                                                           (dFrameSeconds * 1e9)
                                                     : 0.0);
            // The wait is averaged over timed evaluations, like the mean, and turned from
            // nanoseconds into microseconds.
            if (rGraph.vecNodes[n].strType == "Python") {
                strEvent += ",\"waitUs\":";
                AppendNumber(strEvent, dTimed > 0 ? static_cast<double>(rNew.nWaitNanoseconds -
                                                                        rOld.nWaitNanoseconds) /
                                                        dTimed / 1e3
                                                  : 0.0);
            }
            strEvent += '}';
        }
    }

    strEvent += "],\"values\":[";
    // Cells carry no node or port name, so this walk by graph, node and port must follow the order
    // in which vecCells was filled.
    std::size_t nCell = 0;
    for (const VistaInspectorGraphs::Graph& rGraph : rGraphs.vecGraphs)
        for (const VistaInspectorGraphs::Node& rNode : rGraph.vecNodes)
            for (const VistaInspectorGraphs::Port& rPort : rNode.vecPorts) {
                strEvent += (nCell == 0 ? "[" : ",[") +
                            std::to_string(rNow.vecCells[nCell].nCounter) + "," +
                            FormatValue(rNow, nCell, rPort.pType) + "]";
                ++nCell;
            }
    // The objects' text is already JSON and goes in unquoted; an empty one becomes an empty array,
    // so that the event still parses.
    strEvent +=
        "],\"objects\":" + (rNow.strObjects.empty() ? std::string("[]") : rNow.strObjects) + "}";
    return strEvent;
}
