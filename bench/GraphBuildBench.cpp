// Building graphs from XML text, reading and building as the kernel does, at three sizes; the cost
// per node must stay flat. The same for one node with many in-ports, each fed by an edge of its
// own: the cost per in-port must stay flat too. Freeing the graph afterwards is not timed. Each
// size runs long enough for several builds of the largest graph, so that every size is measured in
// its steady state rather than the first, cold build of 100,000 nodes weighing as much as a
// thousand small ones.

#include "BenchGraphXml.h"
#include "BenchMain.h"

#include <ColorChangerDfnNode.h>
#include <RandomNumberDfnNodeCreate.h>

#include <VistaDataFlowNet/VdfnConstantNodeCreate.h>
#include <VistaDataFlowNet/VdfnGraph.h>
#include <VistaDataFlowNet/VdfnGraphBuilder.h>
#include <VistaDataFlowNet/VdfnGraphLoader.h>
#include <VistaDataFlowNet/VdfnNode.h>
#include <VistaDataFlowNet/VdfnNodeFactory.h>
#include <VistaDataFlowNet/VdfnPort.h>
#include <VistaDataFlowNet/VdfnPortTypeCompare.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

namespace {
// N float in-ports "in0", "in1", ..., as a script node that registers many would have.
template <int N> class WideNode : public IVdfnNode {
public:
    WideNode() {
        for (int n = 0; n < N; ++n)
            RegisterInPortPrototype("in" + std::to_string(n),
                                    new TVdfnPortTypeCompare<TVdfnPort<float>>);
    }
    bool DoEvalNode() override { return true; }
};

std::string MakeWideNodeGraphXml(int nInPorts) {
    std::string strXml =
        "<graph>\n<node name=\"wide\" type=\"BenchWide" + std::to_string(nInPorts) + "\"/>\n";
    for (int n = 0; n < nInPorts; ++n) {
        const std::string strIndex = std::to_string(n);
        strXml += "<node name=\"c" + strIndex + "\" type=\"Constant\"/>\n<edge fromnode=\"c" +
                  strIndex + "\" fromport=\"out\" tonode=\"wide\" toport=\"in" + strIndex +
                  "\"/>\n";
    }
    return strXml + "</graph>\n";
}

void BM_WideNodeBuild(benchmark::State& rState) {
    const int nInPorts = static_cast<int>(rState.range(0));
    const std::string strXml = MakeWideNodeGraphXml(nInPorts);
    const VdfnGraphBuilder oBuilder(VdfnNodeFactory::GetSingleton());
    std::size_t nBuilt = 0;
    for (auto _ : rState) {
        const auto oStart = std::chrono::steady_clock::now();
        std::unique_ptr<VdfnGraph> pGraph =
            oBuilder.Build(VdfnGraphLoader::ParseString(strXml, "wide.xml"));
        rState.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - oStart).count());
        nBuilt = pGraph->GetNumNodes();
    }
    if (nBuilt != static_cast<std::size_t>(nInPorts) + 1)
        rState.SkipWithError("the graph lacks nodes");
    rState.counters["inports"] = static_cast<double>(nInPorts);
}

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

BENCHMARK(BM_WideNodeBuild)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->MinTime(1.0)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // The factory owns the creators and frees them at exit.
    VdfnNodeFactory* pFactory = VdfnNodeFactory::GetSingleton();
    pFactory->SetNodeCreator("RandomNumber", new RandomNumberDfnNodeCreate);
    pFactory->SetNodeCreator("ColorChanger", new TVdfnDefaultNodeCreate<ColorChangerDfnNode>);
    pFactory->SetNodeCreator("Constant", new VdfnConstantNodeCreate);
    pFactory->SetNodeCreator("BenchWide1000", new TVdfnDefaultNodeCreate<WideNode<1000>>);
    pFactory->SetNodeCreator("BenchWide10000", new TVdfnDefaultNodeCreate<WideNode<10000>>);
    return RunBenchmarks(argc, argv);
}
