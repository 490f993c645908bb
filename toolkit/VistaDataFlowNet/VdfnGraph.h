#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class IVdfnNode;
class IVdfnPort;

// What a node's activation, evaluation, or its preparation in a run, threw: what() is
// "GRAPH: node 'NAME' (TYPE): WHAT IT THREW".
class VdfnNodeError : public std::runtime_error {
public:
    VdfnNodeError(const std::string& strGraph, const std::string& strNode,
                  const std::string& strType, const std::string& strThrown);

    const std::string& GetGraph() const { return m_strGraph; }
    const std::string& GetNode() const { return m_strNode; }
    // "node 'NAME' (TYPE): WHAT IT THREW".
    const std::string& GetMessage() const { return m_strMessage; }

private:
    std::string m_strGraph;
    std::string m_strNode;
    std::string m_strMessage;
};

// A built graph: it owns its nodes and evaluates them in topological order (file order among
// independent nodes), once per call of EvaluateGraph(). Apart from preparing nodes (before the
// first run and after their bindings changed), a run allocates nothing and looks nothing up by
// name.
class VdfnGraph {
public:
    // A node handed over to the graph, with the type name it was made under and the line of the
    // graph file it stands on (0 for a node made outside a file).
    struct Node {
        std::unique_ptr<IVdfnNode> pNode;
        std::string strType;
        int nLine = 0;
    };
    // A connection, for the dot output; the nodes are given by their index in evaluation order.
    struct Edge {
        std::size_t nFromNode;
        std::string strFromPort;
        std::size_t nToNode;
        std::string strToPort;
    };

    // Made by VdfnGraphBuilder, which hands the nodes over already sorted for evaluation and with
    // their in-ports bound.
    VdfnGraph(std::string strName, std::vector<Node> vecNodes, std::vector<Edge> vecEdges);
    VdfnGraph(const VdfnGraph&) = delete;
    VdfnGraph& operator=(const VdfnGraph&) = delete;
    // Deactivates the nodes it activated, then frees them, consumers first.
    ~VdfnGraph();

    // The name of the file the graph came from.
    const std::string& GetName() const { return m_strName; }

    // One evaluation run at dTime (seconds): every node's update time stamp becomes dTime (the
    // nodes read it from the graph), and in order each valid node is evaluated when its
    // evaluation flag is set, when it was not evaluated since it was (re)prepared, or when the sum
    // of the update counters of its bound in-ports (what IVdfnNode::CalcUpdateNeededScore() gives)
    // changed since its last evaluation. The graph forms that sum itself from the ports it gathered
    // when preparing the node, which keeps a run over unchanged nodes from touching the nodes; a
    // node that declares a score of its own (IVdfnNode::GetHasOwnUpdateNeededScore()) is asked for
    // it in every run instead, and one whose evaluation flag is set is evaluated in every run.
    // Nodes are prepared before the first run and whenever their in-port bindings changed; nodes
    // that are not valid are never evaluated and are reported on standard error once each, naming
    // the graph, node, type and unbound in-ports. A node whose preparation threw is not prepared:
    // the next run (or PrepareNodes()) prepares it again. The first run activates every node, in
    // order; when a node's activation throws, the run ends with a VdfnNodeError naming the node,
    // and the next run activates the rest, that node first. False when a node's evaluation
    // reported failure.
    bool EvaluateGraph(double dTime);

    // What the probed runs gather per node, in evaluation order. Times are in nanoseconds of
    // the steady clock, around EvalNode(); only PROBE_TIME runs add to the times.
    struct NodeStatistics {
        std::uint64_t nEvaluations = 0;
        std::uint64_t nTimedEvaluations = 0;
        std::uint64_t nTimedNanoseconds = 0;
        std::uint64_t nLongestNanoseconds = 0;
        // The longest since ClearRecentLongest().
        std::uint64_t nRecentLongestNanoseconds = 0;
        // What the node reported through VdfnWaitTime, such as waiting for a lock.
        std::uint64_t nWaitNanoseconds = 0;
    };
    enum eProbe { PROBE_COUNT, PROBE_TIME };
    // The same run as EvaluateGraph(dTime), also counting each node's evaluations and, with
    // PROBE_TIME, timing them. A path of its own, so that unprobed runs pay nothing for it.
    bool EvaluateGraph(double dTime, eProbe eWhat);
    // Empty until the first probed run or SetNodeStatistics().
    std::vector<NodeStatistics> GetNodeStatistics() const;
    // Goes on from the figures given, such as a kept node's in the graph it was rebuilt from.
    void SetNodeStatistics(std::size_t nIndex, const NodeStatistics& rStatistics);
    void ClearRecentLongest();
    // The node's validity as its latest preparation found it; false before it was prepared. A
    // master-only node that the graph skips (SetSkipsMasterSim()) keeps its validity.
    bool GetIsNodeValid(std::size_t nIndex) const;
    // Why the node is not valid (the text of its report), or empty; empty for a released node.
    std::string GetInvalidReason(std::size_t nIndex) const;

    // Prepares now every node that is due for it, instead of at the next run, so that nodes
    // which are not valid are reported at once (--check shows them this way).
    void PrepareNodes();

    // In file order, as handed over (VdfnDotWriter draws them).
    const std::vector<Edge>& GetEdges() const { return m_vecEdges; }

    std::size_t GetNumNodes() const;
    std::size_t GetNumEdges() const { return m_vecEdges.size(); }
    // In evaluation order; null past the end and where the node was released.
    IVdfnNode* GetNode(std::size_t nIndex) const;
    // Null when no node has that name; a released node is not found.
    IVdfnNode* GetNodeByName(const std::string& strName) const;
    const std::string& GetNodeType(std::size_t nIndex) const;
    // The node's answer to GetIsMasterSim(), asked once when the graph was made.
    bool GetIsMasterSim(std::size_t nIndex) const;
    // On one machine, and on a cluster's master, every node is evaluated. A cluster's other
    // ranks skip the master-only nodes (their out-ports are written with the master's values
    // instead); call it before the first run.
    void SetSkipsMasterSim(bool bSkips);

    // Gives up the node at nIndex (in evaluation order) to a graph rebuilt with it: the node is
    // neither deactivated nor freed by this graph, which must not run or prepare nodes again. A
    // node that no other graph took over leaves this one with the time of its last run as update
    // time stamp. The node's place stays, empty: lookups do not find it, and the dot writer and
    // the rebuilder pass over it.
    IVdfnNode* ReleaseNode(std::size_t nIndex);

private:
    // What a run reads of each node, in evaluation order, kept flat and small so a run walks one
    // array and touches a node only to evaluate it (the nodes are in m_vecNodes, in that order).
    // The ports bound to the node's in-ports are kept in m_vecInPorts from nFirstInPort on,
    // gathered when the node is prepared, so telling whether an input changed reads the ports and
    // nothing else. The node sets its dirty flag nDirty when its stamp is set or its evaluation
    // flag or bindings change; the run then looks at the node again. When a valid node is evaluated
    // once it was: when its in-ports' counters changed, when its own score changed, or in every
    // run.
    enum eEvaluate : unsigned char { ON_CHANGED_INPUT, ALWAYS, ON_CHANGED_SCORE };
    struct RunState {
        unsigned int nFirstInPort;
        unsigned int nNumInPorts;
        unsigned int nLastScore;
        unsigned char nDirty;
        // Valid and not skipped as a master-only node; the validity alone is the record's.
        bool bRuns;
        bool bEvaluated;
        eEvaluate eWhen;
    };
    // Where a node's evaluation footprint lies in m_vecFootprints; a node has room there for as
    // many addresses as its largest footprint so far.
    struct FootprintRange {
        unsigned int nFirst;
        unsigned int nCount;
        unsigned int nRoom;
    };
    // What only preparing and reporting need.
    struct NodeRecord {
        std::string strType;
        int nLine;
        unsigned int nInPortRoom;
        unsigned int nPreparedRevision;
        bool bPrepared;
        // What the latest preparation found.
        bool bValid;
        bool bReported;
        bool bMasterSim;
        // The node's answer to GetHasOwnUpdateNeededScore() when it was last prepared.
        bool bOwnScore;
    };

    template <bool bCount, bool bTime> bool Run(double dTime);
    // Called while an exception is handled: throws it on as a VdfnNodeError naming the node, or
    // as it is when it is none of the exceptions a node reports with (such as the end of the
    // run that a script asked for).
    [[noreturn]] void ThrowNodeError(std::size_t nIndex) const;
    // Activates the nodes from the first one not activated yet on.
    void Activate(double dTime);
    void Refresh(std::size_t nIndex);
    void Prepare(std::size_t nIndex);
    void GatherInPorts(std::size_t nIndex);
    void GatherFootprint(std::size_t nIndex);
    // Has the processor load what the evaluation of the node at nIndex reads, if there is one.
    void PrefetchFootprint(std::size_t nIndex) const;
    void ReportInvalid(std::size_t nIndex) const;

    std::string m_strName;
    std::vector<RunState> m_vecRunStates;
    std::vector<IVdfnNode*> m_vecNodes;
    std::vector<NodeRecord> m_vecRecords;
    std::vector<const IVdfnPort*> m_vecInPorts;
    std::vector<Edge> m_vecEdges;
    std::vector<FootprintRange> m_vecFootprintRanges;
    std::vector<const void*> m_vecFootprints;
    // Apart from the times, so that a counting run adds 8 bytes per node to what it touches.
    std::vector<std::uint64_t> m_vecEvaluations;
    struct NodeTimes {
        std::uint64_t nTimedEvaluations;
        std::uint64_t nTimedNanoseconds;
        std::uint64_t nLongestNanoseconds;
        std::uint64_t nRecentLongestNanoseconds;
        std::uint64_t nWaitNanoseconds;
    };
    std::vector<NodeTimes> m_vecTimes;
    // The time of the latest run, which the nodes read as their update time stamp.
    double m_dRunTime = 0.0;
    // The nodes before this one in evaluation order were activated.
    std::size_t m_nActivated = 0;
    bool m_bSkipsMasterSim = false;
};
