/*
 * Builds a graph on the first call for a key, runs it a few times, and returns that same object
 * afterwards.
 */
#include "BenchGraphCache.h"

#include <VistaDataFlowNet/VdfnGraph.h>
#include <VistaDataFlowNet/VdfnGraphBuilder.h>
#include <VistaDataFlowNet/VdfnGraphLoader.h>
#include <VistaDataFlowNet/VdfnNodeFactory.h>

#include <map>
#include <memory>

namespace {
constexpr int SnWarmUpRuns = 5;
} // namespace

VdfnGraph& GetCachedGraph(const std::string& strKey, const std::function<std::string()>& fMakeXml) {
    static std::map<std::string, std::unique_ptr<VdfnGraph>> SmapGraphs;
    // A new key gets a null entry here, so null means not built yet; when the build throws, the
    // entry stays null and the next call tries again.
    std::unique_ptr<VdfnGraph>& rpGraph = SmapGraphs[strKey];
    if (rpGraph == nullptr) {
        const VdfnGraphBuilder oBuilder(VdfnNodeFactory::GetSingleton());
        rpGraph = oBuilder.Build(VdfnGraphLoader::ParseString(fMakeXml(), strKey + ".xml"));
        for (int n = 0; n < SnWarmUpRuns; ++n)
            rpGraph->EvaluateGraph(static_cast<double>(n));
    }
    return *rpGraph;
}
