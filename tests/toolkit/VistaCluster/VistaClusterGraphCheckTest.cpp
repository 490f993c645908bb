/*
 * Checks how VistaClusterGraphCheck finds out that two ranks loaded different graphs. Graph builds
 * a small description, Compare changes a second copy of it, and both go through Describe before
 * the check compares them. An empty result means the same graphs; otherwise the text names the
 * first node that differs. The last test sends a described list through Pack and Unpack, as bytes.
 */
#include <VistaCluster/VistaClusterGraphCheck.h>

#include <gtest/gtest.h>

#include <functional>

namespace {
VdfnGraphDescription Graph(const std::string& strFile) {
    VdfnGraphDescription oGraph;
    oGraph.strFile = strFile;
    oGraph.vecNodes = {{"clock", "Timer", 2, false, {}},
                       {"mixer", "Python", 3, true, {{"path", "mix.py"}}},
                       {"sphere", "Action", 6, true, {{"object", "SphereColor"}}}};
    // An edge lists source node, source port, target node, target port and line. The chain runs
    // from clock through mixer to sphere, so changing edge 0 affects what feeds mixer.
    oGraph.vecEdges = {{"clock", "time", "mixer", "time", 9},
                       {"mixer", "color", "sphere", "color", 10}};
    return oGraph;
}

// Applies the change to the second graph only and compares it with the untouched one. The 2 is the
// rank that the refusal names.
std::string Compare(const std::function<void(VdfnGraphDescription&)>& fnChange) {
    const VdfnGraphDescription oMaster = Graph("scene.xml");
    VdfnGraphDescription oOther = Graph("scene.xml");
    fnChange(oOther);
    return VistaClusterGraphCheck::Compare(VistaClusterGraphCheck::Describe({&oMaster}),
                                           VistaClusterGraphCheck::Describe({&oOther}), 2);
}

struct ChangeCase {
    const char* pcName;
    std::function<void(VdfnGraphDescription&)> fnChange;
    // Empty: the graphs count as the same.
    std::string strRefusal;
};

class VistaClusterGraphCheckTest : public testing::TestWithParam<ChangeCase> {};

TEST_P(VistaClusterGraphCheckTest, NamesTheFirstNodeThatDiffers) {
    EXPECT_EQ(Compare(GetParam().fnChange), GetParam().strRefusal);
}

// The label comes from rank 0's graph: the "Type" row changes the other graph's node to Timer, yet
// the text still says Python.
const std::string SsAtMixer = "cluster: rank 2 loads other graphs than rank 0: they differ first "
                              "at node 'mixer' (Python, scene.xml:3)";

INSTANTIATE_TEST_SUITE_P(
    Changes, VistaClusterGraphCheckTest,
    testing::Values(
        ChangeCase{"None", [](VdfnGraphDescription&) {}, ""},
        ChangeCase{"FileNameAndLinesDoNotCount",
                   [](VdfnGraphDescription& r) {
                       // Both changes alter the node's label, so this row shows that labels are
                       // for messages and take no part in the comparison.
                       r.strFile = "/elsewhere/scene.xml";
                       r.vecNodes[1].nLine = 30;
                   },
                   ""},
        ChangeCase{"Parameter",
                   [](VdfnGraphDescription& r) { r.vecNodes[1].vecParams[0].second = "mix2.py"; },
                   SsAtMixer},
        ChangeCase{"Type", [](VdfnGraphDescription& r) { r.vecNodes[1].strType = "Timer"; },
                   SsAtMixer},
        ChangeCase{"EdgeIntoTheNode",
                   [](VdfnGraphDescription& r) { r.vecEdges[0].strToPort = "t"; }, SsAtMixer},
        // An edge counts for the node it feeds, by all it names: where it comes from too.
        ChangeCase{"EdgeIntoTheNodeFromAnotherPort",
                   [](VdfnGraphDescription& r) { r.vecEdges[0].strFromPort = "dt"; }, SsAtMixer},
        ChangeCase{"EdgeIntoTheNodeFromAnotherNode",
                   [](VdfnGraphDescription& r) { r.vecEdges[0].strFromNode = "sphere"; },
                   SsAtMixer},
        ChangeCase{"MissingNode",
                   [](VdfnGraphDescription& r) {
                       // The edge into sphere goes with the node, so no edge is left that names a
                       // missing node. Only rank 0 still has sphere, and its label is used.
                       r.vecNodes.pop_back();
                       r.vecEdges.pop_back();
                   },
                   "cluster: rank 2 loads other graphs than rank 0: they differ first at node "
                   "'sphere' (Action, scene.xml:6)"},
        ChangeCase{"ExtraNode",
                   [](VdfnGraphDescription& r) {
                       // Rank 0 has no counterpart for this node, so the label is taken from the
                       // other graph and the text ends in "of rank 2".
                       r.vecNodes.push_back({"extra", "Timer", 7, false, {}});
                   },
                   "cluster: rank 2 loads other graphs than rank 0: they differ first at node "
                   "'extra' (Timer, scene.xml:7) of rank 2"}),
    [](const testing::TestParamInfo<ChangeCase>& rInfo) { return rInfo.param.pcName; });
} // namespace

// A node moved to another graph file is another graph.
TEST(VistaClusterGraphCheckTest, TheGraphANodeBelongsToCounts) {
    const VdfnGraphDescription oFirst = Graph("a.xml");
    // The empty graph adds no nodes but moves oFirst from first to second place. The node lists
    // are otherwise equal, so only the place of their graph can make the difference.
    VdfnGraphDescription oEmpty;
    oEmpty.strFile = "b.xml";
    EXPECT_NE(VistaClusterGraphCheck::Compare(VistaClusterGraphCheck::Describe({&oFirst}),
                                              VistaClusterGraphCheck::Describe({&oEmpty, &oFirst}),
                                              1),
              "");
}

TEST(VistaClusterGraphCheckTest, PackedListsComeBackWhole) {
    const VdfnGraphDescription oGraph = Graph("scene.xml");
    const std::vector<VistaClusterGraphCheck::Node> vecNodes =
        VistaClusterGraphCheck::Describe({&oGraph});
    std::vector<unsigned char> vecBytes = VistaClusterGraphCheck::Pack(vecNodes);
    std::vector<VistaClusterGraphCheck::Node> vecBack;
    ASSERT_TRUE(VistaClusterGraphCheck::Unpack(vecBytes, vecBack));
    ASSERT_EQ(vecBack.size(), 3u);
    // The label must survive packing, because the receiving side has no other source for the text
    // of a refusal.
    EXPECT_EQ(vecBack[2].strLabel, "'sphere' (Action, scene.xml:6)");
    EXPECT_EQ(VistaClusterGraphCheck::Compare(vecNodes, vecBack, 1), "");

    // A list one byte short must be refused, and the three nodes read before must stay in vecBack.
    vecBytes.pop_back();
    EXPECT_FALSE(VistaClusterGraphCheck::Unpack(vecBytes, vecBack));
    EXPECT_EQ(vecBack.size(), 3u);
}
