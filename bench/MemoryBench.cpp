// Peak resident memory of reading and building the 100,000-node graph of GraphBuildBench, per
// node: the process's peak over what was resident before, with the recorded peak reset first
// (the graph text is made before). A program of its own that builds once.

#include "BenchGraphXml.h"
#include "BenchMain.h"

#include <ColorChangerDfnNode.h>
#include <RandomNumberDfnNodeCreate.h>

#include <VistaDataFlowNet/VdfnGraph.h>
#include <VistaDataFlowNet/VdfnGraphBuilder.h>
#include <VistaDataFlowNet/VdfnGraphLoader.h>
#include <VistaDataFlowNet/VdfnNodeFactory.h>

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>

namespace {
// A field of /proc/self/status in bytes ("VmHWM", the peak, or "VmRSS", the current size); -1
// when it cannot be read.
double ReadStatusBytes(const std::string& strField) {
    std::ifstream oStatus("/proc/self/status");
    std::string strKey;
    while (oStatus >> strKey) {
        double dKiB = 0.0;
        if (strKey == strField + ":" && oStatus >> dKiB)
            return dKiB * 1024.0;
        oStatus.ignore(4096, '\n');
    }
    return -1.0;
}

// Lowers the recorded peak to the current size (Linux 4.0 on); true when that worked.
bool ResetPeak() {
    std::ofstream oClearRefs("/proc/self/clear_refs");
    oClearRefs << "5" << std::flush;
    return static_cast<bool>(oClearRefs);
}

void BM_GraphMemory(benchmark::State& rState) {
    const std::size_t nNodes = static_cast<std::size_t>(rState.range(0));
    const std::string strXml = MakeRandomColorGraphXml(nNodes);
    const VdfnGraphBuilder oBuilder(VdfnNodeFactory::GetSingleton());
    double dPeakAfter = 0.0, dResidentBefore = 0.0, dResidentAfter = 0.0;
    std::size_t nBuilt = 0;
    bool bPeakReset = false;
    for (auto _ : rState) {
        bPeakReset = ResetPeak();
        dResidentBefore = ReadStatusBytes("VmRSS");
        std::unique_ptr<VdfnGraph> pGraph =
            oBuilder.Build(VdfnGraphLoader::ParseString(strXml, "memory.xml"));
        dPeakAfter = ReadStatusBytes("VmHWM");
        dResidentAfter = ReadStatusBytes("VmRSS");
        nBuilt = pGraph->GetNumNodes();
    }
    if (nBuilt != nNodes || !bPeakReset || dPeakAfter < 0.0 || dResidentBefore < 0.0)
        rState.SkipWithError("no graph, or /proc/self cannot tell the peak");
    const double dNodes = static_cast<double>(nNodes);
    rState.counters["nodes"] = dNodes;
    // The peak covers the parsed document too, which is gone once the graph is built.
    rState.counters["peak_bytes_per_node"] = (dPeakAfter - dResidentBefore) / dNodes;
    rState.counters["resident_bytes_per_node"] = (dResidentAfter - dResidentBefore) / dNodes;
    rState.counters["peak_bytes"] = dPeakAfter;
}
} // namespace

BENCHMARK(BM_GraphMemory)
    ->Arg(100000)
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // The factory owns the creators and frees them at exit.
    VdfnNodeFactory* pFactory = VdfnNodeFactory::GetSingleton();
    pFactory->SetNodeCreator("RandomNumber", new RandomNumberDfnNodeCreate);
    pFactory->SetNodeCreator("ColorChanger", new TVdfnDefaultNodeCreate<ColorChangerDfnNode>);
    return RunBenchmarks(argc, argv);
}
