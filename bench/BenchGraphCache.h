#pragma once

#include <functional>
#include <string>

class VdfnGraph;

// A graph built from a generated file once per process and kept for every later call of the
// benchmarks that share its key: Google Benchmark calls a benchmark several times (to find the
// number of iterations, then once per repetition), and building the graph anew each time would
// cost far more than the runs measured, and leave each Python node's class behind in the
// interpreter. The graph has run a few times, as warm-up, when it is first handed out; which
// times its runs are at does not matter to the graphs of the benchmarks.
VdfnGraph& GetCachedGraph(const std::string& strKey, const std::function<std::string()>& fMakeXml);
