#pragma once

#include <cstddef>
#include <vector>

// The order algorithms of graph building, over nodes numbered 0 to n - 1 and edges between them:
// the evaluation order (a topological sort) and the search for a cycle. They know nothing of
// nodes, ports or files, so that the builder keeps only creating, connecting and its messages.
class VdfnGraphOrder {
public:
    // An edge from node nFrom to node nTo; nTag is the caller's, e.g. the edge's place in a file.
    struct Edge {
        std::size_t nTag;
        std::size_t nFrom;
        std::size_t nTo;
    };

    // The edges (by their index in the list) grouped by one of their ends, in list order within
    // each group (compressed rows): the edges of node n are vecEdges[vecStart[n]] up to
    // vecEdges[vecStart[n + 1]].
    struct Adjacency {
        std::vector<std::size_t> vecStart;
        std::vector<std::size_t> vecEdges;

        Adjacency(std::size_t nNodes, const std::vector<Edge>& rvecEdges, std::size_t Edge::*pnEnd);
    };

    // The nodes marked in vecPresent in an order in which every edge runs forward (Kahn's
    // algorithm); among the nodes that are ready the one with the lowest number goes first, so a
    // list already in order stays as it is. Nodes on or behind a cycle cannot be ordered: they
    // follow at the end in number order, and rbComplete is false then. Every edge must join two
    // present nodes.
    static std::vector<std::size_t> Sort(const std::vector<bool>& vecPresent,
                                         const std::vector<Edge>& rvecEdges, bool& rbComplete);

    // One cycle for each group of nodes that reach each other along the edges (strongly
    // connected component) and so loop on their own: a shortest one through the group's lowest
    // number, its nodes in edge direction beginning with that number. The cycles share no node
    // and come in the order of their lowest numbers; none when the edges close no cycle.
    static std::vector<std::vector<std::size_t>> FindCycles(std::size_t nNodes,
                                                            const std::vector<Edge>& rvecEdges);
};
