// One evaluation run of a graph of 1,000 "Python" nodes and 1,000 "ColorChanger" nodes, to be
// set against the 11.1 ms of a frame at 90 Hz. The Python nodes form a chain (each passes its
// predecessor's value on, through one read and one write), and each feeds one changer.

// Python.h comes first: it sets feature macros the standard headers must see.
#include <Python.h>

#include "BenchGraphXml.h"
#include "BenchMain.h"

#include <ColorChangerDfnNode.h>
#include <PyDfnNodeCreate.h>

#include <VistaDataFlowNet/VdfnGraph.h>
#include <VistaDataFlowNet/VdfnGraphBuilder.h>
#include <VistaDataFlowNet/VdfnGraphLoader.h>
#include <VistaDataFlowNet/VdfnNode.h>
#include <VistaDataFlowNet/VdfnNodeFactory.h>
#include <VistaDataFlowNet/VdfnPort.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {
constexpr double SdFrame = 1.0 / 90.0;

void BM_MixedGraphRun(benchmark::State& rState) {
    const std::size_t nPython = static_cast<std::size_t>(rState.range(0));
    const std::string strScripts = DFNSPHERE_BENCH_SCRIPTS;
    const VdfnGraphBuilder oBuilder(VdfnNodeFactory::GetSingleton());
    const std::unique_ptr<VdfnGraph> pGraph = oBuilder.Build(VdfnGraphLoader::ParseString(
        MakePythonChainGraphXml(nPython, strScripts + "/chain_source.py",
                                strScripts + "/chain_relay.py"),
        "mixed.xml"));
    double dTime = 0.0;
    pGraph->EvaluateGraph(dTime);
    unsigned int nRuns = 1;
    for (auto _ : rState) {
        dTime += SdFrame;
        pGraph->EvaluateGraph(dTime);
        ++nRuns;
    }
    // Every changer sees a new value in every run, so each must have written its colour each time.
    for (std::size_t n = 0; n < pGraph->GetNumNodes(); ++n) {
        const IVdfnPort* pColor = pGraph->GetNode(n)->GetOutPort("color");
        if (pColor != nullptr && pColor->GetUpdateCounter() != nRuns) {
            rState.SkipWithError("a changer missed a run");
            break;
        }
    }
    rState.counters["python_nodes"] = static_cast<double>(nPython);
    rState.counters["nodes"] = static_cast<double>(pGraph->GetNumNodes());
    rState.counters["frame_seconds"] = SdFrame;
}
} // namespace

BENCHMARK(BM_MixedGraphRun)->Arg(1000)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    // As the application does: started first, on this thread, and never finalised.
    Py_Initialize();
    // The factory owns the creators and frees them at exit.
    VdfnNodeFactory* pFactory = VdfnNodeFactory::GetSingleton();
    pFactory->SetNodeCreator("Python", new PyDfnNodeCreate);
    pFactory->SetNodeCreator("ColorChanger", new TVdfnDefaultNodeCreate<ColorChangerDfnNode>);
    return RunBenchmarks(argc, argv);
}
