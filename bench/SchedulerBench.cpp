// Evaluation runs over graphs of "ColorChanger" nodes, whose inputs come from a few source nodes,
// against a plain loop that clamps the same values over arrays. With all inputs changed, only
// the run itself is timed: the benchmark writes the sources' out-ports (value, stamp, counter + 1)
// between runs and the loop's input arrays likewise, outside the measured time.

#include "BenchGraphXml.h"
#include "BenchMain.h"
#include "BenchSourceNode.h"
#include "BenchSourceNodeCreate.h"

#include <ColorChangerDfnNode.h>

#include <VistaBase/VistaVector3D.h>
#include <VistaDataFlowNet/VdfnGraph.h>
#include <VistaDataFlowNet/VdfnGraphBuilder.h>
#include <VistaDataFlowNet/VdfnGraphLoader.h>
#include <VistaDataFlowNet/VdfnNodeFactory.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {
constexpr double SdFrame = 1.0 / 90.0;

// As the node clamps: two ordered comparisons, NaN passes through.
float ClampToUnit(float f) {
    if (f < 0.0f)
        return 0.0f;
    if (f > 1.0f)
        return 1.0f;
    return f;
}

// Channel values from -0.5 to 1.5, so that all three ways of the clamp are taken, shifting with
// every run.
float InputValue(std::size_t nChannel, std::size_t nRun) {
    return static_cast<float>((nChannel * 7 + nRun) % 21) / 10.0f - 0.5f;
}

struct SchedulerGraph {
    std::unique_ptr<VdfnGraph> pGraph;
    // Red, green and blue of each changer, in evaluation order.
    std::vector<TVdfnPort<float>*> vecInputs;
    std::vector<const IVdfnPort*> vecColors;
};

SchedulerGraph BuildSchedulerGraph(std::size_t nColorChangers) {
    SchedulerGraph oResult;
    const VdfnGraphBuilder oBuilder(VdfnNodeFactory::GetSingleton());
    oResult.pGraph = oBuilder.Build(
        VdfnGraphLoader::ParseString(MakeBenchSourceGraphXml(nColorChangers), "scheduler.xml"));
    for (std::size_t n = 0; n < oResult.pGraph->GetNumNodes(); ++n) {
        IVdfnNode* pNode = oResult.pGraph->GetNode(n);
        if (const auto* pSource = dynamic_cast<const BenchSourceNode*>(pNode)) {
            oResult.vecInputs.insert(oResult.vecInputs.end(), pSource->GetChannels().begin(),
                                     pSource->GetChannels().end());
        } else {
            oResult.vecColors.push_back(pNode->GetOutPort("color"));
        }
    }
    return oResult;
}

// Every changer must have written its colour once per evaluated run, or the figure is void.
bool AllColorsWritten(const SchedulerGraph& rGraph, unsigned int nWrites) {
    for (const IVdfnPort* pColor : rGraph.vecColors)
        if (pColor->GetUpdateCounter() != nWrites)
            return false;
    return true;
}

void SetCounters(benchmark::State& rState, const SchedulerGraph& rGraph) {
    rState.counters["changers"] = static_cast<double>(rGraph.vecColors.size());
    rState.counters["nodes"] = static_cast<double>(rGraph.pGraph->GetNumNodes());
}

double SecondsSince(std::chrono::steady_clock::time_point oStart) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - oStart).count();
}

void BM_SchedulerChanged(benchmark::State& rState) {
    const SchedulerGraph oGraph = BuildSchedulerGraph(static_cast<std::size_t>(rState.range(0)));
    double dTime = 0.0;
    oGraph.pGraph->EvaluateGraph(dTime);
    std::size_t nRun = 0;
    for (auto _ : rState) {
        ++nRun;
        dTime += SdFrame;
        for (std::size_t n = 0; n < oGraph.vecInputs.size(); ++n)
            oGraph.vecInputs[n]->SetValue(InputValue(n, nRun), dTime);
        const auto oStart = std::chrono::steady_clock::now();
        oGraph.pGraph->EvaluateGraph(dTime);
        rState.SetIterationTime(SecondsSince(oStart));
    }
    if (!AllColorsWritten(oGraph, static_cast<unsigned int>(nRun + 1)))
        rState.SkipWithError("a changer was not evaluated in every run");
    SetCounters(rState, oGraph);
}

void BM_SchedulerUnchanged(benchmark::State& rState) {
    const SchedulerGraph oGraph = BuildSchedulerGraph(static_cast<std::size_t>(rState.range(0)));
    double dTime = 0.0;
    oGraph.pGraph->EvaluateGraph(dTime);
    for (auto _ : rState) {
        dTime += SdFrame;
        oGraph.pGraph->EvaluateGraph(dTime);
    }
    if (!AllColorsWritten(oGraph, 1))
        rState.SkipWithError("a changer was evaluated although nothing changed");
    SetCounters(rState, oGraph);
}

void BM_ClampLoop(benchmark::State& rState) {
    const std::size_t nColors = static_cast<std::size_t>(rState.range(0));
    std::vector<float> vecRed(nColors), vecGreen(nColors), vecBlue(nColors);
    std::vector<VistaVector3D> vecColors(nColors, VistaVector3D(0.5f, 0.5f, 0.5f, 1.0f));
    std::size_t nRun = 0;
    for (auto _ : rState) {
        ++nRun;
        for (std::size_t n = 0; n < nColors; ++n) {
            vecRed[n] = InputValue(3 * n, nRun);
            vecGreen[n] = InputValue(3 * n + 1, nRun);
            vecBlue[n] = InputValue(3 * n + 2, nRun);
        }
        const auto oStart = std::chrono::steady_clock::now();
        for (std::size_t n = 0; n < nColors; ++n) {
            vecColors[n][0] = ClampToUnit(vecRed[n]);
            vecColors[n][1] = ClampToUnit(vecGreen[n]);
            vecColors[n][2] = ClampToUnit(vecBlue[n]);
        }
        benchmark::DoNotOptimize(vecColors.data());
        benchmark::ClobberMemory();
        rState.SetIterationTime(SecondsSince(oStart));
    }
    rState.counters["changers"] = static_cast<double>(nColors);
}
} // namespace

BENCHMARK(BM_SchedulerChanged)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SchedulerUnchanged)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClampLoop)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    // The factory owns the creators and frees them at exit.
    VdfnNodeFactory* pFactory = VdfnNodeFactory::GetSingleton();
    pFactory->SetNodeCreator("BenchSource", new BenchSourceNodeCreate);
    pFactory->SetNodeCreator("ColorChanger", new TVdfnDefaultNodeCreate<ColorChangerDfnNode>);
    return RunBenchmarks(argc, argv);
}
