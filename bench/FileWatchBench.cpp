// What --watch costs a frame when nothing changed: one poll of the inotify queue, for a graph
// file and a script in one folder.
#include "BenchMain.h"

#include <VistaKernel/VistaFileWatch.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {
void BM_IdleFileWatchPoll(benchmark::State& rState) {
    char acFolder[] = "/tmp/dfnsphere-bench-XXXXXX";
    if (mkdtemp(acFolder) == nullptr) {
        rState.SkipWithError("cannot make a temporary folder");
        return;
    }
    const std::string strFolder = acFolder;
    std::ofstream(strFolder + "/graph.xml") << "<graph/>\n";
    std::ofstream(strFolder + "/node.py") << "\n";
    VistaFileWatch oWatch(std::chrono::milliseconds(100));
    std::string strError;
    if (!oWatch.Open(strError)) {
        rState.SkipWithError(strError.c_str());
        return;
    }
    oWatch.SetFiles(0, {strFolder + "/graph.xml", strFolder + "/node.py"});
    for (auto _ : rState)
        benchmark::DoNotOptimize(oWatch.Poll(VistaFileWatch::Clock::now()));
    std::filesystem::remove_all(strFolder);
}
BENCHMARK(BM_IdleFileWatchPoll);
} // namespace

int main(int argc, char** argv) {
    return RunBenchmarks(argc, argv);
}
