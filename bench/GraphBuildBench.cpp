// Building graphs from XML text, reading and building as the kernel does, at three sizes; the cost
// per node must stay flat. Freeing the graph afterwards is not timed. Each size runs long enough
// for several builds of the largest graph, so that every size is measured in its steady state
// rather than the first, cold build of 100,000 nodes weighing as much as a thousand small ones.

#include "BenchGraphXml.h"
#include "BenchMain.h"

#include <ColorChangerDfnNode.h>
#include <RandomNumberDfnNodeCreate.h>

#include <VistaDataFlowNet/VdfnGraph.h>
#include <VistaDataFlowNet/VdfnGraphBuilder.h>
#include <VistaDataFlowNet/VdfnGraphLoader.h>
#include <VistaDataFlowNet/VdfnNodeFactory.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {
void BM_GraphBuild(benchmark::State& rState) {
    const std::size_t nNodes = static_cast<std::size_t>(rState.range(0));
    const std::string strXml = MakeRandomColorGraphXml(nNodes);
    const VdfnGraphBuilder oBuilder(VdfnNodeFactory::GetSingleton());
    std::size_t nBuilt = 0;
    for (auto _ : rState) {
        const auto oStart = std::chrono::steady_clock::now();
        std::unique_ptr<VdfnGraph> pGraph =
            oBuilder.Build(VdfnGraphLoader::ParseString(strXml, "build.xml"));
        rState.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - oStart).count());
        nBuilt = pGraph->GetNumNodes();
    }
    if (nBuilt != nNodes)
        rState.SkipWithError("the graph lacks nodes");
    rState.counters["nodes"] = static_cast<double>(nNodes);
    rState.counters["edges"] = static_cast<double>(nNodes / 2 * 3);
}
} // namespace

BENCHMARK(BM_GraphBuild)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // The factory owns the creators and frees them at exit.
    VdfnNodeFactory* pFactory = VdfnNodeFactory::GetSingleton();
    pFactory->SetNodeCreator("RandomNumber", new RandomNumberDfnNodeCreate);
    pFactory->SetNodeCreator("ColorChanger", new TVdfnDefaultNodeCreate<ColorChangerDfnNode>);
    return RunBenchmarks(argc, argv);
}
