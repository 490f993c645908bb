#pragma once

#include <VistaCluster/VistaClusterSession.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

class VdfnGraph;
class VistaClusterComm;
class VistaRankPrefixedStderr;
class VistaViewer;
struct VdfnGraphDescription;
struct VistaSystemConfig;

// What the kernel does differently with --cluster: MPI started, the messages of ranks other than
// the master prefixed with "rank R: " (every rank's written a whole line at a time), output files
// named per rank, the rank's tile of the view, and the frame protocol of VistaClusterSession around
// each frame. Made only with --cluster, so that a run without it never starts MPI.
class VistaSystemCluster {
public:
    // Under an MPI launcher, with "--cluster" among the arguments: standard error prefixed with
    // the launcher's rank, from the first message on (null otherwise): made before MPI starts
    // (a process that started MPI must not fork) and handed to the constructor.
    static std::unique_ptr<VistaRankPrefixedStderr> PrefixStandardError(int argc, char** argv);

    // Starts MPI (throws VistaClusterFault when it cannot) with the time limit of the
    // configuration's [cluster] section; owns the prefixed standard error (may be null).
    VistaSystemCluster(int* pArgc, char*** pArgv, const VistaSystemConfig& oConfig,
                       std::unique_ptr<VistaRankPrefixedStderr> pPrefixedStderr);
    VistaSystemCluster(const VistaSystemCluster&) = delete;
    VistaSystemCluster& operator=(const VistaSystemCluster&) = delete;
    // Finalises MPI.
    ~VistaSystemCluster();

    int GetRank() const;
    // The number of ranks.
    int GetSize() const;
    bool GetIsMaster() const;

    // Names the output files of rConfig for this rank; standard output ("-"), the outputs
    // written in place (the process's own descriptors, devices, FIFOs) and the inspector are the
    // master's alone. False, with a one-line message, when the screenshot's name as given
    // is no image file's (the message one machine gives) or the tiles do not fit the number of
    // ranks.
    bool Configure(VistaSystemConfig& rConfig, std::string& rstrError) const;
    // This rank's tile of the view, the barrier before each swap of the viewer's buffers, and
    // the master's camera for every rank: its view travels in each frame, and the other ranks
    // draw from it.
    void AttachViewer(VistaViewer* pViewer, const VistaSystemConfig& oConfig);

    // See VistaClusterSession; faults come as VistaClusterFault.
    void CheckGraphs(const std::vector<const VdfnGraphDescription*>& vecDescriptions);
    bool AgreeToStart(bool bBuilt);
    void SetGraphs(const std::vector<VdfnGraph*>& vecGraphs,
                   const std::vector<const VdfnGraphDescription*>& vecDescriptions);
    bool BeginFrame(std::uint64_t nFrame, bool bEnd, double& rdTime, bool& rbEvaluate);
    void EndEvaluation(bool bEvaluated);
    void AbandonFrame();
    void EndFrame();

    // Ends every rank after a fault that left a rank behind, or only this one when the master
    // is ending them already (bMasterAborts): what this rank wrote to standard error is passed
    // on first. Never returns.
    [[noreturn]] void Abort(bool bMasterAborts);

private:
    std::unique_ptr<VistaClusterComm> m_pComm;
    std::unique_ptr<VistaRankPrefixedStderr> m_pPrefixedStderr;
    std::unique_ptr<VistaClusterSession> m_pSession;
    // Not owned; null until AttachViewer().
    VistaViewer* m_pViewer = nullptr;
    // A fault in the barrier, which runs inside the viewer's frame: rethrown once the frame is
    // over, so it never crosses OpenSceneGraph's code.
    std::exception_ptr m_pBarrierFault;
};
