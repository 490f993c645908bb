// Fuzzes reading and building graph files: any input either builds a graph, which then runs, or
// ends in one VistaExceptionBase naming file and line. Everything else (a crash, another
// exception, a leak, a hang, a message without its place) is a fault.
#include "FuzzChecks.h"

#include "FuzzTestObject.h"

#include <VistaBase/VistaDiagnostic.h>
#include <VistaBase/VistaExceptionBase.h>
#include <VistaDataFlowNet/VdfnDotWriter.h>
#include <VistaDataFlowNet/VdfnGraph.h>
#include <VistaDataFlowNet/VdfnGraphBuilder.h>
#include <VistaDataFlowNet/VdfnGraphLoader.h>
#include <VistaDataFlowNet/VdfnInputState.h>
#include <VistaDataFlowNet/VdfnNodeFactory.h>
#include <VistaDataFlowNet/VdfnObjectRegistry.h>
#include <VistaDataFlowNet/VdfnStandardNodes.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {
const std::string SsFile("fuzz.xml");

VdfnNodeFactory* MakeFactory() {
    static VdfnObjectRegistry SoRegistry;
    SoRegistry.SetObject("TestObject", new FuzzTestObject, nullptr);
    VdfnNodeFactory* pFactory = VdfnNodeFactory::GetSingleton();
    VdfnRegisterStandardNodes(pFactory, &SoRegistry);
    // At rest, as without a window.
    static const VdfnInputState SoInput;
    VdfnRegisterInputNodes(pFactory, &SoInput);
    return pFactory;
}

[[noreturn]] void Fault(const std::string& strWhat, const std::string& strDetail) {
    FuzzFault("GraphLoaderFuzz", strWhat, strDetail);
}

// "fuzz.xml:LINE: " and some text after it.
void CheckMessage(const std::string& strMessage) {
    FuzzCheckFileAndLine("GraphLoaderFuzz", SsFile, strMessage);
}

// Both ways of building must agree: the first error thrown is among those collected.
void Build(const VdfnGraphDescription& oDescription, VdfnNodeFactory* pFactory) {
    const VdfnGraphBuilder oBuilder(pFactory);
    std::vector<VistaDiagnostic> vecProblems;
    std::unique_ptr<VdfnGraph> pCollected = oBuilder.Build(oDescription, vecProblems);
    std::vector<std::string> vecErrors;
    for (const VistaDiagnostic& oProblem : vecProblems)
        vecErrors.push_back(oProblem.Format());
    if ((pCollected == nullptr) == vecErrors.empty())
        Fault("collecting build", pCollected ? "a graph and errors" : "neither graph nor errors");
    for (const std::string& strError : vecErrors)
        CheckMessage(strError);
    pCollected.reset();

    std::unique_ptr<VdfnGraph> pGraph;
    try {
        pGraph = oBuilder.Build(oDescription);
    } catch (const VistaExceptionBase& oException) {
        if (std::find(vecErrors.begin(), vecErrors.end(), oException.GetExceptionText()) ==
            vecErrors.end())
            Fault("thrown error not collected", oException.GetExceptionText());
        return;
    }
    if (!vecErrors.empty())
        Fault("built although errors were collected", vecErrors.front());

    std::ostringstream ossDot;
    VdfnDotWriter::Write({{pGraph.get(), &oDescription}}, ossDot);
    // Invalid nodes are reported on standard error in the first run; that is expected here.
    std::streambuf* pErr = std::cerr.rdbuf(nullptr);
    for (int nRun = 0; nRun < 3; ++nRun)
        pGraph->EvaluateGraph(0.5 * nRun);
    std::cerr.rdbuf(pErr);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
    static VdfnNodeFactory* SpFactory = MakeFactory();
    const std::string strXml(reinterpret_cast<const char*>(pData), nSize);
    VdfnGraphDescription oDescription;
    try {
        oDescription = VdfnGraphLoader::ParseString(strXml, SsFile);
    } catch (const VistaExceptionBase& oException) {
        CheckMessage(oException.GetExceptionText());
        return 0;
    }
    Build(oDescription, SpFactory);
    return 0;
}
