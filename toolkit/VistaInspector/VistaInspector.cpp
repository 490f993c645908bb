/*
 * Runs the frame loop's side of the inspector. Before the graphs run, the loop calls
 * TakeEvaluationTurn() and GetFrameProbe(); after drawing, it calls EndFrame(), which records the
 * frame's time and publishes a snapshot if the probe chose this frame. The choice travels between
 * the two calls in m_bSampleFrame. The pause flag and the step count are atomics because server
 * threads change them, while the frame times and sampling state belong to the loop alone. Start()
 * has to precede SetGraphs(), since a server receives its graphs only there.
 */
#include <VistaInspector/VistaInspector.h>

#include <VistaInspector/VistaInspectorServer.h>
#include <VistaInspector/VistaInspectorSnapshot.h>

#include <algorithm>
#include <cstdio>
#include <random>

namespace {
// Snapshots are taken at most this often, which keeps the page at twenty updates a second.
constexpr std::chrono::milliseconds SoSampleInterval(50);
// The frame times kept for the page's plot: the last ten seconds in stretches of 10 ms, so that
// a fast run keeps as little as a slow one.
constexpr double SdFrameHistorySeconds = 10.0;
constexpr double SdFrameStretchSeconds = 0.01;
constexpr std::size_t SnMaxFrameTimes = 1000;

std::string MakeToken() {
    std::random_device oRandom;
    std::string strToken;
    // Four 32-bit values of eight hex digits each make a token of 32 characters; the ninth char of
    // the buffer holds the terminator.
    for (int n = 0; n < 4; ++n) {
        char acPart[9];
        std::snprintf(acPart, sizeof acPart, "%08x", static_cast<unsigned int>(oRandom()));
        strToken += acPart;
    }
    return strToken;
}
} // namespace

VistaInspector::VistaInspector(ObjectsWriter fnObjects)
    : m_fnObjects(std::move(fnObjects)), m_strToken(MakeToken()) {}

// Defined here because the header only declares VistaInspectorServer, and destroying the
// unique_ptr needs the complete type.
VistaInspector::~VistaInspector() = default;

bool VistaInspector::Start(const std::string& strAddress, int nPort, std::string& rstrError) {
    m_pServer = std::make_unique<VistaInspectorServer>(*this, strAddress, m_strToken);
    if (m_pServer->Start(nPort, rstrError))
        return true;
    // Without a server, GetUrl() gives an empty string and GetIsWatched() false, so a failed start
    // leaves the inspector idle.
    m_pServer.reset();
    return false;
}

std::string VistaInspector::GetUrl() const {
    return m_pServer == nullptr ? std::string()
                                : "http://" + m_pServer->GetAddress() + ":" +
                                      std::to_string(m_pServer->GetPort()) + "/";
}

void VistaInspector::SetGraphs(const std::vector<VdfnGraph*>& vecGraphs,
                               const std::string& strReload) {
    // Counts from 1; the server reports revision 0 while it has no graphs.
    const unsigned int nRevision = m_pGraphs == nullptr ? 1 : m_pGraphs->nRevision + 1;
    std::shared_ptr<VistaInspectorGraphs> pGraphs =
        VistaInspectorGraphs::Describe(vecGraphs, nRevision);
    pGraphs->strReload = strReload;
    m_pGraphs = std::move(pGraphs);
    if (m_pServer != nullptr)
        m_pServer->SetGraphs(m_pGraphs);
}

bool VistaInspector::TakeEvaluationTurn() {
    if (!m_bPaused.load(std::memory_order_relaxed))
        return true;
    // Pause() and Resume() may clear the count at the same moment. The exchange takes a step only
    // if the count is still the one read, and reloads it otherwise, so it cannot fall below zero
    // as a plain decrement could.
    int nSteps = m_nSteps.load();
    while (nSteps > 0)
        if (m_nSteps.compare_exchange_weak(nSteps, nSteps - 1))
            return true;
    return false;
}

bool VistaInspector::Step() {
    if (!m_bPaused)
        return false;
    ++m_nSteps;
    return true;
}

bool VistaInspector::GetIsWatched() const {
    return m_pServer != nullptr && m_pServer->GetWatchers() > 0;
}

VistaInspector::eProbe VistaInspector::GetFrameProbe() {
    // Cleared first, so that the early returns below leave EndFrame() nothing to publish.
    m_bSampleFrame = false;
    if (!GetIsWatched())
        return PROBE_NONE;
    const std::chrono::steady_clock::time_point tNow = std::chrono::steady_clock::now();
    if (tNow - m_tLastSample < SoSampleInterval)
        return PROBE_COUNT;
    m_tLastSample = tNow;
    m_bSampleFrame = true;
    return PROBE_TIME;
}

void VistaInspector::EndFrame(std::uint64_t nFrame, double dTime, double dFrameSeconds) {
    const double dWall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - m_tStart).count();
    const auto nStretch = static_cast<std::int64_t>(dWall / SdFrameStretchSeconds);
    // Frames of one stretch share an entry: at 1 ms a frame, about ten are folded into one, which
    // keeps their longest time and their sum.
    if (!m_vecFrameTimes.empty() && nStretch == m_nLastStretch) {
        // The newest entry lies just before the next one to write. Adding the size first keeps the
        // unsigned index from wrapping: with next at 0 it gives 999.
        VistaInspectorSnapshot::FrameTime& rLast =
            m_vecFrameTimes[(m_nNextFrameTime + SnMaxFrameTimes - 1) % SnMaxFrameTimes];
        rLast.dWallSeconds = dWall;
        rLast.dLongestSeconds = std::max(rLast.dLongestSeconds, dFrameSeconds);
        rLast.dSumSeconds += dFrameSeconds;
    } else {
        const VistaInspectorSnapshot::FrameTime oFrames{dWall, dFrameSeconds, dFrameSeconds};
        if (m_vecFrameTimes.size() < SnMaxFrameTimes)
            m_vecFrameTimes.push_back(oFrames);
        else
            m_vecFrameTimes[m_nNextFrameTime] = oFrames;
        m_nNextFrameTime = (m_nNextFrameTime + 1) % SnMaxFrameTimes;
        m_nLastStretch = nStretch;
    }
    // A sampled frame had a watcher, hence a server, which Publish() uses unchecked.
    if (m_bSampleFrame && m_pGraphs != nullptr)
        Publish(nFrame, dTime, dWall);
}

void VistaInspector::Publish(std::uint64_t nFrame, double dTime, double dWall) {
    auto pSnapshot = std::make_shared<VistaInspectorSnapshot>();
    pSnapshot->Capture(m_pGraphs);
    pSnapshot->nFrame = nFrame;
    pSnapshot->dTime = dTime;
    pSnapshot->dWallSeconds = dWall;
    pSnapshot->bPaused = m_bPaused;
    pSnapshot->strObjects = m_fnObjects ? m_fnObjects() : std::string("[]");
    // Oldest first: the ring's entries from the next one to be overwritten on.
    const std::size_t nStored = m_vecFrameTimes.size();
    for (std::size_t n = 0; n < nStored; ++n) {
        const VistaInspectorSnapshot::FrameTime& rFrame =
            m_vecFrameTimes[nStored < SnMaxFrameTimes ? n : (m_nNextFrameTime + n) % nStored];
        // Slow frames fill a stretch each, so the full ring can reach further back than the plot:
        // 1000 frames of 20 ms span 20 seconds, of which half are left out.
        if (dWall - rFrame.dWallSeconds <= SdFrameHistorySeconds)
            pSnapshot->vecFrameTimes.push_back(rFrame);
    }
    // The longest times start afresh only once a snapshot is accepted; after a refusal they stay
    // and go into the next one.
    if (m_pServer->Offer(std::move(pSnapshot))) {
        for (const VistaInspectorGraphs::Graph& rGraph : m_pGraphs->vecGraphs)
            rGraph.pGraph->ClearRecentLongest();
    } else {
        // Taken again in the next frame.
        m_tLastSample = std::chrono::steady_clock::time_point();
    }
}
