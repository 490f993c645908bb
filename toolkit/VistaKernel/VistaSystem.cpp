#include <VistaKernel/VistaSystem.h>

#include <VistaKernel/VistaCommandLine.h>
#include <VistaKernel/VistaConfigFile.h>
#include <VistaKernel/VistaEvaluationLock.h>
#include <VistaKernel/VistaFrameClock.h>
#include <VistaKernel/VistaGraphicsManager.h>
#include <VistaKernel/VistaOutputFile.h>
#include <VistaKernel/VistaPropertyTrace.h>
#include <VistaKernel/VistaRunEnd.h>
#include <VistaKernel/VistaRunStatistics.h>
#include <VistaKernel/VistaSignalWatch.h>
#include <VistaKernel/VistaSystemCluster.h>
#include <VistaKernel/VistaVersion.h>
#include <VistaKernel/VistaViewer.h>

#include <VistaBase/VistaExceptionBase.h>
#include <VistaBase/VistaRandomNumberGenerator.h>
#include <VistaBase/VistaStartFolder.h>
#include <VistaCluster/VistaClusterComm.h>
#include <VistaCluster/VistaRankPrefixedStderr.h>
#include <VistaDataFlowNet/VdfnDotWriter.h>
#include <VistaDataFlowNet/VdfnGraph.h>
#include <VistaDataFlowNet/VdfnGraphBuilder.h>
#include <VistaDataFlowNet/VdfnGraphLoader.h>
#include <VistaDataFlowNet/VdfnInputState.h>
#include <VistaDataFlowNet/VdfnListing.h>
#include <VistaDataFlowNet/VdfnNode.h>
#include <VistaDataFlowNet/VdfnNodeFactory.h>
#include <VistaDataFlowNet/VdfnObjectRegistry.h>
#include <VistaDataFlowNet/VdfnStandardNodes.h>
#include <VistaInspector/VistaInspector.h>

#include <osg/Version>

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <unordered_map>
#include <utility>

namespace {
// Writes to standard output and ends the process when that fails (a full disk, a closed pipe):
// an answer that did not arrive is not a success.
[[noreturn]] void PrintAndExit(const std::string& strText) {
    // The interpreter, which ignores SIGPIPE for the run, has not started yet: a reader that went
    // away must give the message below, not end the process without a word.
    std::signal(SIGPIPE, SIG_IGN);
    errno = 0;
    std::cout << strText << std::flush;
    if (!std::cout) {
        std::cerr << VistaSystem::GetStandardOutputError(errno) << std::endl;
        std::exit(-1);
    }
    std::exit(0);
}

// The named file exists and is the same file as the existing one of the other name.
bool IsSameFile(const std::string& strFirst, const std::string& strSecond) {
    std::error_code oError;
    return std::filesystem::equivalent(strFirst, strSecond, oError);
}

// Also for files that do not exist yet, as outputs may not, or are named by a link that leads to
// where one will be.
bool NameSameFile(const std::string& strFirst, const std::string& strSecond) {
    if (IsSameFile(strFirst, strSecond))
        return true;
    std::error_code oFirstError;
    std::error_code oSecondError;
    const std::filesystem::path oFirst =
        std::filesystem::weakly_canonical(VistaOutputFile::GetTarget(strFirst), oFirstError);
    const std::filesystem::path oSecond =
        std::filesystem::weakly_canonical(VistaOutputFile::GetTarget(strSecond), oSecondError);
    return !oFirstError && !oSecondError && oFirst == oSecond;
}

// The outputs of a run, with what the messages call them.
std::vector<std::pair<const std::string*, const char*>>
GetOutputs(const VistaSystemConfig& rConfig) {
    return {{&rConfig.strTraceFile, "trace file"},
            {&rConfig.strDotFile, "dot file"},
            {&rConfig.strScreenshotFile, "screenshot"},
            {&rConfig.strStatsJsonFile, "statistics file"}};
}

// Standard output ("-") and the process's own descriptors (/dev/stdout, /dev/fd/N) are written
// through the shell's descriptor, in turn, and replace nothing, so outputs may share them.
bool IsShared(const std::string& strOutput) {
    return strOutput == "-" || VistaOutputFile::GetOwnDescriptor(strOutput) >= 0;
}

// Whether an output goes to standard output: "-" (no file) or a name of the process's own.
bool GetWritesStandardOutput(const VistaOutputFile* pFile) {
    return pFile == nullptr || pFile->GetWritesStandardOutput();
}

// Lets go of the evaluation lock, if there is one, for as long as it lives.
class EvaluationLockRelease {
public:
    explicit EvaluationLockRelease(IVistaEvaluationLock* pLock) : m_pLock(pLock) {
        if (m_pLock != nullptr)
            m_pLock->Release();
    }
    EvaluationLockRelease(const EvaluationLockRelease&) = delete;
    EvaluationLockRelease& operator=(const EvaluationLockRelease&) = delete;
    ~EvaluationLockRelease() {
        if (m_pLock != nullptr)
            m_pLock->Reacquire();
    }

private:
    IVistaEvaluationLock* m_pLock;
};
} // namespace

VistaSystem::VistaSystem()
    : m_pGraphicsManager(std::make_unique<VistaGraphicsManager>()),
      m_pObjectRegistry(std::make_unique<VdfnObjectRegistry>()),
      m_pInputState(std::make_unique<VdfnInputState>()),
      m_pSignalWatch(std::make_unique<VistaSignalWatch>()) {}

std::string VistaSystem::GetStandardOutputError(int nError) {
    return std::string("cannot write standard output: ") +
           std::strerror(nError != 0 ? nError : EIO);
}

VistaSystem::~VistaSystem() {
    Shutdown();
}

void VistaSystem::IntroMsg(std::ostream* pStream) const {
    if (pStream == nullptr) {
        // An MPI launcher gives its processes a terminal of its own wherever its standard output
        // goes, a file included: under it that terminal tells nothing.
        if (isatty(STDOUT_FILENO) == 0 || VistaClusterComm::GetLauncherRank() >= 0 ||
            GetWritesResultsToStandardOutput())
            return;
        pStream = &std::cout;
    }
    *pStream << "dfnsphere " DFNSPHERE_VERSION ": data-flow graphs drive the scene (VistaKernel on "
                "OpenSceneGraph "
             << osgGetVersion() << ")" << std::endl;
}

bool VistaSystem::GetWritesResultsToStandardOutput() const {
    if (m_oConfig.bList)
        return true;
    for (const auto& [pstrOutput, pcWhat] : GetOutputs(m_oConfig))
        if (*pstrOutput == "-" || VistaOutputFile::GetOwnDescriptor(*pstrOutput) == STDOUT_FILENO)
            return true;
    return false;
}

bool VistaSystem::Init(int argc, char** argv) {
    std::string strError;
    bool bReady = false;
    try {
        bReady = InitFromArgs(argc, argv, strError);
    } catch (const std::exception& e) {
        strError = e.what();
    }
    if (!bReady) {
        std::cerr << strError << std::endl;
        ReleaseRun();
        AbortClusterAfterError();
    }
    return bReady;
}

bool VistaSystem::InitFromArgs(int argc, char** argv, std::string& rstrError) {
    if (m_bInitialised) {
        rstrError = "VistaSystem::Init(): the kernel is initialised already";
        return false;
    }
    // Before any script can change the current folder.
    VistaStartFolder::Remember();
    // Before the first message, which may be about the command line.
    m_pPrefixedStderr = VistaSystemCluster::PrefixStandardError(argc, argv);
    VistaCommandLine oCommandLine;
    if (!oCommandLine.Parse(argc, argv)) {
        rstrError = oCommandLine.GetError();
        return false;
    }
    if (oCommandLine.GetAction() == VistaCommandLine::ACTION_HELP)
        PrintAndExit(VistaCommandLine::GetUsage());
    if (oCommandLine.GetAction() == VistaCommandLine::ACTION_VERSION)
        PrintAndExit("dfnsphere " DFNSPHERE_VERSION "\n");

    VistaSystemConfig oConfig;
    VistaDiagnostic oConfigProblem;
    if (!oCommandLine.GetConfigFile().empty() &&
        !VistaConfigFile::Read(oCommandLine.GetConfigFile(), oConfig, oConfigProblem)) {
        rstrError = oConfigProblem.Format();
        return false;
    }
    oCommandLine.ApplyTo(oConfig);
    // A check evaluates the frames the command line gives, not the configuration file's.
    VistaSystemConfig oCommandLineOnly;
    oCommandLine.ApplyTo(oCommandLineOnly);
    oConfig.nCheckFrames = oConfig.bCheck ? oCommandLineOnly.nFrames : 0;
    m_oConfig = oConfig;
    m_strConfigFile = oCommandLine.GetConfigFile();
    if (m_oConfig.bCluster && !StartCluster(argc, argv, rstrError))
        return false;
    if (!RefuseWhatACheckIgnores(rstrError) || !RefuseClusterOptionsAlone(rstrError))
        return false;

    // A listing reads no graph file and opens neither outputs nor display, nor the inspector.
    if (!m_oConfig.bList && !ReadGraphFilesAndOpen(rstrError))
        return false;
    if (!m_oConfig.bCheck && !m_oConfig.bList && !StartInspector(rstrError))
        return false;

    if (m_oConfig.oSeed)
        VistaRandomNumberGenerator::GetSingleton()->SetSeed(*m_oConfig.oSeed);
    VdfnRegisterStandardNodes(VdfnNodeFactory::GetSingleton(), m_pObjectRegistry.get());
    VdfnRegisterInputNodes(VdfnNodeFactory::GetSingleton(), m_pInputState.get());
    m_bInitialised = true;
    return true;
}

bool VistaSystem::ReadGraphFilesAndOpen(std::string& rstrError) {
    if (!OpenLiveReload(rstrError))
        return false;
    // Every graph file is read before anything starts; with --check a file that cannot be read
    // is one of the problems to report, in file order, together with those of building.
    for (const std::string& strFile : m_oConfig.vecGraphFiles) {
        GraphFile oFile;
        try {
            oFile.oDescription = VdfnGraphLoader::ParseFile(strFile);
        } catch (const VistaDiagnosticException& e) {
            const VistaDiagnostic oProblem = PlaceReadProblem(e.GetDiagnostic(), strFile);
            if (!m_oConfig.bCheck) {
                rstrError = oProblem.Format();
                return false;
            }
            oFile.oReadProblem = oProblem;
        }
        m_vecGraphFiles.push_back(std::move(oFile));
    }

    m_bGraphsChooseCamera = !m_oConfig.oCamera;
    if (!SettleCamera(GetReadDescriptions(), m_oConfig, rstrError))
        return false;
    if (!OpenOutputs(rstrError))
        return false;
    if (!m_oConfig.bCheck &&
        !m_pGraphicsManager->OpenViewer(m_oConfig, m_pInputState.get(), rstrError))
        return false;
    if (m_pCluster != nullptr)
        m_pCluster->AttachViewer(m_pGraphicsManager->GetViewer(), m_oConfig);
    return true;
}

VistaDiagnostic VistaSystem::PlaceReadProblem(const VistaDiagnostic& oProblem,
                                              const std::string& strFile) const {
    if (oProblem.nLine != 0 || m_oConfig.nGraphFilesLine == 0)
        return oProblem;
    return {m_oConfig.strGraphFilesConfigFile, m_oConfig.nGraphFilesLine,
            "[graphs] files: \"" + VistaDiagnostic::Printable(strFile) +
                "\": " + oProblem.strMessage};
}

bool VistaSystem::StartCluster(int argc, char** argv, std::string& rstrError) {
    if (m_oConfig.bCheck) {
        rstrError = "dfnsphere: option --cluster cannot be combined with --check: check the graphs "
                    "on one "
                    "machine";
        return false;
    }
    // A reload on one rank would leave the others with other graphs.
    if (m_oConfig.bWatch) {
        rstrError = "dfnsphere: option --cluster cannot be combined with --watch: every rank must "
                    "run the "
                    "same graphs";
        return false;
    }
    m_pCluster =
        std::make_unique<VistaSystemCluster>(&argc, &argv, m_oConfig, std::move(m_pPrefixedStderr));
    return m_pCluster->Configure(m_oConfig, rstrError);
}

bool VistaSystem::RefuseWhatACheckIgnores(std::string& rstrError) const {
    // A check ends once it has checked, so these would be dropped without a word.
    if (m_oConfig.bCheck && m_oConfig.bWatch) {
        rstrError = "dfnsphere: option --watch cannot be combined with --check: a check ends once "
                    "it has checked, and reloads nothing";
        return false;
    }
    if (m_oConfig.bCheck && m_oConfig.nInspectPort >= 0) {
        rstrError = "dfnsphere: option --inspect cannot be combined with --check: a check ends "
                    "once it has checked, and serves no page";
        return false;
    }
    if (m_oConfig.bCheck && !m_oConfig.strTraceFile.empty()) {
        rstrError = "dfnsphere: option --trace cannot be combined with --check: a check traces no "
                    "frame";
        return false;
    }
    if (m_oConfig.bCheck && !m_oConfig.strScreenshotFile.empty()) {
        rstrError = "dfnsphere: option --screenshot cannot be combined with --check: a check draws "
                    "no frame";
        return false;
    }
    // The statistics of a check are those of the evaluations that --frames asks for.
    if (m_oConfig.bCheck && m_oConfig.nCheckFrames == 0 &&
        (m_oConfig.bStats || !m_oConfig.strStatsJsonFile.empty())) {
        rstrError = std::string("dfnsphere: option ") +
                    (m_oConfig.bStats ? "--stats" : "--stats-json") +
                    " cannot be combined with --check without --frames: such a check evaluates "
                    "no graph";
        return false;
    }
    return true;
}

bool VistaSystem::RefuseClusterOptionsAlone(std::string& rstrError) const {
    if (!m_oConfig.bCluster && m_oConfig.bClusterDivergenceGiven) {
        rstrError = "dfnsphere: option --cluster-divergence needs --cluster: only the ranks of a "
                    "cluster compare their values";
        return false;
    }
    return true;
}

VistaSystemConfig::eCamera
VistaSystem::ChooseCamera(const std::vector<const VdfnGraphDescription*>& vecGraphs) {
    for (const VdfnGraphDescription* pGraph : vecGraphs)
        for (const VdfnGraphDescription::Node& oNode : pGraph->vecNodes)
            if (oNode.strType == "Mouse")
                return VistaSystemConfig::CAMERA_FIXED;
    return VistaSystemConfig::CAMERA_TRACKBALL;
}

bool VistaSystem::SettleCamera(const std::vector<const VdfnGraphDescription*>& vecGraphs,
                               VistaSystemConfig& rConfig, std::string& rstrError) const {
    if (!m_bGraphsChooseCamera)
        return true;
    const VistaSystemConfig::eCamera eCamera = ChooseCamera(vecGraphs);
    if (eCamera == VistaSystemConfig::CAMERA_FIXED && rConfig.oFixedViewProblem) {
        VistaDiagnostic oProblem = *rConfig.oFixedViewProblem;
        oProblem.strMessage += " (a graph's \"Mouse\" node makes the camera fixed)";
        rstrError = oProblem.Format();
        return false;
    }
    rConfig.oCamera = eCamera;
    return true;
}

std::vector<const VdfnGraphDescription*> VistaSystem::GetReadDescriptions() const {
    std::vector<const VdfnGraphDescription*> vecGraphs;
    for (const GraphFile& oFile : m_vecGraphFiles)
        vecGraphs.push_back(&oFile.oDescription);
    return vecGraphs;
}

std::vector<const VdfnGraphDescription*> VistaSystem::GetRunningDescriptions() const {
    std::vector<const VdfnGraphDescription*> vecGraphs;
    if (m_pLiveReload != nullptr)
        for (const VdfnGraphDescription& rDescription : m_pLiveReload->GetDescriptions())
            vecGraphs.push_back(&rDescription);
    return vecGraphs.empty() ? GetReadDescriptions() : vecGraphs;
}

bool VistaSystem::CheckReload(const std::vector<const VdfnGraphDescription*>& vecGraphs,
                              std::string& rstrError) const {
    // A reload must not make an output of the run into an input, which the output would replace,
    // nor ask for a camera the configuration cannot give.
    VistaSystemConfig oConfig = m_oConfig;
    return RefuseOutputsThatAreInputs(vecGraphs, rstrError) &&
           SettleCamera(vecGraphs, oConfig, rstrError);
}

bool VistaSystem::OpenOutputs(std::string& rstrError) {
    if (!RefuseOutputsThatAreInputs(GetReadDescriptions(), rstrError) ||
        !RefuseOutputsWrittenTwice(rstrError))
        return false;
    if (m_oConfig.strDotFile == "-") {
        m_pDotStream = &std::cout;
    } else if (!m_oConfig.strDotFile.empty()) {
        m_pDotFile = std::make_unique<VistaOutputFile>();
        if (!m_pDotFile->Open(m_oConfig.strDotFile, "dot file", rstrError))
            return false;
        m_pDotStream = &m_pDotFile->GetStream();
    }
    if (!OpenStreamOutput(m_oConfig.strStatsJsonFile, "statistics file", m_pStatsJsonFile,
                          m_pStatsJsonStream, rstrError))
        return false;
    if (m_oConfig.bStats || m_pStatsJsonStream != nullptr)
        m_pStatistics = std::make_unique<VistaRunStatistics>();
    // A check draws no frame, so it has neither trace nor screenshot (both are refused with it).
    if (m_oConfig.bCheck)
        return true;
    if (!OpenStreamOutput(m_oConfig.strTraceFile, "trace file", m_pTraceFile, m_pTraceStream,
                          rstrError))
        return false;
    if (m_pTraceStream != nullptr)
        m_pTrace = std::make_unique<VistaPropertyTrace>(m_pObjectRegistry.get(), m_pTraceStream);
    // The image is written only at the end; it is opened now, as the other outputs are, so that a
    // long run does not end in a lost screenshot.
    if (!m_oConfig.strScreenshotFile.empty()) {
        if (!VistaViewer::CheckScreenshotName(m_oConfig.strScreenshotFile, rstrError))
            return false;
        m_pScreenshotFile = std::make_unique<VistaOutputFile>();
        const VistaOutputFile::eAccess eNeeds =
            VistaViewer::GetScreenshotNeedsSeeking(m_oConfig.strScreenshotFile)
                ? VistaOutputFile::ACCESS_SEEKING
                : VistaOutputFile::ACCESS_SEQUENTIAL;
        if (!m_pScreenshotFile->Open(m_oConfig.strScreenshotFile, "screenshot", rstrError, eNeeds))
            return false;
    }
    return true;
}

bool VistaSystem::OpenStreamOutput(const std::string& strFile, const char* pcWhat,
                                   std::unique_ptr<VistaOutputFile>& rpFile,
                                   std::ostream*& rpStream, std::string& rstrError) {
    if (strFile == "-") {
        rpStream = &std::cout;
    } else if (!strFile.empty()) {
        rpFile = std::make_unique<VistaOutputFile>();
        if (!rpFile->Open(strFile, pcWhat, rstrError))
            return false;
        rpStream = &rpFile->GetStream();
    }
    return true;
}

bool VistaSystem::RefuseOutputsThatAreInputs(
    const std::vector<const VdfnGraphDescription*>& vecGraphs, std::string& rstrError) const {
    // Every input: the configuration, the graphs, and every file a node's parameter names (as
    // written, and beside its graph file), such as a script.
    std::vector<std::pair<std::string, std::string>> vecInputs;
    if (!m_strConfigFile.empty())
        vecInputs.emplace_back(m_strConfigFile,
                               "the configuration file \"" + m_strConfigFile + "\"");
    for (const VdfnGraphDescription* pGraph : vecGraphs) {
        const std::string& strGraph = pGraph->strFile;
        vecInputs.emplace_back(strGraph, "the graph file \"" + strGraph + "\"");
        const std::filesystem::path oFolder = std::filesystem::path(strGraph).parent_path();
        for (const VdfnGraphDescription::Node& oNode : pGraph->vecNodes) {
            for (const auto& [strKey, strValue] : oNode.vecParams) {
                if (strValue.empty())
                    continue;
                const std::string strWhat =
                    "the file \"" + VistaDiagnostic::Printable(strValue) + "\" that node " +
                    VistaDiagnostic::Quoted(oNode.strName) + " of \"" + strGraph + "\" reads";
                vecInputs.emplace_back(strValue, strWhat);
                vecInputs.emplace_back((oFolder / strValue).string(), strWhat);
            }
        }
    }
    for (const auto& [pstrOutput, pcWhat] : GetOutputs(m_oConfig)) {
        if (pstrOutput->empty() || *pstrOutput == "-")
            continue;
        for (const auto& [strInput, strWhat] : vecInputs) {
            if (IsSameFile(*pstrOutput, strInput)) {
                rstrError = std::string("cannot write ") + pcWhat + " \"" + *pstrOutput +
                            "\": it is " + strWhat + ", an input of the run";
                return false;
            }
        }
    }
    return true;
}

bool VistaSystem::RefuseOutputsWrittenTwice(std::string& rstrError) const {
    // Each output would replace the other's.
    const std::vector<std::pair<const std::string*, const char*>> vecOutputs =
        GetOutputs(m_oConfig);
    for (auto itOutput = vecOutputs.begin(); itOutput != vecOutputs.end(); ++itOutput) {
        const auto& [pstrOutput, pcWhat] = *itOutput;
        if (pstrOutput->empty() || *pstrOutput == "-")
            continue;
        for (auto itEarlier = vecOutputs.begin(); itEarlier != itOutput; ++itEarlier) {
            const auto& [pstrEarlier, pcEarlierWhat] = *itEarlier;
            if (!pstrEarlier->empty() && !(IsShared(*pstrOutput) && IsShared(*pstrEarlier)) &&
                NameSameFile(*pstrOutput, *pstrEarlier)) {
                rstrError = std::string("cannot write ") + pcWhat + " \"" + *pstrOutput +
                            "\": the " + pcEarlierWhat + " is written there too";
                return false;
            }
        }
    }
    return true;
}

bool VistaSystem::Run() {
    if (!m_bInitialised)
        return false;
    try {
        if (m_oConfig.bList)
            return WriteListing();
        if (m_oConfig.bCheck)
            return RunCheck();
        RunLoop();
        return true;
    } catch (const VistaClusterFault& e) {
        FailCluster(e);
    } catch (const VistaRunEnd& oEnd) {
        // Only a check ends here; the loop handles its own ends. An interrupted check did not
        // finish checking, so it must not look like a success.
        m_nExitStatus =
            oEnd.GetIsInterrupted() ? 128 + VistaSignalWatch::GetSignal() : oEnd.GetStatus();
        Shutdown();
        return false;
    } catch (const VdfnNodeError& e) {
        Fail(DescribeNodeError(e));
    } catch (const std::exception& e) {
        Fail(e.what());
    }
}

std::string VistaSystem::DescribeNodeError(const VdfnNodeError& rError) const {
    int nLine = 0;
    for (const VdfnGraphDescription* pDescription : GetRunningDescriptions())
        if (pDescription->strFile == rError.GetGraph())
            for (const VdfnGraphDescription::Node& rNode : pDescription->vecNodes)
                if (rNode.strName == rError.GetNode())
                    nLine = rNode.nLine;
    return VistaDiagnostic{rError.GetGraph(), nLine, rError.GetMessage()}.Format();
}

void VistaSystem::EndIfSignalled() const {
    if (VistaSignalWatch::GetSignal() != 0)
        throw VistaRunEnd::Interrupted();
}

bool VistaSystem::BuildGraphs() {
    const VdfnGraphBuilder oBuilder(VdfnNodeFactory::GetSingleton());
    const auto eStop =
        m_oConfig.bCheck ? VdfnGraphBuilder::eStop::NEVER : VdfnGraphBuilder::eStop::AT_FIRST_ERROR;
    bool bAllBuilt = true;
    for (const GraphFile& oFile : m_vecGraphFiles) {
        EndIfSignalled();
        std::vector<VistaDiagnostic> vecProblems;
        std::unique_ptr<VdfnGraph> pGraph;
        if (oFile.oReadProblem)
            vecProblems.push_back(*oFile.oReadProblem);
        else
            pGraph = oBuilder.Build(oFile.oDescription, vecProblems, eStop);
        for (const VistaDiagnostic& oProblem : vecProblems) {
            if (oProblem.IsError() && !m_oConfig.bCheck)
                Fail(oProblem.Format());
            std::cerr << oProblem.Format() << '\n';
        }
        if (pGraph == nullptr) {
            bAllBuilt = false;
            continue;
        }
        // Not errors, but a node that would never run or fail when it runs is worth knowing
        // about, beside the graph's other problems.
        if (m_oConfig.bCheck) {
            pGraph->PrepareNodes();
            WriteCheckWarnings(*pGraph, oFile.oDescription);
        }
        m_vecGraphs.push_back(std::move(pGraph));
    }
    EndIfSignalled();
    std::cerr << std::flush;
    return bAllBuilt;
}

bool VistaSystem::RunCheck() {
    if (m_vecGraphFiles.empty())
        std::cerr << "warning: nothing was checked: no graph file is named on the command line or "
                     "in [graphs] files"
                  << std::endl;
    if (!BuildGraphs()) {
        Shutdown();
        std::exit(-1);
    }
    WriteDot();
    EvaluateWithoutDisplay();
    return true;
}

void VistaSystem::WriteCheckWarnings(const VdfnGraph& rGraph,
                                     const VdfnGraphDescription& rDescription) const {
    std::unordered_map<std::string, int> mapLines;
    for (std::size_t n = 0; n < rGraph.GetNumNodes(); ++n) {
        const IVdfnNode* pNode = rGraph.GetNode(n);
        const std::vector<std::string> vecWarnings = pNode->GetCheckWarnings();
        if (vecWarnings.empty())
            continue;
        if (mapLines.empty())
            for (const VdfnGraphDescription::Node& rNode : rDescription.vecNodes)
                mapLines.emplace(rNode.strName, rNode.nLine);
        for (const std::string& strWarning : vecWarnings)
            std::cerr << VistaDiagnostic{rGraph.GetName(), mapLines[pNode->GetNameForNameable()],
                                         "node " +
                                             VistaDiagnostic::Quoted(pNode->GetNameForNameable()) +
                                             " (" +
                                             VistaDiagnostic::Printable(rGraph.GetNodeType(n)) +
                                             "): " + strWarning,
                                         VistaDiagnostic::eSeverity::WARNING}
                             .Format()
                      << '\n';
    }
}

void VistaSystem::EvaluateWithoutDisplay() {
    // Frame times as a run with a fixed step has them; 60 frames a second without one. A signal
    // ends the check as unfinished. With statistics a frame is its graph runs alone.
    VistaFrameClock oClock(m_oConfig.dFixedStep > 0.0 ? m_oConfig.dFixedStep : 1.0 / 60.0);
    using Clock = std::chrono::steady_clock;
    const Clock::time_point tStart = Clock::now();
    for (std::uint64_t nFrame = 0; nFrame < m_oConfig.nCheckFrames; ++nFrame) {
        EndIfSignalled();
        const Clock::time_point tFrameStart = Clock::now();
        RunGraphs(oClock.GetFrameTime(nFrame));
        if (m_pStatistics != nullptr)
            m_pStatistics->AddFrame(
                std::chrono::duration<double>(Clock::now() - tFrameStart).count());
    }
    std::string strError;
    if (m_pStatistics != nullptr &&
        !WriteStatistics(std::chrono::duration<double>(Clock::now() - tStart).count(), strError))
        Fail(strError);
}

void VistaSystem::RunLoop() {
    std::vector<const VdfnGraphDescription*> vecDescriptions;
    for (const GraphFile& oFile : m_vecGraphFiles)
        vecDescriptions.push_back(&oFile.oDescription);
    if (m_pCluster != nullptr)
        m_pCluster->CheckGraphs(vecDescriptions);
    if (m_pLiveReload != nullptr)
        StartWatching();
    // A signal or a script's exit while the graphs are built ends the run before any frame;
    // nothing was drawn, so there is no screenshot, and that is no error. On a cluster it ends
    // every rank, each with its own status.
    bool bBuilt = true;
    try {
        const VistaSignalWatch::Interruptible oBuilding;
        BuildGraphs();
    } catch (const VistaRunEnd& oEnd) {
        m_nExitStatus = oEnd.GetIsInterrupted() ? 0 : oEnd.GetStatus();
        bBuilt = false;
    }
    if (!(m_pCluster != nullptr ? m_pCluster->AgreeToStart(bBuilt) : bBuilt))
        return;
    if (m_pCluster != nullptr)
        m_pCluster->SetGraphs(GetGraphPointers(), vecDescriptions);
    WriteDot();
    if (m_pInspector != nullptr)
        m_pInspector->SetGraphs(GetGraphPointers());

    VistaViewer* pViewer = m_pGraphicsManager->GetViewer();
    VistaFrameClock oClock(m_oConfig.dFixedStep);
    const bool bScreenshot = !m_oConfig.strScreenshotFile.empty();
    using Clock = std::chrono::steady_clock;
    const Clock::time_point tLoopStart = Clock::now();
    // A signal ends the loop after the frame it arrived in; one that interrupts a script, or a
    // script's exit, abandons the frame. Every drawn frame is kept, since any may be the last.
    // On a cluster an abandoned frame is still closed together with the other ranks, which
    // would otherwise wait for this one until they declared it lost; every rank ends after it.
    std::optional<VistaRunEnd> oRunEnd;
    try {
        // On a cluster the master decides when the run ends and what time a frame has.
        for (std::uint64_t nFrame = 0;; ++nFrame) {
            const Clock::time_point tFrameStart = Clock::now();
            const bool bEnd = oRunEnd.has_value() || VistaSignalWatch::GetSignal() != 0 ||
                              (m_oConfig.nFrames != 0 && nFrame == m_oConfig.nFrames) ||
                              pViewer->GetIsDone();
            if (bEnd && m_pCluster == nullptr)
                break;
            double dTime = 0.0;
            if (!bEnd && (m_pCluster == nullptr || m_pCluster->GetIsMaster()))
                dTime = oClock.GetFrameTime(nFrame);
            bool bEvaluate = true;
            if (m_pCluster != nullptr && !m_pCluster->BeginFrame(nFrame, bEnd, dTime, bEvaluate))
                break;
            // The events that arrived since the last frame reach the graphs in this one. A frame
            // that a closed window could not show is not run.
            pViewer->HandleEvents(dTime);
            if (m_pCluster == nullptr && !pViewer->GetCanDraw())
                break;
            if (m_pLiveReload != nullptr)
                ReloadChangedGraphs();
            bool bEvaluated = false;
            try {
                const VistaSignalWatch::Interruptible oEvaluating;
                bEvaluated = bEvaluate && RunGraphs(dTime);
            } catch (const VistaRunEnd& oEnd) {
                if (m_pCluster == nullptr)
                    throw;
                oRunEnd = oEnd;
                m_pCluster->AbandonFrame();
                m_pCluster->EndEvaluation(true);
                m_pCluster->EndFrame();
                continue;
            }
            if (m_pCluster != nullptr)
                m_pCluster->EndEvaluation(bEvaluated);
            if (m_pTrace != nullptr)
                WriteTraceFrame(nFrame, dTime);
            {
                // Other threads that need the evaluation lock (a script's) run while it is drawn.
                const EvaluationLockRelease oDrawing(m_pEvaluationLock.get());
                pViewer->Frame(bScreenshot);
            }
            if (m_pCluster != nullptr)
                m_pCluster->EndFrame();
            const double dFrameSeconds =
                std::chrono::duration<double>(Clock::now() - tFrameStart).count();
            if (m_pStatistics != nullptr)
                m_pStatistics->AddFrame(dFrameSeconds);
            if (m_pInspector != nullptr)
                m_pInspector->EndFrame(nFrame, dTime, dFrameSeconds);
        }
    } catch (const VistaRunEnd& oEnd) {
        oRunEnd = oEnd;
    }
    if (oRunEnd.has_value())
        m_nExitStatus = oRunEnd->GetIsInterrupted() ? 0 : oRunEnd->GetStatus();
    // Every output is finished even when one before it failed, so that a full disk or a gone
    // reader of one loses no other; the run then ends with each failure's message.
    std::vector<std::string> vecFailures;
    std::string strError;
    if (m_pStatistics != nullptr &&
        !WriteStatistics(std::chrono::duration<double>(Clock::now() - tLoopStart).count(),
                         strError))
        vecFailures.push_back(strError);
    strError.clear();
    if (m_pTraceFile != nullptr && !m_pTraceFile->Close(strError))
        vecFailures.push_back(strError);
    strError.clear();
    if (bScreenshot && pViewer->GetHasScreenshot() && !WriteScreenshot(strError))
        vecFailures.push_back(strError);
    if (vecFailures.empty())
        return;
    for (std::size_t n = 0; n + 1 < vecFailures.size(); ++n)
        std::cerr << vecFailures[n] << std::endl;
    Fail(vecFailures.back());
}

void VistaSystem::WriteTraceFrame(std::uint64_t nFrame, double dTime) {
    // Only before the first frame: what scripts print later would cost a write every frame.
    if (GetWritesStandardOutput(m_pTraceFile.get()) && nFrame == 0)
        FlushHeldStandardOutput();
    m_pTrace->WriteFrame(nFrame, dTime);
    if (m_pTraceFile == nullptr) {
        if (!*m_pTraceStream)
            Fail(GetStandardOutputError(errno));
        return;
    }
    // The trace replaces an older file of its name once the run has a frame to show.
    std::string strError;
    if (!*m_pTraceStream) {
        m_pTraceFile->KeepWholeLines();
        Fail(m_pTraceFile->GetWriteError());
    }
    if (!m_pTraceFile->GetIsCommitted() && !m_pTraceFile->Commit(strError))
        Fail(strError);
}

bool VistaSystem::WriteScreenshot(std::string& rstrError) {
    return m_pGraphicsManager->GetViewer()->WriteScreenshot(
               m_oConfig.strScreenshotFile, m_pScreenshotFile->GetStream(), rstrError) &&
           m_pScreenshotFile->Close(rstrError) && m_pScreenshotFile->Commit(rstrError);
}

bool VistaSystem::StartInspector(std::string& rstrError) {
    if (m_oConfig.nInspectPort < 0)
        return true;
    const VdfnObjectRegistry* pRegistry = m_pObjectRegistry.get();
    m_pInspector = std::make_unique<VistaInspector>(
        [pRegistry]() { return VistaPropertyTrace::FormatObjects(*pRegistry); });
    if (!m_pInspector->Start(m_oConfig.strInspectAddress, m_oConfig.nInspectPort, rstrError))
        return false;
    std::cerr << "inspector: " << m_pInspector->GetUrl() << std::endl;
    return true;
}

bool VistaSystem::RunGraphs(double dTime) {
    VistaInspector::eProbe eProbe =
        m_pInspector != nullptr ? m_pInspector->GetFrameProbe() : VistaInspector::PROBE_NONE;
    if (m_pStatistics != nullptr)
        eProbe = VistaInspector::PROBE_TIME;
    if (m_pInspector != nullptr && !m_pInspector->TakeEvaluationTurn())
        return false;
    for (const std::unique_ptr<VdfnGraph>& pGraph : m_vecGraphs) {
        if (eProbe == VistaInspector::PROBE_NONE)
            pGraph->EvaluateGraph(dTime);
        else
            pGraph->EvaluateGraph(dTime, eProbe == VistaInspector::PROBE_TIME
                                             ? VdfnGraph::PROBE_TIME
                                             : VdfnGraph::PROBE_COUNT);
    }
    return true;
}

bool VistaSystem::WriteStatistics(double dRunSeconds, std::string& rstrError) {
    m_pStatistics->SetRunSeconds(dRunSeconds);
    if (m_oConfig.bStats)
        m_pStatistics->WriteSummary(std::cerr, m_vecGraphs);
    if (m_pStatsJsonStream == nullptr)
        return true;
    if (GetWritesStandardOutput(m_pStatsJsonFile.get()))
        FlushHeldStandardOutput();
    m_pStatistics->WriteJson(*m_pStatsJsonStream, m_vecGraphs);
    if (m_pStatsJsonFile == nullptr) {
        if (*m_pStatsJsonStream)
            return true;
        rstrError = GetStandardOutputError(errno);
        return false;
    }
    return m_pStatsJsonFile->Close(rstrError) && m_pStatsJsonFile->Commit(rstrError);
}

bool VistaSystem::WriteListing() {
    // Standard output is the master's alone: every rank would list the same.
    if (m_pCluster != nullptr && !m_pCluster->GetIsMaster())
        return true;
    errno = 0;
    VdfnListing::Write(*VdfnNodeFactory::GetSingleton(), *m_pObjectRegistry, std::cout);
    std::cout.flush();
    if (!std::cout)
        Fail(GetStandardOutputError(errno));
    return true;
}

void VistaSystem::WriteDot() {
    if (m_pDotStream == nullptr)
        return;
    // Every graph is built here, so graphs and files stand at the same index.
    std::vector<VdfnDotWriter::Graph> vecGraphs;
    for (std::size_t n = 0; n < m_vecGraphs.size(); ++n)
        vecGraphs.push_back({m_vecGraphs[n].get(), &m_vecGraphFiles[n].oDescription});
    if (GetWritesStandardOutput(m_pDotFile.get()))
        FlushHeldStandardOutput();
    VdfnDotWriter::Write(vecGraphs, *m_pDotStream);
    if (m_pDotFile == nullptr) {
        m_pDotStream->flush();
        if (!*m_pDotStream)
            Fail(GetStandardOutputError(errno));
        return;
    }
    std::string strError;
    if (!m_pDotFile->Close(strError) || !m_pDotFile->Commit(strError))
        Fail(strError);
}

void VistaSystem::FlushHeldStandardOutput() {
    int nError = 0;
    if (m_fnFlushStandardOutput && !m_fnFlushStandardOutput(nError))
        Fail(GetStandardOutputError(nError));
}

bool VistaSystem::OpenLiveReload(std::string& rstrError) {
    // Watching starts before the graph files are read, so that a save while the program starts
    // is not lost; a check runs no frame and reloads nothing.
    if (!m_oConfig.bWatch || m_oConfig.bCheck)
        return true;
    m_pLiveReload = std::make_unique<VistaLiveReload>(VdfnNodeFactory::GetSingleton());
    if (!m_pLiveReload->Open(rstrError))
        return false;
    m_pLiveReload->SetCheck(
        [this](const std::vector<const VdfnGraphDescription*>& vecGraphs, std::string& rstrError) {
            return CheckReload(vecGraphs, rstrError);
        });
    m_pLiveReload->WatchGraphFiles(m_oConfig.vecGraphFiles);
    return true;
}

void VistaSystem::StartWatching() {
    // Before the graphs are built, which reads their scripts.
    std::vector<VdfnGraphDescription> vecDescriptions;
    for (const GraphFile& rFile : m_vecGraphFiles)
        vecDescriptions.push_back(rFile.oDescription);
    m_pLiveReload->Watch(std::move(vecDescriptions));
}

void VistaSystem::ReloadChangedGraphs() {
    if (!m_pLiveReload->ReloadChanged(m_vecGraphs, std::cerr))
        return;
    // The camera a start with the graphs as they now run would choose; the check before the
    // reload made sure that the configuration can give it.
    const std::optional<VistaSystemConfig::eCamera> oCamera = m_oConfig.oCamera;
    std::string strError;
    if (SettleCamera(GetRunningDescriptions(), m_oConfig, strError) && m_oConfig.oCamera != oCamera)
        m_pGraphicsManager->GetViewer()->SetCamera(m_oConfig);
    if (m_pInspector == nullptr)
        return;
    // Also after a failed reload, so that the page shows its result.
    m_pInspector->SetGraphs(GetGraphPointers(), m_pLiveReload->GetLastReport()->GetText());
}

std::vector<VdfnGraph*> VistaSystem::GetGraphPointers() const {
    std::vector<VdfnGraph*> vecGraphs;
    for (const std::unique_ptr<VdfnGraph>& pGraph : m_vecGraphs)
        vecGraphs.push_back(pGraph.get());
    return vecGraphs;
}

const VistaLiveReload::Report* VistaSystem::GetLastReload() const {
    return m_pLiveReload == nullptr ? nullptr : m_pLiveReload->GetLastReport();
}

void VistaSystem::Fail(const std::string& strMessage) {
    if (!strMessage.empty())
        std::cerr << strMessage << std::endl;
    AbortClusterAfterError();
    Shutdown();
    std::exit(-1);
}

void VistaSystem::FailCluster(const VistaClusterFault& rFault) {
    // Empty on a rank that ends because the master said so, or has ended the run already.
    const std::string strMessage = rFault.what();
    if (!strMessage.empty())
        std::cerr << strMessage << std::endl;
    if (rFault.GetIsAgreed() || m_pCluster == nullptr) {
        Shutdown();
        std::exit(-1);
    }
    // What this rank wrote is kept; MPI is not finalised, since a rank is missing.
    ReleaseRun();
    m_pCluster->Abort(strMessage.empty());
}

void VistaSystem::AbortClusterAfterError() {
    if (m_pCluster == nullptr || m_pCluster->GetSize() < 2)
        return;
    ReleaseRun();
    m_pCluster->Abort(false);
}

void VistaSystem::ReleaseRun() {
    // The inspector reads the graphs until it stops.
    m_pInspector.reset();
    m_vecGraphs.clear();
    m_pLiveReload.reset();
    m_vecGraphFiles.clear();
    m_pTrace.reset();
    m_pTraceFile.reset();
    m_pTraceStream = nullptr;
    m_pDotFile.reset();
    m_pDotStream = nullptr;
    m_pStatistics.reset();
    m_pStatsJsonFile.reset();
    m_pStatsJsonStream = nullptr;
    m_pScreenshotFile.reset();
    m_pGraphicsManager->CloseViewer();
    m_bInitialised = false;
}

void VistaSystem::Shutdown() {
    if (m_pGraphicsManager == nullptr)
        return;
    ReleaseRun();
    m_pObjectRegistry.reset();
    m_pGraphicsManager.reset();
    m_pSignalWatch.reset();
    m_pCluster.reset();
    m_pPrefixedStderr.reset();
}

void VistaSystem::SetEvaluationLock(IVistaEvaluationLock* pLock) {
    m_pEvaluationLock.reset(pLock);
}

void VistaSystem::SetStandardOutputFlush(std::function<bool(int&)> fnFlush) {
    m_fnFlushStandardOutput = std::move(fnFlush);
}

VistaGraphicsManager* VistaSystem::GetGraphicsManager() const {
    return m_pGraphicsManager.get();
}

VdfnObjectRegistry* VistaSystem::GetDfnObjectRegistry() const {
    return m_pObjectRegistry.get();
}
