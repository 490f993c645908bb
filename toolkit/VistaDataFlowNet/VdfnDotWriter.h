#pragma once

#include <iosfwd>
#include <vector>

class VdfnGraph;
struct VdfnGraphDescription;

// Writes built graphs as one Graphviz digraph, each graph in a cluster labelled with its file
// name, so that `dot -Tpng` draws them all in one picture. A node shows its name, type and the
// parameters of its graph file (when a description is given), and every in-port (left) and
// out-port (right) with its value type, connected or not; edges run from out-port to in-port.
// Every text is written as escaped UTF-8, so any name gives valid dot; a node without a name
// shows its type alone. A node that its graph
// released (VdfnGraph::ReleaseNode()) belongs to another graph: it is not drawn, nor its edges.
class VdfnDotWriter {
public:
    struct Graph {
        const VdfnGraph* pGraph;
        // Null: the parameters are not shown.
        const VdfnGraphDescription* pDescription;
    };

    static void Write(const std::vector<Graph>& vecGraphs, std::ostream& os);
};
