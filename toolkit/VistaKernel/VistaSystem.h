#pragma once

#include <VistaKernel/VistaLiveReload.h>
#include <VistaKernel/VistaStandardDescriptors.h>
#include <VistaKernel/VistaSystemConfig.h>

#include <VistaBase/VistaDiagnostic.h>
#include <VistaDataFlowNet/VdfnGraphDescription.h>

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class VdfnGraph;
class VdfnNodeError;
class IVistaEvaluationLock;
class VdfnInputState;
class VdfnObjectRegistry;
class VistaClusterFault;
class VistaGraphicsManager;
class VistaInspector;
class VistaOutputFile;
class VistaPropertyTrace;
class VistaRunStatistics;
class VistaSignalWatch;
class VistaRankPrefixedStderr;
class VistaSystemCluster;

// The kernel. Init() reads the command line and the configuration file, reads the graph files,
// opens the display and registers the toolkit's node types; the application then builds its scene
// and registers its objects and node types; Run() builds the graphs and runs the main loop. Each
// frame advances the clock, runs every graph once at the run time, writes the frame's trace lines
// and renders. The kernel owns everything it made and everything handed to its registry, and frees
// it all when it is deleted.
//
// Fatal problems after Init() (a graph that cannot be built, an output that cannot be written)
// are one line on standard error and exit status 255. With --check, Init() opens no display and
// Run() builds the graphs, reports every problem, warns of what would fail or be lost at run time
// and, with --frames N, evaluates every graph N times without drawing; it returns true when all
// graphs built, and otherwise ends the process with status 255.
// With --list, Init() reads no graph file and opens nothing, and Run() lists the registered node
// types and action objects on standard output.
class VistaSystem {
public:
    VistaSystem();
    VistaSystem(const VistaSystem&) = delete;
    VistaSystem& operator=(const VistaSystem&) = delete;
    virtual ~VistaSystem();

    // Writes a one-line banner with the version to pStream. With a null stream it goes to
    // standard output after Init(), only when that is a terminal and the run writes none of its
    // results there (a trace, dot output, statistics or screenshot to "-" or a name of standard
    // output, --list), so that the results stay clean; and never under an MPI launcher, which
    // gives its processes a terminal wherever its own output goes.
    void IntroMsg(std::ostream* pStream) const;

    // False after one line on standard error naming the problem and how to fix it; nothing is
    // started then. --help and --version print to standard output and end the process with
    // status 0.
    bool Init(int argc, char** argv);

    // The main loop; returns true when the window was closed, Escape was pressed, the frame limit
    // was reached, SIGINT, SIGTERM or SIGHUP arrived, or a node ended the run (VistaRunEnd).
    // False when Init() did not succeed, or when a check was interrupted or ended by a node.
    bool Run();

    // The status the process should end with after Run(): 0, the status a node ended the run
    // with, or 128 + the signal's number for an interrupted check.
    int GetExitStatus() const { return m_nExitStatus; }

    // "cannot write standard output: REASON" for the errno value.
    static std::string GetStandardOutputError(int nError);

    // Both exist from construction on.
    VistaGraphicsManager* GetGraphicsManager() const;
    VdfnObjectRegistry* GetDfnObjectRegistry() const;

    // The lock that the graphs' nodes need (see IVistaEvaluationLock), released while frames are
    // drawn; the kernel owns it. Without one, the main loop holds on to whatever it holds.
    void SetEvaluationLock(IVistaEvaluationLock* pLock);

    // Writes out what another part of the program holds for standard output (a script's
    // buffered prints) before the kernel writes there the dot output, the first frame's trace or
    // the statistics, so that it comes first; false with the errno when that failed, which ends
    // the run as a failed write of the kernel's own does. Without one, nothing is held elsewhere.
    void SetStandardOutputFlush(std::function<bool(int& rnError)> fnFlush);

    // The settings in force after Init().
    const VistaSystemConfig& GetConfig() const { return m_oConfig; }

    // With --watch while Run() goes: the running graphs, which a reload replaces between two
    // frames, and the outcome of the latest reload (null before the first).
    const std::vector<std::unique_ptr<VdfnGraph>>& GetGraphs() const { return m_vecGraphs; }
    const VistaLiveReload::Report* GetLastReload() const;

private:
    // A graph file as Init() read it: its description, or, with --check, why it could not be read.
    struct GraphFile {
        VdfnGraphDescription oDescription;
        std::optional<VistaDiagnostic> oReadProblem;
    };

    bool InitFromArgs(int argc, char** argv, std::string& rstrError);
    // --cluster: MPI, this rank's outputs and tile.
    bool StartCluster(int argc, char** argv, std::string& rstrError);
    bool RefuseWhatACheckIgnores(std::string& rstrError) const;
    // "FILE:LINE: node 'NAME' (TYPE): WHAT IT THREW", the line the node's in its graph file.
    std::string DescribeNodeError(const VdfnNodeError& rError) const;
    // Options that only a cluster heeds, given without --cluster.
    bool RefuseClusterOptionsAlone(std::string& rstrError) const;
    // Whether the settings send results of the run to standard output (an output to "-" or to
    // a name of standard output, or the listing).
    bool GetWritesResultsToStandardOutput() const;
    // Reads every graph file, opens the outputs and, unless checking, the display.
    bool ReadGraphFilesAndOpen(std::string& rstrError);
    // A graph file that cannot be read at all (line 0) and that the configuration file named is
    // reported at that file's line: the path alone may not show where it came from, as with a
    // word of a comment taken for a file name.
    VistaDiagnostic PlaceReadProblem(const VistaDiagnostic& oProblem,
                                     const std::string& strFile) const;
    // The camera's mode when the configuration leaves it open: fixed when a graph has a "Mouse"
    // node.
    static VistaSystemConfig::eCamera
    ChooseCamera(const std::vector<const VdfnGraphDescription*>& vecGraphs);
    // Settles the camera for these graphs when the configuration leaves it open; false with the
    // configuration's line when it leaves a fixed camera without a view, and rConfig as it was.
    bool SettleCamera(const std::vector<const VdfnGraphDescription*>& vecGraphs,
                      VistaSystemConfig& rConfig, std::string& rstrError) const;
    // The descriptions of the graph files as Init() read them.
    std::vector<const VdfnGraphDescription*> GetReadDescriptions() const;
    // The descriptions of the graphs as they run: once watched, reloads replace what was read
    // at the start.
    std::vector<const VdfnGraphDescription*> GetRunningDescriptions() const;
    bool OpenOutputs(std::string& rstrError);
    // An output that one of these graphs, or the configuration file, reads.
    bool RefuseOutputsThatAreInputs(const std::vector<const VdfnGraphDescription*>& vecGraphs,
                                    std::string& rstrError) const;
    // Two outputs that name one file.
    bool RefuseOutputsWrittenTwice(std::string& rstrError) const;
    // With --watch, before a reload builds: what a start with those graphs would refuse.
    bool CheckReload(const std::vector<const VdfnGraphDescription*>& vecGraphs,
                     std::string& rstrError) const;
    // An output that "-" sends to standard output: opens the file, if one is named, and points
    // the stream at it.
    static bool OpenStreamOutput(const std::string& strFile, const char* pcWhat,
                                 std::unique_ptr<VistaOutputFile>& rpFile, std::ostream*& rpStream,
                                 std::string& rstrError);
    // Throws VistaRunEnd::Interrupted() once a signal arrived.
    void EndIfSignalled() const;
    // Builds every graph file, for --check and a run alike: a run ends at the first error, a
    // check reports every problem. True when every graph was built.
    bool BuildGraphs();
    bool RunCheck();
    // "warning: FILE:LINE: node 'NAME' (TYPE): ..." for each warning a node of the graph has.
    void WriteCheckWarnings(const VdfnGraph& rGraph,
                            const VdfnGraphDescription& rDescription) const;
    // With --check --frames N: N runs of every graph at the frame times of a run, drawing nothing,
    // then the statistics.
    void EvaluateWithoutDisplay();
    bool StartInspector(std::string& rstrError);
    // The frame's graph runs: timed with statistics, and as the inspector asks.
    // False when the inspector holds the graphs paused.
    bool RunGraphs(double dTime);
    // The statistics of a run or check that took dRunSeconds, as the options ask; false with the
    // message when they could not be written.
    bool WriteStatistics(double dRunSeconds, std::string& rstrError);
    void RunLoop();
    void WriteTraceFrame(std::uint64_t nFrame, double dTime);
    // False with the message when the screenshot could not be written.
    bool WriteScreenshot(std::string& rstrError);
    void WriteDot();
    // Before the kernel writes to standard output at one of the points SetStandardOutputFlush()
    // names.
    void FlushHeldStandardOutput();
    // --list: the node types and action objects on standard output.
    bool WriteListing();
    // With --watch: watches the graph files from before they are read, and the scripts they
    // name from before the graphs are built.
    bool OpenLiveReload(std::string& rstrError);
    void StartWatching();
    // Between two frames: rebuilds the graphs whose files changed, and shows the inspector the
    // graphs and the result.
    void ReloadChangedGraphs();
    // The graphs as the cluster and the inspector take them, in graph order.
    std::vector<VdfnGraph*> GetGraphPointers() const;
    // Writes the message, frees everything and ends the process with status 255; on a cluster
    // of more than one rank every rank is ended at once (see AbortClusterAfterError()).
    [[noreturn]] void Fail(const std::string& strMessage);
    // A fault of the cluster: when every rank knows of it, each writes its message (if any) and
    // ends with status 255; when a rank was lost, every other rank is ended too.
    [[noreturn]] void FailCluster(const VistaClusterFault& rFault);
    // On a cluster of more than one rank, after an error of this rank alone (its message
    // written): ends every rank with status 255 through MPI's abort, since finalising MPI would
    // wait for the other ranks, which wait for this one. Returns on one machine.
    void AbortClusterAfterError();
    // Frees what Init() and Run() made: graphs, outputs, the viewer. Graphs go first, since their
    // nodes reach registered objects.
    void ReleaseRun();
    // Frees everything, registered objects before the scene graph, which they reach. Safe to
    // call again.
    void Shutdown();

    // First, so that no member opens a file before it.
    VistaStandardDescriptors m_oStandardDescriptors;
    std::unique_ptr<VistaGraphicsManager> m_pGraphicsManager;
    std::unique_ptr<VdfnObjectRegistry> m_pObjectRegistry;
    // Filled from the window's events, read by the input nodes.
    std::unique_ptr<VdfnInputState> m_pInputState;
    VistaSystemConfig m_oConfig;
    std::vector<GraphFile> m_vecGraphFiles;
    std::vector<std::unique_ptr<VdfnGraph>> m_vecGraphs;
    std::string m_strConfigFile;
    // Whether the configuration left the camera to the graphs, so that a reload chooses it again.
    bool m_bGraphsChooseCamera = false;
    std::unique_ptr<VistaOutputFile> m_pTraceFile;
    std::ostream* m_pTraceStream = nullptr;
    std::unique_ptr<VistaPropertyTrace> m_pTrace;
    std::unique_ptr<VistaOutputFile> m_pDotFile;
    // The dot file, or standard output for "-".
    std::ostream* m_pDotStream = nullptr;
    // From construction on, so that a signal at any moment of start-up is noted.
    std::unique_ptr<VistaSignalWatch> m_pSignalWatch;
    // Only with --cluster.
    // Under mpirun with --cluster, from the start until the cluster takes it over.
    std::unique_ptr<VistaRankPrefixedStderr> m_pPrefixedStderr;
    std::unique_ptr<VistaSystemCluster> m_pCluster;
    std::unique_ptr<VistaLiveReload> m_pLiveReload;
    std::unique_ptr<VistaRunStatistics> m_pStatistics;
    std::unique_ptr<VistaOutputFile> m_pStatsJsonFile;
    // Opened at start-up, written when the main loop ends.
    std::unique_ptr<VistaOutputFile> m_pScreenshotFile;
    std::ostream* m_pStatsJsonStream = nullptr;
    std::unique_ptr<VistaInspector> m_pInspector;
    int m_nExitStatus = 0;
    std::unique_ptr<IVistaEvaluationLock> m_pEvaluationLock;
    std::function<bool(int&)> m_fnFlushStandardOutput;
    bool m_bInitialised = false;
};
