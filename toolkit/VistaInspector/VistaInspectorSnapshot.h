#pragma once

#include <VistaDataFlowNet/VdfnGraph.h>

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class IVdfnPort;
class IVdfnValueType;

// What the inspector shows of the graphs that does not change while they run: names, types,
// out-ports, dot text, which nodes are not valid and why. Made in the frame loop, then shared
// read-only with the server threads, which lay the pictures out when first asked.
struct VistaInspectorGraphs {
    struct Port {
        std::string strName;
        const IVdfnPort* pPort;
        // Null for a type the value type table lacks; its value is shown as null.
        const IVdfnValueType* pType;
    };
    struct Node {
        std::string strName;
        std::string strType;
        std::string strInvalidReason;
        std::vector<Port> vecPorts;
    };
    struct Graph {
        // Read by the frame loop only.
        VdfnGraph* pGraph;
        std::string strName;
        std::string strDot;
        std::vector<Node> vecNodes;
    };

    // Prepares the graphs' nodes (so that validity is known) and describes them.
    static std::shared_ptr<VistaInspectorGraphs> Describe(const std::vector<VdfnGraph*>& vecGraphs,
                                                          unsigned int nRevision);

    // {"revision":R,"reload":TEXT,"graphs":[{"name":..,"svg":..,"nodes":[{"name","type","valid","reason",
    // "ports":[..]}]}]}; the pictures are laid out on the first call. Empty when fnGiveUp, asked
    // while a layout is awaited, says to stop waiting.
    std::optional<std::string> ToJson(const std::function<bool()>& fnGiveUp) const;

    std::vector<Graph> vecGraphs;
    unsigned int nRevision = 0;
    // The result of the latest reload (--watch) as printed, or empty.
    std::string strReload;
    std::size_t nPorts = 0;
    std::size_t nNodes = 0;

private:
    mutable std::mutex m_oSvgMutex;
    // Invalid until the picture is first asked for.
    mutable std::vector<std::shared_future<std::string>> m_vecSvg;
};

// The state of every graph in one frame, copied in the frame loop and read by the server: out-port
// values and counters, node validity and statistics, frame times, the objects' properties.
struct VistaInspectorSnapshot {
    // The value is kept as the value type table's bytes, which are cheap to take in the frame
    // loop; the server turns them into JSON.
    struct Cell {
        unsigned int nCounter;
        std::uint32_t nFirstByte;
    };
    // The frames that ended in one 10 ms stretch of the wall clock.
    struct FrameTime {
        // When the stretch's last frame ended.
        double dWallSeconds;
        double dLongestSeconds;
        double dSumSeconds;
    };

    // Copies what the graphs hold now; the cells and statistics keep their room between calls.
    void Capture(const std::shared_ptr<const VistaInspectorGraphs>& pDescribed);

    std::shared_ptr<const VistaInspectorGraphs> pGraphs;
    std::uint64_t nFrame = 0;
    double dTime = 0.0;
    double dWallSeconds = 0.0;
    bool bPaused = false;
    // The last ten seconds, oldest first.
    std::vector<FrameTime> vecFrameTimes;
    // Per graph, per node.
    std::vector<std::vector<VdfnGraph::NodeStatistics>> vecStatistics;
    // Per node of all graphs in order.
    std::vector<unsigned char> vecValid;
    // Per out-port of all graphs in order.
    std::vector<Cell> vecCells;
    std::vector<unsigned char> vecBytes;
    std::string strObjects;
};
