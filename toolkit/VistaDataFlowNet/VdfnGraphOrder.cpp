#include <VistaDataFlowNet/VdfnGraphOrder.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/strong_components.hpp>

#include <algorithm>
#include <functional>
#include <queue>

VdfnGraphOrder::Adjacency::Adjacency(std::size_t nNodes, const std::vector<Edge>& rvecEdges,
                                     std::size_t Edge::*pnEnd)
    : vecStart(nNodes + 1, 0), vecEdges(rvecEdges.size()) {
    for (const Edge& rEdge : rvecEdges)
        ++vecStart[rEdge.*pnEnd + 1];
    for (std::size_t n = 0; n < nNodes; ++n)
        vecStart[n + 1] += vecStart[n];
    std::vector<std::size_t> vecFill(vecStart.begin(), vecStart.end() - 1);
    for (std::size_t n = 0; n < rvecEdges.size(); ++n)
        vecEdges[vecFill[rvecEdges[n].*pnEnd]++] = n;
}

std::vector<std::size_t> VdfnGraphOrder::Sort(const std::vector<bool>& vecPresent,
                                              const std::vector<Edge>& rvecEdges,
                                              bool& rbComplete) {
    const std::size_t nNodes = vecPresent.size();
    const Adjacency oOut(nNodes, rvecEdges, &Edge::nFrom);
    std::vector<std::size_t> vecInDegree(nNodes, 0);
    for (const Edge& rEdge : rvecEdges)
        ++vecInDegree[rEdge.nTo];

    // The nodes ready from the start are taken in order from a list, the few that become ready
    // later from a small heap, so a list already in order costs no heap work.
    std::vector<std::size_t> vecInitial;
    std::size_t nPresent = 0;
    for (std::size_t n = 0; n < nNodes; ++n) {
        if (!vecPresent[n])
            continue;
        ++nPresent;
        if (vecInDegree[n] == 0)
            vecInitial.push_back(n);
    }
    std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<std::size_t>> oLater;
    std::vector<std::size_t> vecOrder;
    vecOrder.reserve(nPresent);
    std::size_t nNextInitial = 0;
    while (nNextInitial < vecInitial.size() || !oLater.empty()) {
        std::size_t nNode;
        if (oLater.empty() ||
            (nNextInitial < vecInitial.size() && vecInitial[nNextInitial] < oLater.top())) {
            nNode = vecInitial[nNextInitial++];
        } else {
            nNode = oLater.top();
            oLater.pop();
        }
        vecOrder.push_back(nNode);
        for (std::size_t i = oOut.vecStart[nNode]; i < oOut.vecStart[nNode + 1]; ++i)
            if (--vecInDegree[rvecEdges[oOut.vecEdges[i]].nTo] == 0)
                oLater.push(rvecEdges[oOut.vecEdges[i]].nTo);
    }
    rbComplete = vecOrder.size() == nPresent;
    if (!rbComplete)
        for (std::size_t n = 0; n < nNodes; ++n)
            if (vecPresent[n] && vecInDegree[n] > 0)
                vecOrder.push_back(n);
    return vecOrder;
}

std::vector<std::vector<std::size_t>>
VdfnGraphOrder::FindCycles(std::size_t nNodes, const std::vector<Edge>& rvecEdges) {
    // Boost's search for the components keeps its own stack, so long loops need no recursion.
    boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS> oGraph(nNodes);
    for (const Edge& rEdge : rvecEdges)
        boost::add_edge(rEdge.nFrom, rEdge.nTo, oGraph);
    std::vector<std::size_t> vecComponent(nNodes);
    const std::size_t nComponents = boost::strong_components(
        oGraph, boost::make_iterator_property_map(vecComponent.begin(),
                                                  boost::get(boost::vertex_index, oGraph)));
    // A component loops when an edge runs inside it: one of several nodes, or a node feeding
    // itself.
    std::vector<bool> vecLoops(nComponents, false);
    for (const Edge& rEdge : rvecEdges)
        if (vecComponent[rEdge.nFrom] == vecComponent[rEdge.nTo])
            vecLoops[vecComponent[rEdge.nFrom]] = true;

    // A cycle through the lowest node of each looping component, so that the cycles come in the
    // order of their lowest numbers: the search goes breadth first from that node along the
    // edges inside the component until one leads back to it, which gives a shortest such cycle.
    // The components share no node, so every node is reached once in all.
    const Adjacency oOut(nNodes, rvecEdges, &Edge::nFrom);
    constexpr std::size_t SnUnreached = static_cast<std::size_t>(-1);
    std::vector<std::size_t> vecReachedFrom(nNodes, SnUnreached);
    std::vector<std::vector<std::size_t>> vecCycles;
    for (std::size_t nStart = 0; nStart < nNodes; ++nStart) {
        const std::size_t nOwn = vecComponent[nStart];
        if (!vecLoops[nOwn])
            continue;
        vecLoops[nOwn] = false;
        vecReachedFrom[nStart] = nStart;
        std::vector<std::size_t> vecQueue{nStart};
        std::size_t nLast = SnUnreached;
        for (std::size_t q = 0; nLast == SnUnreached; ++q) {
            const std::size_t nNode = vecQueue[q];
            for (std::size_t i = oOut.vecStart[nNode]; i < oOut.vecStart[nNode + 1]; ++i) {
                const std::size_t nTo = rvecEdges[oOut.vecEdges[i]].nTo;
                if (nTo == nStart) {
                    nLast = nNode;
                    break;
                }
                if (vecComponent[nTo] == nOwn && vecReachedFrom[nTo] == SnUnreached) {
                    vecReachedFrom[nTo] = nNode;
                    vecQueue.push_back(nTo);
                }
            }
        }
        // Back from the node before nStart to nStart, then turned round.
        std::vector<std::size_t> vecCycle;
        for (std::size_t nNode = nLast; nNode != nStart; nNode = vecReachedFrom[nNode])
            vecCycle.push_back(nNode);
        vecCycle.push_back(nStart);
        std::reverse(vecCycle.begin(), vecCycle.end());
        vecCycles.push_back(std::move(vecCycle));
    }
    return vecCycles;
}
