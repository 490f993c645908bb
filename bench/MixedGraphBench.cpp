// One evaluation run of a graph of 1,000 (or 10,000) "Python" nodes and as many "ColorChanger"
// nodes, to be set against the 11.1 ms of a frame at 90 Hz. The Python nodes form a chain (each
// passes its predecessor's value on, through one read and one write), and each feeds one changer.
// The graph is built once and warmed up before the first measured run. A busy machine stretches
// some runs now and then, and the mean of a repetition with them: every run is timed on its own,
// and the counter "run_seconds_median" gives the median run of a repetition, whose median over
// the repetitions the report takes.

// Python.h comes first: it sets feature macros the standard headers must see.
#include <Python.h>

#include "BenchGraphCache.h"
#include "BenchGraphXml.h"
#include "BenchMain.h"

#include <ColorChangerDfnNode.h>
#include <PyDfnNodeCreate.h>
#include <PyInterpreterLock.h>

#include <VistaDataFlowNet/VdfnGraph.h>
#include <VistaDataFlowNet/VdfnNode.h>
#include <VistaDataFlowNet/VdfnNodeFactory.h>
#include <VistaDataFlowNet/VdfnPort.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {
constexpr double SdFrame = 1.0 / 90.0;

void BM_MixedGraphRun(benchmark::State& rState) {
    const std::size_t nPython = static_cast<std::size_t>(rState.range(0));
    const std::string strScripts = DFNSPHERE_BENCH_SCRIPTS;
    VdfnGraph& rGraph = GetCachedGraph("mixed/" + std::to_string(nPython), [&]() {
        return MakePythonChainGraphXml(nPython, strScripts + "/chain_source.py",
                                       strScripts + "/chain_relay.py");
    });
    std::vector<const IVdfnPort*> vecColors;
    std::vector<unsigned int> vecCountsBefore;
    for (std::size_t n = 0; n < rGraph.GetNumNodes(); ++n)
        if (const IVdfnPort* pColor = rGraph.GetNode(n)->GetOutPort("color")) {
            vecColors.push_back(pColor);
            vecCountsBefore.push_back(pColor->GetUpdateCounter());
        }
    // As the main loop runs graphs: the lock held as the kernel's evaluation lock.
    const PyInterpreterLock oLock;
    double dTime = 0.0;
    unsigned int nRuns = 0;
    std::vector<double> vecRunSeconds;
    vecRunSeconds.reserve(static_cast<std::size_t>(rState.max_iterations));
    for (auto _ : rState) {
        const auto tStart = std::chrono::steady_clock::now();
        rGraph.EvaluateGraph(dTime += SdFrame);
        const std::chrono::duration<double> tRun = std::chrono::steady_clock::now() - tStart;
        rState.SetIterationTime(tRun.count());
        vecRunSeconds.push_back(tRun.count());
        ++nRuns;
    }
    // Every changer sees a new value in every run, so each must have written its colour each time.
    for (std::size_t n = 0; n < vecColors.size(); ++n)
        if (vecColors[n]->GetUpdateCounter() - vecCountsBefore[n] != nRuns) {
            rState.SkipWithError("a changer missed a run");
            break;
        }
    rState.counters["python_nodes"] = static_cast<double>(nPython);
    rState.counters["nodes"] = static_cast<double>(rGraph.GetNumNodes());
    rState.counters["frame_seconds"] = SdFrame;
    const auto itMedian = vecRunSeconds.begin() + vecRunSeconds.size() / 2;
    std::nth_element(vecRunSeconds.begin(), itMedian, vecRunSeconds.end());
    rState.counters["run_seconds_median"] = vecRunSeconds.empty() ? 0.0 : *itMedian;
}
} // namespace

BENCHMARK(BM_MixedGraphRun)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    // As the application does: started first, on this thread, and never finalised.
    Py_Initialize();
    // The factory owns the creators and frees them at exit.
    VdfnNodeFactory* pFactory = VdfnNodeFactory::GetSingleton();
    pFactory->SetNodeCreator("Python", new PyDfnNodeCreate);
    pFactory->SetNodeCreator("ColorChanger", new TVdfnDefaultNodeCreate<ColorChangerDfnNode>);
    return RunBenchmarks(argc, argv);
}
