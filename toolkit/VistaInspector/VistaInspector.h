#pragma once

#include <VistaInspector/VistaInspectorSnapshot.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class VdfnGraph;
class VistaInspectorServer;

// The live inspector behind --inspect: a web page served on threads of its own, showing the
// graphs, their out-port values, per-node statistics and the frame times, with pause, resume and
// step. The frame loop talks to it through the calls below, on its own thread; they never wait
// for the server. Values cross to the server as snapshots taken in at most twenty frames a
// second, and only while a page is open. The graphs are not owned.
class VistaInspector {
public:
    // Gives the registered objects' properties as a JSON array; called in the frame loop.
    using ObjectsWriter = std::function<std::string()>;
    enum eProbe { PROBE_NONE, PROBE_COUNT, PROBE_TIME };

    explicit VistaInspector(ObjectsWriter fnObjects);
    VistaInspector(const VistaInspector&) = delete;
    VistaInspector& operator=(const VistaInspector&) = delete;
    // Stops the server and ends every connection.
    ~VistaInspector();

    // Listens on the address (an IPv4 address) and port (0 picks a free one); false with a
    // one-line reason.
    bool Start(const std::string& strAddress, int nPort, std::string& rstrError);
    // "http://ADDRESS:PORT/".
    std::string GetUrl() const;
    // The token that the page's POST requests carry, made anew for each run.
    const std::string& GetToken() const { return m_strToken; }

    // The graphs to show; may be set again (after a reload, say), with the reload's result as
    // the page shows it. Prepares their nodes, so that the page can tell which are not valid.
    void SetGraphs(const std::vector<VdfnGraph*>& vecGraphs,
                   const std::string& strReload = std::string());

    // Once per frame, before the graph runs: false while evaluation is paused, unless a step
    // was asked for (which this call then takes).
    bool TakeEvaluationTurn();
    // Once per frame, before the graph runs: how they should run for the page.
    eProbe GetFrameProbe();
    // Once per frame, after drawing: the frame's number, run time and wall-clock length.
    void EndFrame(std::uint64_t nFrame, double dTime, double dFrameSeconds);

    // For tests: whether a page is watching, and the server's pause state.
    bool GetIsWatched() const;
    bool GetIsPaused() const { return m_bPaused.load(); }

private:
    friend class VistaInspectorServer;
    // Steps asked for and not taken belong to the pause they were asked in.
    void Pause() {
        m_nSteps = 0;
        m_bPaused = true;
    }
    void Resume() {
        m_bPaused = false;
        m_nSteps = 0;
    }
    // False when the evaluation is not paused.
    bool Step();

    void Publish(std::uint64_t nFrame, double dTime, double dWall);

    ObjectsWriter m_fnObjects;
    std::string m_strToken;
    std::shared_ptr<const VistaInspectorGraphs> m_pGraphs;
    std::unique_ptr<VistaInspectorServer> m_pServer;
    std::atomic<bool> m_bPaused{false};
    std::atomic<int> m_nSteps{0};
    // The frame loop's own state.
    std::chrono::steady_clock::time_point m_tStart = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point m_tLastSample;
    bool m_bSampleFrame = false;
    // A ring of the latest frames' times.
    std::vector<VistaInspectorSnapshot::FrameTime> m_vecFrameTimes;
    std::size_t m_nNextFrameTime = 0;
    std::int64_t m_nLastStretch = 0;
};
