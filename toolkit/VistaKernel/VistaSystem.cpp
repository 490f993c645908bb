#include <VistaKernel/VistaSystem.h>

#include <VistaKernel/VistaCommandLine.h>
#include <VistaKernel/VistaConfigFile.h>
#include <VistaKernel/VistaFrameClock.h>
#include <VistaKernel/VistaGraphicsManager.h>
#include <VistaKernel/VistaPropertyTrace.h>
#include <VistaKernel/VistaSignalWatch.h>
#include <VistaKernel/VistaSystemCluster.h>
#include <VistaKernel/VistaVersion.h>
#include <VistaKernel/VistaViewer.h>

#include <VistaBase/VistaExceptionBase.h>
#include <VistaBase/VistaRandomNumberGenerator.h>
#include <VistaCluster/VistaClusterComm.h>
#include <VistaDataFlowNet/VdfnGraph.h>
#include <VistaDataFlowNet/VdfnGraphBuilder.h>
#include <VistaDataFlowNet/VdfnGraphLoader.h>
#include <VistaDataFlowNet/VdfnNodeFactory.h>
#include <VistaDataFlowNet/VdfnObjectRegistry.h>
#include <VistaDataFlowNet/VdfnStandardNodes.h>

#include <osg/Version>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace {
std::unique_ptr<std::ofstream> OpenForWriting(const std::string& strFile, const char* pWhat,
                                              std::string& rstrError) {
    auto pFile = std::make_unique<std::ofstream>(strFile, std::ios::binary | std::ios::trunc);
    if (!*pFile) {
        rstrError =
            std::string("cannot write ") + pWhat + " \"" + strFile + "\": " + std::strerror(errno);
        return nullptr;
    }
    return pFile;
}
} // namespace

VistaSystem::VistaSystem()
    : m_pGraphicsManager(std::make_unique<VistaGraphicsManager>()),
      m_pObjectRegistry(std::make_unique<VdfnObjectRegistry>()) {}

VistaSystem::~VistaSystem() {
    Shutdown();
}

void VistaSystem::IntroMsg(std::ostream* pStream) const {
    if (pStream == nullptr) {
        if (isatty(STDOUT_FILENO) == 0)
            return;
        pStream = &std::cout;
    }
    *pStream << "dfnsphere " DFNSPHERE_VERSION ": data-flow graphs drive the scene (VistaKernel on "
                "OpenSceneGraph "
             << osgGetVersion() << ")" << std::endl;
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
    }
    return bReady;
}

bool VistaSystem::InitFromArgs(int argc, char** argv, std::string& rstrError) {
    if (m_bInitialised) {
        rstrError = "VistaSystem::Init(): the kernel is initialised already";
        return false;
    }
    VistaCommandLine oCommandLine;
    if (!oCommandLine.Parse(argc, argv)) {
        rstrError = oCommandLine.GetError();
        return false;
    }
    if (oCommandLine.GetAction() == VistaCommandLine::ACTION_HELP) {
        std::cout << VistaCommandLine::GetUsage() << std::flush;
        std::exit(0);
    }
    if (oCommandLine.GetAction() == VistaCommandLine::ACTION_VERSION) {
        std::cout << "dfnsphere " DFNSPHERE_VERSION << std::endl;
        std::exit(0);
    }

    VistaSystemConfig oConfig;
    if (!oCommandLine.GetConfigFile().empty() &&
        !VistaConfigFile::Read(oCommandLine.GetConfigFile(), oConfig, rstrError))
        return false;
    oCommandLine.ApplyTo(oConfig);
    m_oConfig = oConfig;
    if (m_oConfig.bCluster && !StartCluster(argc, argv, rstrError))
        return false;

    // Every graph file is read before anything starts; with --check a file that cannot be read
    // is one of the problems to report, in file order, together with those of building.
    for (const std::string& strFile : m_oConfig.vecGraphFiles) {
        GraphFile oFile;
        try {
            oFile.oDescription = VdfnGraphLoader::ParseFile(strFile);
        } catch (const VistaExceptionBase& e) {
            if (!m_oConfig.bCheck) {
                rstrError = e.what();
                return false;
            }
            oFile.strError = e.what();
        }
        m_vecGraphFiles.push_back(std::move(oFile));
    }

    if (!OpenOutputs(rstrError))
        return false;
    if (!m_oConfig.bCheck && !m_pGraphicsManager->OpenViewer(m_oConfig, rstrError))
        return false;
    if (m_pCluster != nullptr)
        m_pCluster->AttachViewer(m_pGraphicsManager->GetViewer(), m_oConfig);

    if (m_oConfig.oSeed)
        VistaRandomNumberGenerator::GetSingleton()->SetSeed(*m_oConfig.oSeed);
    VdfnRegisterStandardNodes(VdfnNodeFactory::GetSingleton(), m_pObjectRegistry.get());
    m_pSignalWatch = std::make_unique<VistaSignalWatch>();
    m_bInitialised = true;
    return true;
}

bool VistaSystem::StartCluster(int argc, char** argv, std::string& rstrError) {
    if (m_oConfig.bCheck) {
        rstrError = "option --cluster cannot be combined with --check: check the graphs on one "
                    "machine";
        return false;
    }
    m_pCluster = std::make_unique<VistaSystemCluster>(&argc, &argv, m_oConfig);
    return m_pCluster->Configure(m_oConfig, rstrError);
}

bool VistaSystem::OpenOutputs(std::string& rstrError) {
    if (!m_oConfig.strDotFile.empty()) {
        m_pDotFile = OpenForWriting(m_oConfig.strDotFile, "dot file", rstrError);
        if (m_pDotFile == nullptr)
            return false;
    }
    // A check runs no frame, so it has neither trace nor screenshot.
    if (m_oConfig.bCheck)
        return true;
    if (m_oConfig.strTraceFile == "-") {
        m_pTraceStream = &std::cout;
    } else if (!m_oConfig.strTraceFile.empty()) {
        m_pTraceFile = OpenForWriting(m_oConfig.strTraceFile, "trace file", rstrError);
        if (m_pTraceFile == nullptr)
            return false;
        m_pTraceStream = m_pTraceFile.get();
    }
    if (m_pTraceStream != nullptr)
        m_pTrace = std::make_unique<VistaPropertyTrace>(m_pObjectRegistry.get(), m_pTraceStream);
    if (!m_oConfig.strScreenshotFile.empty()) {
        // The image is written only at the end; its folder is checked now, so that a long run
        // does not end in a lost screenshot.
        std::filesystem::path oFolder =
            std::filesystem::path(m_oConfig.strScreenshotFile).parent_path();
        if (oFolder.empty())
            oFolder = ".";
        if (access(oFolder.c_str(), W_OK) != 0) {
            rstrError = "cannot write screenshot \"" + m_oConfig.strScreenshotFile +
                        "\": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

bool VistaSystem::Run() {
    if (!m_bInitialised)
        return false;
    try {
        return m_oConfig.bCheck ? RunCheck() : RunLoop();
    } catch (const VistaClusterFault& e) {
        FailCluster(e);
    } catch (const std::exception& e) {
        Fail(e.what());
    }
}

bool VistaSystem::RunCheck() {
    VdfnGraphBuilder oBuilder(VdfnNodeFactory::GetSingleton());
    bool bAllBuilt = true;
    for (const GraphFile& oFile : m_vecGraphFiles) {
        if (!oFile.strError.empty()) {
            std::cerr << oFile.strError << '\n';
            bAllBuilt = false;
            continue;
        }
        std::vector<std::string> vecErrors;
        std::unique_ptr<VdfnGraph> pGraph = oBuilder.Build(oFile.oDescription, vecErrors);
        for (const std::string& strError : vecErrors)
            std::cerr << strError << '\n';
        if (pGraph == nullptr) {
            bAllBuilt = false;
        } else {
            // Not an error, but a node that would never run is worth knowing about.
            pGraph->PrepareNodes();
            m_vecGraphs.push_back(std::move(pGraph));
        }
    }
    std::cerr << std::flush;
    if (!bAllBuilt) {
        Shutdown();
        std::exit(-1);
    }
    WriteDot();
    return true;
}

bool VistaSystem::RunLoop() {
    std::vector<const VdfnGraphDescription*> vecDescriptions;
    for (const GraphFile& oFile : m_vecGraphFiles)
        vecDescriptions.push_back(&oFile.oDescription);
    if (m_pCluster != nullptr)
        m_pCluster->CheckGraphs(vecDescriptions);
    VdfnGraphBuilder oBuilder(VdfnNodeFactory::GetSingleton());
    for (const GraphFile& oFile : m_vecGraphFiles) {
        try {
            m_vecGraphs.push_back(oBuilder.Build(oFile.oDescription));
        } catch (const VistaExceptionBase& e) {
            Fail(e.what());
        }
    }
    if (m_pCluster != nullptr) {
        std::vector<VdfnGraph*> vecGraphs;
        for (const std::unique_ptr<VdfnGraph>& pGraph : m_vecGraphs)
            vecGraphs.push_back(pGraph.get());
        m_pCluster->SetGraphs(vecGraphs, vecDescriptions);
    }
    WriteDot();

    VistaViewer* pViewer = m_pGraphicsManager->GetViewer();
    VistaFrameClock oClock(m_oConfig.dFixedStep);
    const bool bScreenshot = !m_oConfig.strScreenshotFile.empty();
    // A signal ends the loop after the frame it arrived in, so even one that came while the
    // graphs were built leaves a drawn frame (and its screenshot) behind.
    // On a cluster the master decides when the run ends and what time a frame has.
    for (std::uint64_t nFrame = 0;; ++nFrame) {
        const bool bEnd = (nFrame > 0 && m_pSignalWatch->GetSignal() != 0) ||
                          (m_oConfig.nFrames != 0 && nFrame == m_oConfig.nFrames) ||
                          pViewer->GetIsDone();
        if (bEnd && m_pCluster == nullptr)
            break;
        double dTime = 0.0;
        if (!bEnd && (m_pCluster == nullptr || m_pCluster->GetIsMaster()))
            dTime = oClock.GetFrameTime(nFrame);
        if (m_pCluster != nullptr && !m_pCluster->BeginFrame(nFrame, bEnd, dTime))
            break;
        for (const std::unique_ptr<VdfnGraph>& pGraph : m_vecGraphs)
            pGraph->EvaluateGraph(dTime);
        if (m_pCluster != nullptr)
            m_pCluster->EndEvaluation();
        if (m_pTrace != nullptr) {
            m_pTrace->WriteFrame(nFrame, dTime);
            if (!*m_pTraceStream)
                Fail("cannot write trace file \"" + m_oConfig.strTraceFile + "\"");
        }
        // Without a frame limit any frame may be the last.
        pViewer->Frame(dTime,
                       bScreenshot && (m_oConfig.nFrames == 0 || nFrame + 1 == m_oConfig.nFrames));
        if (m_pCluster != nullptr)
            m_pCluster->EndFrame();
    }

    std::string strError;
    if (bScreenshot && !pViewer->WriteScreenshot(m_oConfig.strScreenshotFile, strError))
        Fail(strError);
    return true;
}

void VistaSystem::WriteDot() {
    if (m_pDotFile == nullptr)
        return;
    for (const std::unique_ptr<VdfnGraph>& pGraph : m_vecGraphs)
        pGraph->WriteDot(*m_pDotFile);
    m_pDotFile->flush();
    if (!*m_pDotFile)
        Fail("cannot write dot file \"" + m_oConfig.strDotFile + "\"");
}

void VistaSystem::Fail(const std::string& strMessage) {
    // Empty on a cluster rank that ends because the master said so; the master gave the reason.
    if (!strMessage.empty())
        std::cerr << strMessage << std::endl;
    Shutdown();
    std::exit(-1);
}

void VistaSystem::FailCluster(const VistaClusterFault& rFault) {
    if (rFault.GetIsAgreed() || m_pCluster == nullptr)
        Fail(rFault.what());
    // Empty when the master has ended the run already.
    const std::string strMessage = rFault.what();
    if (!strMessage.empty())
        std::cerr << strMessage << std::endl;
    // What this rank wrote is kept; MPI is not finalised, since a rank is missing.
    ReleaseRun();
    m_pCluster->Abort(strMessage.empty());
}

void VistaSystem::ReleaseRun() {
    m_vecGraphs.clear();
    m_vecGraphFiles.clear();
    m_pTrace.reset();
    m_pTraceFile.reset();
    m_pTraceStream = nullptr;
    m_pDotFile.reset();
    m_pSignalWatch.reset();
    m_pGraphicsManager->CloseViewer();
    m_bInitialised = false;
}

void VistaSystem::Shutdown() {
    if (m_pGraphicsManager == nullptr)
        return;
    ReleaseRun();
    m_pObjectRegistry.reset();
    m_pGraphicsManager.reset();
    m_pCluster.reset();
}

VistaGraphicsManager* VistaSystem::GetGraphicsManager() const {
    return m_pGraphicsManager.get();
}

VdfnObjectRegistry* VistaSystem::GetDfnObjectRegistry() const {
    return m_pObjectRegistry.get();
}
