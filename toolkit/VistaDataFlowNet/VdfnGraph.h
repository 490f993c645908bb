#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

class IVdfnNode;

// A built graph: it owns its nodes and evaluates them in topological order (file order among
// independent nodes), once per call of EvaluateGraph(). A run allocates nothing and looks nothing
// up by name.
class VdfnGraph {
public:
    // Made by VdfnGraphBuilder, which hands the nodes over (the constructor is the builder's).
    VdfnGraph(const VdfnGraph&) = delete;
    VdfnGraph& operator=(const VdfnGraph&) = delete;
    ~VdfnGraph();

    // The name of the file the graph came from.
    const std::string& GetName() const { return m_strName; }

    // One evaluation run at dTime (seconds). Nodes are prepared before the first run and
    // whenever their in-port bindings changed; nodes that are not valid are never evaluated and
    // are reported on standard error once each, naming the graph, node, type and unbound in-ports.
    bool EvaluateGraph(double dTime);

    // Graphviz dot: each node labelled with name and type, each edge with "fromport -> toport".
    void WriteDot(std::ostream& os) const;

    std::size_t GetNumNodes() const;
    // In evaluation order.
    IVdfnNode* GetNode(std::size_t nIndex) const;
    IVdfnNode* GetNodeByName(const std::string& strName) const;
    const std::string& GetNodeType(std::size_t nIndex) const;

private:
    std::string m_strName;
};
