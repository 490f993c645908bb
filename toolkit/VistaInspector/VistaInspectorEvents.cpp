#include <VistaInspector/VistaInspectorEvents.h>

#include <VistaDataFlowNet/VdfnPort.h>
#include <VistaDataFlowNet/VdfnValueType.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace {
const VdfnGraph::NodeStatistics& At(const VistaInspectorSnapshot& rSnapshot, std::size_t nGraph,
                                    std::size_t nNode) {
    static const VdfnGraph::NodeStatistics SoNone;
    const std::vector<VdfnGraph::NodeStatistics>& vecStatistics = rSnapshot.vecStatistics[nGraph];
    return nNode < vecStatistics.size() ? vecStatistics[nNode] : SoNone;
}

double Micro(double dNanoseconds) {
    return dNanoseconds / 1e3;
}
} // namespace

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
    if (!m_dqHistory.empty() && m_dqHistory.back()->pGraphs != pSnapshot->pGraphs)
        m_dqHistory.clear();
    m_dqHistory.push_back(pSnapshot);
    // The base is the newest snapshot a window or more back; older ones are no longer needed.
    while (m_dqHistory.size() > 2 &&
           pSnapshot->dWallSeconds - m_dqHistory[1]->dWallSeconds >= SdWindowSeconds)
        m_dqHistory.pop_front();
    const VistaInspectorSnapshot& rBase = *m_dqHistory.front();
    const VistaInspectorSnapshot& rNow = *pSnapshot;
    const VistaInspectorGraphs& rGraphs = *rNow.pGraphs;

    double dFrameSeconds = 0.0;
    nlohmann::json oFrames = nlohmann::json::array();
    for (const VistaInspectorSnapshot::FrameTime& rFrame : rNow.vecFrameTimes) {
        if (rFrame.dWallSeconds > rBase.dWallSeconds || m_dqHistory.size() == 1)
            dFrameSeconds += rFrame.dFrameSeconds;
        // Milliseconds and microseconds are all a plot can show.
        oFrames.push_back({std::round((rFrame.dWallSeconds - rNow.dWallSeconds) * 1e3) / 1e3,
                           std::round(rFrame.dFrameSeconds * 1e6) / 1e3});
    }

    nlohmann::json oNodes = nlohmann::json::array();
    std::size_t nNode = 0;
    for (std::size_t nGraph = 0; nGraph < rGraphs.vecGraphs.size(); ++nGraph) {
        const VistaInspectorGraphs::Graph& rGraph = rGraphs.vecGraphs[nGraph];
        for (std::size_t n = 0; n < rGraph.vecNodes.size(); ++n, ++nNode) {
            const VdfnGraph::NodeStatistics& rNew = At(rNow, nGraph, n);
            const VdfnGraph::NodeStatistics& rOld =
                m_dqHistory.size() == 1 ? VdfnGraph::NodeStatistics() : At(rBase, nGraph, n);
            const double dEvaluations = static_cast<double>(rNew.nEvaluations - rOld.nEvaluations);
            const double dTimed =
                static_cast<double>(rNew.nTimedEvaluations - rOld.nTimedEvaluations);
            const double dMean =
                dTimed > 0
                    ? static_cast<double>(rNew.nTimedNanoseconds - rOld.nTimedNanoseconds) / dTimed
                    : 0.0;
            std::uint64_t nLongest = 0;
            for (std::size_t nEntry = m_dqHistory.size() == 1 ? 0 : 1; nEntry < m_dqHistory.size();
                 ++nEntry)
                nLongest = std::max(nLongest,
                                    At(*m_dqHistory[nEntry], nGraph, n).nRecentLongestNanoseconds);
            const double dWait =
                dTimed > 0
                    ? static_cast<double>(rNew.nWaitNanoseconds - rOld.nWaitNanoseconds) / dTimed
                    : 0.0;
            nlohmann::json oNode = {
                {"valid", rNow.vecValid[nNode] != 0},
                {"evaluations", rNew.nEvaluations - rOld.nEvaluations},
                {"meanUs", Micro(dMean)},
                {"longestUs", Micro(static_cast<double>(nLongest))},
                {"share", dFrameSeconds > 0 ? dMean * dEvaluations / (dFrameSeconds * 1e9) : 0.0},
            };
            if (rGraph.vecNodes[n].strType == "Python")
                oNode["waitUs"] = Micro(dWait);
            oNodes.push_back(std::move(oNode));
        }
    }

    std::string strValues = "[";
    std::size_t nCell = 0;
    for (const VistaInspectorGraphs::Graph& rGraph : rGraphs.vecGraphs)
        for (const VistaInspectorGraphs::Node& rNode : rGraph.vecNodes)
            for (const VistaInspectorGraphs::Port& rPort : rNode.vecPorts) {
                strValues += (nCell == 0 ? "[" : ",[") +
                             std::to_string(rNow.vecCells[nCell].nCounter) + "," +
                             FormatValue(rNow, nCell, rPort.pType) + "]";
                ++nCell;
            }
    strValues += "]";

    const nlohmann::json oHead = {{"frame", rNow.nFrame},   {"time", rNow.dTime},
                                  {"paused", rNow.bPaused}, {"revision", rGraphs.nRevision},
                                  {"frames", oFrames},      {"nodes", oNodes}};
    std::string strEvent = oHead.dump();
    // The values and objects are JSON text already.
    strEvent.pop_back();
    strEvent += ",\"values\":" + strValues +
                ",\"objects\":" + (rNow.strObjects.empty() ? std::string("[]") : rNow.strObjects) +
                "}";
    return strEvent;
}
