#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

class VdfnGraph;

// The figures of a run for --stats and --stats-json: how many frames took how long (wall clock,
// each from the start of its graph runs to the end of its drawing), and per node what the graphs'
// timed runs gathered. The graphs are not owned.
class VistaRunStatistics {
public:
    void AddFrame(double dSeconds);
    void SetRunSeconds(double dSeconds) { m_dRunSeconds = dSeconds; }

    std::uint64_t GetNumFrames() const { return m_nFrames; }

    // The summary: frames, seconds, mean and slowest frame, then a table of the nMaxNodes nodes
    // with the most time, most first.
    void WriteSummary(std::ostream& os, const std::vector<std::unique_ptr<VdfnGraph>>& vecGraphs,
                      std::size_t nMaxNodes = 20) const;
    // The same figures with every node, as one JSON object; bytes of names that are not UTF-8
    // are written as U+FFFD.
    void WriteJson(std::ostream& os,
                   const std::vector<std::unique_ptr<VdfnGraph>>& vecGraphs) const;

private:
    struct NodeRow {
        const VdfnGraph* pGraph;
        std::size_t nIndex;
        std::uint64_t nEvaluations;
        std::uint64_t nNanoseconds;
        std::uint64_t nLongestNanoseconds;
        std::uint64_t nWaitNanoseconds;
    };
    static std::vector<NodeRow>
    SortedRows(const std::vector<std::unique_ptr<VdfnGraph>>& vecGraphs);

    std::uint64_t m_nFrames = 0;
    double m_dFrameSeconds = 0.0;
    double m_dSlowestFrame = 0.0;
    double m_dRunSeconds = 0.0;
};
