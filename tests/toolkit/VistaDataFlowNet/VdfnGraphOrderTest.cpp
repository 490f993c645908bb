/*
 * Checks the ordering and cycle search of VdfnGraphOrder on hand-written graphs, random graphs and
 * very long ones. EdgesOf turns plain pairs of node numbers into tagged edges, which go to Sort,
 * FindCycles or Adjacency. The table cases fix the exact order and cycles expected, including how
 * ties are broken. The random test computes reachability on its own and compares only what follows
 * from it. The long chain and ring show that neither function's stack use may grow with the length
 * of a path.
 */
#include "common/TestCases.h"

#include <VistaDataFlowNet/VdfnGraphOrder.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {
using Order = std::vector<std::size_t>;
using Edges = std::vector<VdfnGraphOrder::Edge>;

// Edges from pairs (from, to), tagged with their place in the list.
Edges EdgesOf(const std::vector<std::pair<std::size_t, std::size_t>>& vecPairs) {
    Edges vecEdges;
    // The tag is the list's size before the push, so the first edge gets 0 and tag and position
    // agree.
    for (const auto& [nFrom, nTo] : vecPairs)
        vecEdges.push_back({vecEdges.size(), nFrom, nTo});
    return vecEdges;
}

struct OrderCase : NamedCase {
    // Nodes not present are marked false.
    std::vector<bool> vecPresent;
    std::vector<std::pair<std::size_t, std::size_t>> vecEdges;
    // With a cycle this still lists every present node: the cases expect the sortable nodes first,
    // then the rest by index. In the seven-node case 0 and 2 have no incoming edge and lead, and
    // 1, 3, 4, 5, 6 follow.
    Order vecSorted;
    bool bComplete;
    // Empty when the edges close no cycle.
    std::vector<Order> vecCycles;
};
} // namespace

class VdfnGraphOrderTest : public testing::TestWithParam<OrderCase> {};

TEST_P(VdfnGraphOrderTest, SortsAndFindsTheCycles) {
    const Edges vecEdges = EdgesOf(GetParam().vecEdges);
    // Starts as the opposite of the expected value, so a Sort that never writes the flag fails the
    // test.
    bool bComplete = !GetParam().bComplete;
    EXPECT_EQ(VdfnGraphOrder::Sort(GetParam().vecPresent, vecEdges, bComplete),
              GetParam().vecSorted);
    EXPECT_EQ(bComplete, GetParam().bComplete);
    EXPECT_EQ(VdfnGraphOrder::FindCycles(GetParam().vecPresent.size(), vecEdges),
              GetParam().vecCycles);
}

// Ties go to the lowest ready node, and readiness is looked at again after each step. With edges 3
// -> 0 and 2 -> 1, nodes 2 and 3 are ready at first. Taking 2 frees 1, which is lower than 3, so
// the order is 2, 1, 3, 0.
INSTANTIATE_TEST_SUITE_P(
    Graphs, VdfnGraphOrderTest,
    testing::Values(
        OrderCase{"Empty", {}, {}, {}, true, {}},
        OrderCase{"NoEdgesKeepTheListOrder", {true, true, true}, {}, {0, 1, 2}, true, {}},
        OrderCase{"AChainBackwards", {true, true, true}, {{2, 1}, {1, 0}}, {2, 1, 0}, true, {}},
        OrderCase{"TheLowestReadyNodeGoesFirst",
                  {true, true, true, true},
                  {{3, 0}, {2, 1}},
                  {2, 1, 3, 0},
                  true,
                  {}},
        OrderCase{"ADiamond",
                  {true, true, true, true},
                  {{0, 2}, {0, 1}, {1, 3}, {2, 3}},
                  {0, 1, 2, 3},
                  true,
                  {}},
        OrderCase{"MissingNodesAreLeftOut", {true, false, true}, {{2, 0}}, {2, 0}, true, {}},
        OrderCase{"ASelfLoop", {true, true}, {{1, 1}}, {0, 1}, false, {{1}}},
        OrderCase{"ACycleAndANodeBehindIt",
                  {true, true, true, true},
                  {{0, 1}, {2, 1}, {1, 2}, {2, 3}},
                  {0, 1, 2, 3},
                  false,
                  {{1, 2}}},
        OrderCase{"TheCycleBeginsWithItsLowestNode",
                  {true, true, true, true},
                  {{3, 1}, {1, 2}, {2, 3}},
                  {0, 1, 2, 3},
                  false,
                  {{1, 2, 3}}},
        OrderCase{"TwoSeparateCyclesInTheOrderOfTheirLowestNodes",
                  {true, true, true, true, true},
                  {{3, 4}, {4, 3}, {1, 2}, {2, 1}},
                  {0, 1, 2, 3, 4},
                  false,
                  {{1, 2}, {3, 4}}},
        OrderCase{"ACycleFeedingAnother",
                  {true, true, true, true},
                  {{0, 1}, {1, 0}, {1, 2}, {2, 3}, {3, 2}},
                  {0, 1, 2, 3},
                  false,
                  {{0, 1}, {2, 3}}},
        // Nodes that reach each other are one group, however many cycles run through them.
        OrderCase{"TwoCyclesThroughOneNodeAreOneGroup",
                  {true, true, true},
                  {{0, 1}, {1, 0}, {1, 2}, {2, 1}},
                  {0, 1, 2},
                  false,
                  {{0, 1}}},
        // The walk back from node 1 would close the loop 5 -> 6 -> 5 and miss node 1.
        OrderCase{"TheCycleRunsThroughTheLowestNodeOfItsGroup",
                  std::vector<bool>(7, true),
                  {{5, 1}, {6, 5}, {5, 6}, {1, 6}, {3, 4}, {4, 3}},
                  {0, 2, 1, 3, 4, 5, 6},
                  false,
                  {{1, 6, 5}, {3, 4}}},
        OrderCase{
            "ASelfLoopOnACycle", {true, true}, {{0, 1}, {1, 0}, {1, 1}}, {0, 1}, false, {{0, 1}}},
        OrderCase{"ParallelEdgesAreNoCycle", {true, true}, {{0, 1}, {0, 1}}, {0, 1}, true, {}}),
    CaseName());

// Small random graphs against what the reachability of every pair of nodes tells: one cycle per
// group of nodes that loops, through the group's lowest node, along edges that exist (so the
// cycles share no node).
TEST(VdfnGraphOrderCyclesTest, AgreeWithReachabilityOnSmallRandomGraphs) {
    // The fixed seed gives the same 2000 graphs on each run, so a graph number from a failure
    // message can be reproduced.
    std::mt19937 oRandom(7);
    for (int nGraph = 0; nGraph < 2000; ++nGraph) {
        // Gives 1 to 8 nodes and, below, 0 to 11 edges. Self-loops and repeated edges can occur,
        // as both ends are drawn independently.
        const std::size_t nNodes = 1 + oRandom() % 8;
        std::vector<std::pair<std::size_t, std::size_t>> vecPairs(oRandom() % 12);
        for (auto& [nFrom, nTo] : vecPairs) {
            nFrom = oRandom() % nNodes;
            nTo = oRandom() % nNodes;
        }
        // The diagonal starts false, so vecReach[i][i] becomes true only through a real path from
        // i back to itself.
        std::vector<std::vector<bool>> vecReach(nNodes, std::vector<bool>(nNodes, false));
        for (const auto& [nFrom, nTo] : vecPairs)
            vecReach[nFrom][nTo] = true;
        // Warshall's transitive closure, done in place. The middle node k has to be the outermost
        // loop: after round k, the paths whose inner nodes are at most k are all known.
        for (std::size_t k = 0; k < nNodes; ++k)
            for (std::size_t i = 0; i < nNodes; ++i)
                for (std::size_t j = 0; j < nNodes; ++j)
                    if (vecReach[i][k] && vecReach[k][j])
                        vecReach[i][j] = true;
        // The lowest node of each looping group, in order.
        Order vecLowest;
        for (std::size_t i = 0; i < nNodes; ++i) {
            // Node i counts if it lies on a loop and no lower j reaches it and is reached by it.
            // With 1 -> 2 and 2 -> 1, node 1 is taken and node 2 is dropped because of node 1.
            bool bLowest = vecReach[i][i];
            for (std::size_t j = 0; j < i && bLowest; ++j)
                bLowest = !(vecReach[i][j] && vecReach[j][i]);
            if (bLowest)
                vecLowest.push_back(i);
        }
        const std::vector<Order> vecCycles = VdfnGraphOrder::FindCycles(nNodes, EdgesOf(vecPairs));
        SCOPED_TRACE(nGraph);
        Order vecFronts;
        for (const Order& rvecCycle : vecCycles) {
            // Stops the test here, as front() on an empty vector is undefined.
            ASSERT_FALSE(rvecCycle.empty());
            vecFronts.push_back(rvecCycle.front());
            for (std::size_t n = 0; n < rvecCycle.size(); ++n) {
                // The modulo pairs the last node with the first. For a cycle of one node the step
                // is the node to itself, which needs a self-loop among the edges.
                const std::pair<std::size_t, std::size_t> oStep(
                    rvecCycle[n], rvecCycle[(n + 1) % rvecCycle.size()]);
                EXPECT_NE(std::find(vecPairs.begin(), vecPairs.end(), oStep), vecPairs.end());
            }
        }
        EXPECT_EQ(vecFronts, vecLowest);
    }
}

TEST(VdfnGraphOrderAdjacencyTest, GroupsTheEdgesByEitherEndInListOrder) {
    const Edges vecEdges = EdgesOf({{2, 0}, {0, 1}, {2, 1}, {0, 2}});
    // The edges of node n lie in vecEdges from vecStart[n] up to, but not including, vecStart[n +
    // 1]. Node 1 has no outgoing edge, so its range is 2 to 2; node 2 has edges 0 and 2 at
    // positions 2 and 3.
    const VdfnGraphOrder::Adjacency oOut(3, vecEdges, &VdfnGraphOrder::Edge::nFrom);
    EXPECT_EQ(oOut.vecStart, (Order{0, 2, 2, 4}));
    EXPECT_EQ(oOut.vecEdges, (Order{1, 3, 0, 2}));
    const VdfnGraphOrder::Adjacency oIn(3, vecEdges, &VdfnGraphOrder::Edge::nTo);
    EXPECT_EQ(oIn.vecStart, (Order{0, 1, 3, 4}));
    EXPECT_EQ(oIn.vecEdges, (Order{0, 1, 2, 3}));
}

TEST(VdfnGraphOrderChainTest, ALongChainIsSortedWithoutRecursion) {
    const std::size_t nNodes = 200000;
    std::vector<std::pair<std::size_t, std::size_t>> vecPairs;
    // Each node points to the one below it, so only one node is ready at a time and the result is
    // the reverse of the index order.
    for (std::size_t n = nNodes - 1; n > 0; --n)
        vecPairs.emplace_back(n, n - 1);
    const Edges vecEdges = EdgesOf(vecPairs);
    bool bComplete = false;
    const Order vecOrder =
        VdfnGraphOrder::Sort(std::vector<bool>(nNodes, true), vecEdges, bComplete);
    ASSERT_TRUE(bComplete);
    EXPECT_EQ(vecOrder.front(), nNodes - 1);
    EXPECT_EQ(vecOrder.back(), 0u);
    EXPECT_TRUE(VdfnGraphOrder::FindCycles(nNodes, vecEdges).empty());
}

TEST(VdfnGraphOrderChainTest, ALongRingIsFoundWithoutRecursion) {
    const std::size_t nNodes = 200000;
    std::vector<std::pair<std::size_t, std::size_t>> vecPairs;
    for (std::size_t n = 0; n < nNodes; ++n)
        vecPairs.emplace_back(n, (n + 1) % nNodes);
    const std::vector<Order> vecCycles = VdfnGraphOrder::FindCycles(nNodes, EdgesOf(vecPairs));
    // The two size checks end the test on failure, because the lines after them index into the
    // cycle.
    ASSERT_EQ(vecCycles.size(), 1u);
    ASSERT_EQ(vecCycles[0].size(), nNodes);
    EXPECT_EQ(vecCycles[0][0], 0u);
    EXPECT_EQ(vecCycles[0][1], 1u);
    EXPECT_EQ(vecCycles[0].back(), nNodes - 1);
}
