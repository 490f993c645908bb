/*
 * Checks an index that finds a node's position from its name. The index is built over a node
 * vector, takes positions one at a time through Insert, and answers lookups through Find. Insert
 * is given only a position, so the name it files comes from the vector handed to the constructor.
 */
#include <VistaDataFlowNet/VdfnNameIndex.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
std::vector<VdfnGraphDescription::Node> NodesNamed(const std::vector<std::string>& vecNames) {
    std::vector<VdfnGraphDescription::Node> vecNodes(vecNames.size());
    for (std::size_t n = 0; n < vecNames.size(); ++n)
        vecNodes[n].strName = vecNames[n];
    return vecNodes;
}
} // namespace

TEST(VdfnNameIndexTest, FindsEveryNameAndReportsTheFirstOfARepeatedOne) {
    const auto vecNodes = NodesNamed({"clock", "wave", "", "clock", "Clock"});
    VdfnNameIndex oIndex(vecNodes);
    // Node 3 repeats "clock", so Insert answers 0, the position that keeps the name. Node 2 has
    // the empty name and is left out, which is why looking up "" must fail below.
    const struct {
        std::size_t nNode;
        std::size_t nEarlier;
    } aInserts[] = {{0, VdfnNameIndex::SnNotFound},
                    {1, VdfnNameIndex::SnNotFound},
                    {3, 0},
                    {4, VdfnNameIndex::SnNotFound}};
    for (const auto& oInsert : aInserts)
        EXPECT_EQ(oIndex.Insert(oInsert.nNode), oInsert.nEarlier) << oInsert.nNode;
    const struct {
        const char* pcName;
        std::size_t nNode;
    } aFinds[] = {{"clock", 0},
                  {"wave", 1},
                  {"Clock", 4},
                  {"", VdfnNameIndex::SnNotFound},
                  {"clocks", VdfnNameIndex::SnNotFound}};
    for (const auto& oFind : aFinds)
        EXPECT_EQ(oIndex.Find(oFind.pcName), oFind.nNode) << oFind.pcName;
}

TEST(VdfnNameIndexTest, HoldsManyNamesThatCollide) {
    std::vector<std::string> vecNames;
    for (int n = 0; n < 5000; ++n)
        vecNames.push_back("n" + std::to_string(n));
    const auto vecNodes = NodesNamed(vecNames);
    VdfnNameIndex oIndex(vecNodes);
    for (std::size_t n = 0; n < vecNodes.size(); ++n)
        ASSERT_EQ(oIndex.Insert(n), VdfnNameIndex::SnNotFound);
    // Lookups start only after all 5000 inserts, so an entry lost while the index filled up would
    // show here. The names end at "n4999", which makes "n5000" the first absent one.
    for (std::size_t n = 0; n < vecNodes.size(); ++n)
        ASSERT_EQ(oIndex.Find(vecNames[n]), n);
    EXPECT_EQ(oIndex.Find("n5000"), VdfnNameIndex::SnNotFound);
}
