#include <VistaDataFlowNet/VdfnGraphOrder.h>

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

std::vector<std::size_t> VdfnGraphOrder::FindCycle(std::size_t nNodes,
                                                   const std::vector<Edge>& rvecEdges) {
    // Peels the nodes without predecessors off, again and again; every node left over then has a
    // predecessor that was left over too, so walking back from one of them must close a cycle.
    const Adjacency oOut(nNodes, rvecEdges, &Edge::nFrom);
    const Adjacency oIn(nNodes, rvecEdges, &Edge::nTo);
    std::vector<std::size_t> vecInDegree(nNodes, 0);
    for (const Edge& rEdge : rvecEdges)
        ++vecInDegree[rEdge.nTo];
    std::vector<std::size_t> vecReady;
    for (std::size_t n = 0; n < nNodes; ++n)
        if (vecInDegree[n] == 0)
            vecReady.push_back(n);
    while (!vecReady.empty()) {
        const std::size_t nNode = vecReady.back();
        vecReady.pop_back();
        for (std::size_t i = oOut.vecStart[nNode]; i < oOut.vecStart[nNode + 1]; ++i)
            if (--vecInDegree[rvecEdges[oOut.vecEdges[i]].nTo] == 0)
                vecReady.push_back(rvecEdges[oOut.vecEdges[i]].nTo);
    }
    std::size_t nStart = 0;
    while (nStart < nNodes && vecInDegree[nStart] == 0)
        ++nStart;
    if (nStart == nNodes)
        return {};

    constexpr std::size_t SnOffPath = static_cast<std::size_t>(-1);
    std::vector<std::size_t> vecPathPos(nNodes, SnOffPath);
    std::vector<std::size_t> vecPath;
    std::size_t nNode = nStart;
    while (vecPathPos[nNode] == SnOffPath) {
        vecPathPos[nNode] = vecPath.size();
        vecPath.push_back(nNode);
        std::size_t i = oIn.vecStart[nNode];
        while (vecInDegree[rvecEdges[oIn.vecEdges[i]].nFrom] == 0)
            ++i;
        nNode = rvecEdges[oIn.vecEdges[i]].nFrom;
    }
    // The path runs against the edges; the cycle is its tail from nNode on, reversed.
    std::vector<std::size_t> vecCycle(vecPath.rbegin(),
                                      vecPath.rend() - static_cast<long>(vecPathPos[nNode]));
    std::rotate(vecCycle.begin(), std::min_element(vecCycle.begin(), vecCycle.end()),
                vecCycle.end());
    return vecCycle;
}
