#include <VistaKernel/VistaSystemCluster.h>

#include <VistaKernel/VistaOutputFile.h>
#include <VistaKernel/VistaSignalWatch.h>
#include <VistaKernel/VistaSystemConfig.h>
#include <VistaKernel/VistaViewer.h>

#include <VistaCluster/VistaClusterComm.h>
#include <VistaCluster/VistaClusterFileName.h>
#include <VistaCluster/VistaClusterTiles.h>
#include <VistaCluster/VistaRankPrefixedStderr.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {
// Until the first frame is drawn the ranks go at their own pace (starting, building the graphs,
// their scripts); the waits then may take this many times the frame's time limit.
constexpr double SdStartLimitFactor = 12.0;

// A script that a signal finds running is stopped when it still runs after this share of the
// frame's time limit, at most after this many seconds (the grace of a second signal is one).
constexpr double SdInterruptDelayFactor = 0.1;
constexpr double SdLongestInterruptDelay = 0.5;

// The clip distances of the viewer's own projection.
constexpr double SdNear = 0.01;
constexpr double SdFar = 100.0;
} // namespace

std::unique_ptr<VistaRankPrefixedStderr> VistaSystemCluster::PrefixStandardError(int argc,
                                                                                 char** argv) {
    const int nRank = VistaClusterComm::GetLauncherRank();
    if (nRank < 0 || std::find(argv + 1, argv + argc, std::string("--cluster")) == argv + argc)
        return nullptr;
    // The master's lines go through the copier too, without a prefix: written whole, they
    // cannot be split by the other ranks' lines where mpirun merges them. C++ streams and stdio
    // write a line in pieces, and the ranks often report the same thing at the same moment.
    return std::make_unique<VistaRankPrefixedStderr>(
        nRank == 0 ? std::string() : "rank " + std::to_string(nRank) + ": ");
}

VistaSystemCluster::VistaSystemCluster(int* pArgc, char*** pArgv, const VistaSystemConfig& oConfig,
                                       std::unique_ptr<VistaRankPrefixedStderr> pPrefixedStderr)
    : m_pComm(std::make_unique<VistaClusterComm>(pArgc, pArgv, oConfig.dClusterTimeLimit)),
      m_pPrefixedStderr(std::move(pPrefixedStderr)) {
    m_pSession = std::make_unique<VistaClusterSession>(
        m_pComm.get(),
        oConfig.bClusterDivergenceWarn ? VistaClusterSession::DIVERGENCE_WARN
                                       : VistaClusterSession::DIVERGENCE_EXIT,
        oConfig.dClusterTimeLimit * SdStartLimitFactor);
    // The master's frame tells every rank which frame is the last: a signal that stopped a
    // script at once would make its rank lose a frame that the others keep. Only a script still
    // running a while after the signal is stopped, well within the frame's time limit.
    if (m_pComm->GetSize() > 1)
        VistaSignalWatch::SetInterruptDelay(
            std::min(oConfig.dClusterTimeLimit * SdInterruptDelayFactor, SdLongestInterruptDelay));
}

VistaSystemCluster::~VistaSystemCluster() {
    VistaSignalWatch::SetInterruptDelay(0.0);
    m_pSession.reset();
    m_pPrefixedStderr.reset();
    m_pComm.reset();
}

int VistaSystemCluster::GetRank() const {
    return m_pComm->GetRank();
}

int VistaSystemCluster::GetSize() const {
    return m_pComm->GetSize();
}

bool VistaSystemCluster::GetIsMaster() const {
    return m_pComm->GetIsMaster();
}

bool VistaSystemCluster::Configure(VistaSystemConfig& rConfig, std::string& rstrError) const {
    const int nRank = m_pComm->GetRank();
    // Checked on the name given, before the rank makes an extension of its own for a name
    // that has none.
    if (!rConfig.strScreenshotFile.empty() &&
        !VistaViewer::CheckScreenshotName(rConfig.strScreenshotFile, rstrError))
        return false;
    // The screenshot's rank goes before the extension that its image writer goes by.
    const std::string strScreenshotExtension =
        VistaViewer::GetScreenshotExtension(rConfig.strScreenshotFile);
    for (std::string* pFile : {&rConfig.strTraceFile, &rConfig.strScreenshotFile,
                               &rConfig.strDotFile, &rConfig.strStatsJsonFile}) {
        // Standard output, the process's own descriptors, devices and FIFOs are written in
        // place, as on one machine, by the master alone: a ranked name would be a new file
        // beside them, and the ranks' outputs would mix there.
        if (*pFile == "-" || VistaOutputFile::GetIsWrittenInPlace(*pFile)) {
            if (nRank != 0)
                pFile->clear();
        } else {
            *pFile = VistaClusterFileName(
                *pFile, nRank,
                pFile == &rConfig.strScreenshotFile ? strScreenshotExtension : std::string());
        }
    }
    // The master's inspector pauses and steps the whole cluster (its frames tell the others
    // whether to evaluate); another rank's would pause that rank alone.
    if (nRank != 0)
        rConfig.nInspectPort = -1;
    const int nTiles = rConfig.nTileColumns * rConfig.nTileRows;
    if (nTiles != 0 && nTiles != m_pComm->GetSize()) {
        rstrError = "cluster: [cluster] tiles = " + std::to_string(rConfig.nTileColumns) + "x" +
                    std::to_string(rConfig.nTileRows) + " needs " + std::to_string(nTiles) +
                    (nTiles == 1 ? " rank" : " ranks") + ", but " +
                    std::to_string(m_pComm->GetSize()) + " run";
        return false;
    }
    return true;
}

void VistaSystemCluster::AttachViewer(VistaViewer* pViewer, const VistaSystemConfig& oConfig) {
    if (oConfig.nTileColumns != 0) {
        const VistaClusterTiles oTiles(oConfig.nTileColumns, oConfig.nTileRows);
        const VistaClusterTiles::Frustum oFrustum =
            oTiles.GetFrustum(m_pComm->GetRank(), oConfig.dFieldOfView, oConfig.nWidth,
                              oConfig.nHeight, SdNear, SdFar);
        pViewer->SetFrustum(oFrustum.dLeft, oFrustum.dRight, oFrustum.dBottom, oFrustum.dTop,
                            oFrustum.dNear, oFrustum.dFar);
    }
    m_pViewer = pViewer;
    pViewer->SetBeforeSwap([this] {
        try {
            m_pSession->SwapBarrier();
        } catch (...) {
            m_pBarrierFault = std::current_exception();
        }
    });
}

void VistaSystemCluster::CheckGraphs(
    const std::vector<const VdfnGraphDescription*>& vecDescriptions) {
    m_pSession->CheckGraphs(vecDescriptions);
}

bool VistaSystemCluster::AgreeToStart(bool bBuilt) {
    return m_pSession->AgreeToStart(bBuilt);
}

void VistaSystemCluster::SetGraphs(
    const std::vector<VdfnGraph*>& vecGraphs,
    const std::vector<const VdfnGraphDescription*>& vecDescriptions) {
    m_pSession->SetGraphs(vecGraphs, vecDescriptions);
}

bool VistaSystemCluster::BeginFrame(std::uint64_t nFrame, bool bEnd, double& rdTime,
                                    bool& rbEvaluate) {
    if (!m_pSession->BeginFrame(nFrame, bEnd, rdTime, rbEvaluate))
        return false;
    // The tiles show one picture: the master's camera, turned by the master's window alone.
    if (!m_pComm->GetIsMaster() && m_pViewer != nullptr)
        m_pViewer->SetView(m_pSession->GetView());
    return true;
}

void VistaSystemCluster::EndEvaluation(bool bEvaluated) {
    // The view after this frame's events, which the master draws the frame with.
    if (m_pComm->GetIsMaster() && m_pViewer != nullptr)
        m_pSession->SetView(m_pViewer->GetView());
    m_pSession->EndEvaluation(bEvaluated);
}

void VistaSystemCluster::AbandonFrame() {
    m_pSession->AbandonFrame();
}

void VistaSystemCluster::EndFrame() {
    if (m_pBarrierFault)
        std::rethrow_exception(std::exchange(m_pBarrierFault, nullptr));
    m_pSession->EndFrame();
}

void VistaSystemCluster::Abort(bool bMasterAborts) {
    m_pPrefixedStderr.reset();
    if (bMasterAborts)
        std::_Exit(255);
    m_pComm->Abort();
}
