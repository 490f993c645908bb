#pragma once

#include <VistaCluster/VistaClusterComm.h>

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

class VdfnGraph;
class VistaClusterPortSet;
struct VdfnGraphDescription;

// The cluster's side of the main loop, on every rank. A frame goes:
//   BeginFrame(): the master goes on (or tells every rank to end); another rank waits for the
//     master's frame: its time, its camera's view and the values the master-only nodes wrote,
//     which it writes into its own copies of those ports before evaluating;
//   the graphs are evaluated (another rank's skip the master-only nodes);
//   EndEvaluation(): the master sends the frame; every rank digests all its out-port values;
//   drawing, and just before the buffers are swapped SwapBarrier(): every rank sends its digest
//     to the master, which answers once all have arrived, so no rank swaps or begins the next
//     frame before all have drawn this one;
//   EndFrame(): when the digests differed, the ranks compare their values and the master reports
//     the first node and port that differ.
// A rank whose evaluation ended the run halfway (a script's exit, a signal that interrupted a
// script) calls AbandonFrame() before EndEvaluation() and goes on: the frame is closed together,
// and every rank ends after it.
// Problems come as VistaClusterFault: GetIsAgreed() tells whether every rank ends with it (the
// master prints the message, the others print nothing), or whether a rank is lost and the run has
// to be ended with VistaClusterComm::Abort().
class VistaClusterSession {
public:
    enum eDivergence {
        // The first divergence ends the run with status 255.
        DIVERGENCE_EXIT,
        // Each divergent node is reported once and the run goes on.
        DIVERGENCE_WARN,
    };

    // The communicator is not owned. dStartLimit is the time limit of the waits until the first
    // frame is drawn (ranks start and build their graphs at their own pace); the communicator's
    // own limit holds after that.
    VistaClusterSession(VistaClusterComm* pComm, eDivergence eMode, double dStartLimit);
    VistaClusterSession(const VistaClusterSession&) = delete;
    VistaClusterSession& operator=(const VistaClusterSession&) = delete;
    ~VistaClusterSession();

    VistaClusterComm* GetComm() const { return m_pComm; }

    // Compares every rank's graph descriptions with the master's, before anything is built.
    void CheckGraphs(const std::vector<const VdfnGraphDescription*>& vecDescriptions);
    // Every rank says whether it built its graphs (bBuilt) or its building ended the run (a
    // script's exit, a signal that interrupted a script). False when any rank's did: then no rank
    // begins a frame, rather than the others waiting for that one until it is declared lost.
    bool AgreeToStart(bool bBuilt);
    // The built graphs, in the order of the descriptions; on ranks other than the master they
    // are told to skip their master-only nodes.
    void SetGraphs(const std::vector<VdfnGraph*>& vecGraphs,
                   const std::vector<const VdfnGraphDescription*>& vecDescriptions);

    // False when the run ends before frame nFrame. On the master bEnd asks for the end (it also
    // ends when another rank asked for it); on another rank bEnd is passed on to the master with
    // this frame's digest, rdTime becomes the master's time of the frame and rbEvaluate whether
    // the master evaluated its graphs in it (it does not while it is paused).
    bool BeginFrame(std::uint64_t nFrame, bool bEnd, double& rdTime, bool& rbEvaluate);
    // bEvaluated: whether this rank evaluated its graphs in the frame.
    void EndEvaluation(bool bEvaluated);

    // The camera's view matrix (16 numbers, as the viewer keeps it). The master's, set before
    // EndEvaluation(), travels in the frame; on another rank it is the master's of the frame
    // once BeginFrame() returned true, so that every tile shows the master's view.
    using View = std::array<double, 16>;
    void SetView(const View& adView) { m_adView = adView; }
    const View& GetView() const { return m_adView; }
    // This rank's evaluation of the frame ended halfway: its values are no measure of divergence,
    // so no rank compares them in this frame, and the run ends after it.
    void AbandonFrame();
    void SwapBarrier();
    void EndFrame();

private:
    void Report(const std::string& strLine) const;

    VistaClusterComm* m_pComm;
    eDivergence m_eMode;
    double m_dRunLimit;
    std::unique_ptr<VistaClusterPortSet> m_pPorts;
    std::uint64_t m_nFrame = 0;
    double m_dTime = 0.0;
    View m_adView{};
    std::uint64_t m_nDigest = 0;
    bool m_bEndWanted = false;
    bool m_bAbandoned = false;
    bool m_bSwapped = false;
    bool m_bCompare = false;
    // The messages of every frame, kept for their memory: another rank's copy of the master's
    // frame, on the master the digests of the others, on another rank its digest and the master's
    // answer.
    VistaClusterComm::Bytes m_vecFrame;
    std::vector<VistaClusterComm::Bytes> m_vecDigests;
    VistaClusterComm::Bytes m_vecDigest;
    VistaClusterComm::Bytes m_vecVerdict;
    // Nodes reported as divergent already, by their index in the port set.
    std::set<std::size_t> m_setReported;
};
