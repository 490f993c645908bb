/*
 * Compares the Graphviz text written for small two-node graphs with the exact text expected, and
 * finally lets Graphviz itself read it. MakeGraph builds the graph, and Dot runs the writer into a
 * string. The table of difficult names is used twice: once to compare the escaped label text, and
 * once to have the installed dot program parse every name both as file name and as node name.
 */
#include "common/TestCases.h"
#include "common/TestDirectory.h"
#include "common/TestNodes.h"

#include <VistaDataFlowNet/VdfnDotWriter.h>
#include <VistaDataFlowNet/VdfnGraph.h>
#include <VistaDataFlowNet/VdfnGraphDescription.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {
// A node with in-ports "a" (float) and "b" (int) and out-port "sum" (float).
class TwoInNode : public IVdfnNode {
public:
    // The order of registration matters to the expected text: "a" is drawn as port i0 and "b" as
    // i1, and "sum" as o0 on the other side of the first row.
    TwoInNode() {
        RegisterInPortPrototype("a", new TVdfnPortTypeCompare<TVdfnPort<float>>);
        RegisterInPortPrototype("b", new TVdfnPortTypeCompare<TVdfnPort<int>>);
        RegisterOutPort("sum", new TVdfnPort<float>);
    }
    bool DoEvalNode() override { return true; }
};

// source -> two.b; two.a and two.sum stay unconnected.
std::unique_ptr<VdfnGraph> MakeGraph(const std::string& strFile, const std::string& strSource) {
    std::vector<VdfnGraph::Node> vecNodes;
    auto* pSource = new TestSourceNode;
    pSource->SetNameForNameable(strSource);
    auto* pTwo = new TwoInNode;
    pTwo->SetNameForNameable("two");
    // The position in this vector is the node's index: the edge below refers to it, and it returns
    // in the drawing as g0n0 for the source and g0n1 for "two".
    vecNodes.push_back({std::unique_ptr<IVdfnNode>(pSource), "Source"});
    vecNodes.push_back({std::unique_ptr<IVdfnNode>(pTwo), "TwoIn"});
    // Runs from "out" of node 0 to "a" of node 1, which the drawing shows as g0n0:o0 -> g0n1:i0;
    // "b" and "sum" have no edge and must be drawn all the same.
    std::vector<VdfnGraph::Edge> vecEdges = {{0, "out", 1, "a"}};
    return std::make_unique<VdfnGraph>(strFile, std::move(vecNodes), std::move(vecEdges));
}

std::string Dot(const std::vector<VdfnDotWriter::Graph>& vecGraphs) {
    std::ostringstream oDot;
    VdfnDotWriter::Write(vecGraphs, oDot);
    return oDot.str();
}
} // namespace

TEST(VdfnDotWriterTest, DrawsEveryNodeWithItsParametersAndEveryPortConnectedOrNot) {
    const std::unique_ptr<VdfnGraph> pGraph = MakeGraph("dir/g.xml", "src");
    VdfnGraphDescription oDescription;
    // Parameters come from the description, not from the node. It describes just "src", so "two"
    // gets no parameter rows, and the rows keep the order given here, path before min.
    oDescription.vecNodes.push_back({"src", "Source", 2, true, {{"path", "s.py"}, {"min", "1"}}});
    EXPECT_EQ(Dot({{pGraph.get(), &oDescription}}),
              "digraph dfnsphere {\n"
              "  rankdir=LR;\n"
              "  node [shape=plain];\n"
              "  subgraph cluster_0 {\n"
              "    label=<dir/g.xml>;\n"
              "    g0n0 [label=<<table border=\"0\" cellborder=\"1\" cellspacing=\"0\">"
              "<tr><td colspan=\"2\"><b>src</b> (Source)</td></tr>"
              "<tr><td colspan=\"2\">path = s.py</td></tr>"
              "<tr><td colspan=\"2\">min = 1</td></tr>"
              "<tr><td></td><td port=\"o0\">out: float</td></tr></table>>];\n"
              "    g0n1 [label=<<table border=\"0\" cellborder=\"1\" cellspacing=\"0\">"
              "<tr><td colspan=\"2\"><b>two</b> (TwoIn)</td></tr>"
              "<tr><td port=\"i0\">a: float</td><td port=\"o0\">sum: float</td></tr>"
              "<tr><td port=\"i1\">b: int</td><td></td></tr></table>>];\n"
              "    g0n0:o0:e -> g0n1:i0:w;\n"
              "  }\n"
              "}\n");
}

TEST(VdfnDotWriterTest, PutsSeveralGraphsIntoOneDigraphWithAClusterEach) {
    const std::unique_ptr<VdfnGraph> pFirst = MakeGraph("a.xml", "src");
    const std::unique_ptr<VdfnGraph> pSecond = MakeGraph("b.xml", "src");
    // Without a description the graphs are still drawn, just without parameters. Both hold nodes
    // of the same names, so the graph number in g0n0 and g1n0 is what keeps them apart.
    const std::string strDot = Dot({{pFirst.get(), nullptr}, {pSecond.get(), nullptr}});
    // Equal first and last positions mean that the word occurs no more than once, so the second
    // graph did not open a digraph of its own.
    EXPECT_EQ(strDot.find("digraph"), strDot.rfind("digraph"));
    EXPECT_NE(strDot.find("  subgraph cluster_0 {\n    label=<a.xml>;\n"), std::string::npos);
    EXPECT_NE(strDot.find("  subgraph cluster_1 {\n    label=<b.xml>;\n"), std::string::npos);
    EXPECT_NE(strDot.find("    g1n0:o0:e -> g1n1:i0:w;\n"), std::string::npos);
}

// A node the graph gave up to a rebuilt graph is that graph's to draw, and so are its edges.
TEST(VdfnDotWriterTest, LeavesOutTheNodesTheGraphReleased) {
    const std::unique_ptr<VdfnGraph> pGraph = MakeGraph("g.xml", "src");
    // The released node belongs to the caller now. The one left behind keeps its index and is
    // drawn as g0n1, not renumbered to g0n0.
    const std::unique_ptr<IVdfnNode> pReleased(pGraph->ReleaseNode(0));
    EXPECT_EQ(Dot({{pGraph.get(), nullptr}}),
              "digraph dfnsphere {\n"
              "  rankdir=LR;\n"
              "  node [shape=plain];\n"
              "  subgraph cluster_0 {\n"
              "    label=<g.xml>;\n"
              "    g0n1 [label=<<table border=\"0\" cellborder=\"1\" cellspacing=\"0\">"
              "<tr><td colspan=\"2\"><b>two</b> (TwoIn)</td></tr>"
              "<tr><td port=\"i0\">a: float</td><td port=\"o0\">sum: float</td></tr>"
              "<tr><td port=\"i1\">b: int</td><td></td></tr></table>>];\n"
              "  }\n"
              "}\n");
}

struct EscapeCase : NamedCase {
    // The raw bytes given to the node, which need not be valid UTF-8.
    std::string strNodeName;
    // How the name appears in the node's label.
    std::string strLabel;
};

class VdfnDotWriterEscapeTest : public testing::TestWithParam<EscapeCase> {};

// An empty name is left out with its bold element, which Graphviz refuses empty.
TEST_P(VdfnDotWriterEscapeTest, WritesAnyNameAsValidLabelText) {
    const std::unique_ptr<VdfnGraph> pGraph = MakeGraph("g.xml", GetParam().strNodeName);
    const std::string strHead =
        GetParam().strLabel.empty() ? "(Source)" : "<b>" + GetParam().strLabel + "</b> (Source)";
    // Searches for the complete table cell, so a character too many on either side of the name
    // fails as well.
    EXPECT_NE(Dot({{pGraph.get(), nullptr}}).find("<td colspan=\"2\">" + strHead + "</td>"),
              std::string::npos);
}

// EF BF BD is the UTF-8 form of the replacement character U+FFFD, and one is expected for each
// byte that cannot be decoded: the three bytes of a surrogate give three, the two of a cut-off
// sequence give two. In "a\xFF\xC3z" the C3 announces a second byte, but z is none, so C3 is
// replaced and z survives. A backslash stays single.
const EscapeCase SaEscapeCases[] = {
    EscapeCase{"Empty", "", ""},
    EscapeCase{"Plain", "rng", "rng"},
    EscapeCase{"Quotes", "say \"hi\"", "say &quot;hi&quot;"},
    EscapeCase{"Markup", "<b>&</b>", "&lt;b&gt;&amp;&lt;/b&gt;"},
    EscapeCase{"Backslash", "a\\b\\n", "a\\b\\n"},
    EscapeCase{"Newline", "two\nlines", "two<br/>lines"},
    EscapeCase{"Tab", "a\tb", "a b"},
    EscapeCase{"ControlCharacter", "a\x01z", "a\xEF\xBF\xBDz"},
    EscapeCase{"Unicode", "gr\xC3\xBC\xC3\x9F \xE2\x86\x92 \xF0\x9F\x8C\x90",
               "gr\xC3\xBC\xC3\x9F \xE2\x86\x92 \xF0\x9F\x8C\x90"},
    EscapeCase{"NotUtf8", "a\xFF\xC3z", "a\xEF\xBF\xBD\xEF\xBF\xBDz"},
    EscapeCase{"Overlong", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    EscapeCase{"Surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    EscapeCase{"Truncated", "end\xE2\x86", "end\xEF\xBF\xBD\xEF\xBF\xBD"}};

INSTANTIATE_TEST_SUITE_P(Names, VdfnDotWriterEscapeTest, testing::ValuesIn(SaEscapeCases),
                         CaseName());

// Graphviz reads what the writer gives for every name, as graph file name and as node name.
TEST(VdfnDotWriterTest, GraphvizReadsEveryName) {
    const TestDirectory oDirectory;
    // The shell returns a nonzero status when it finds no dot, and the test is then skipped. The
    // redirection keeps the version text or the shell's complaint out of the test output.
    if (std::system(("dot -V 2>" + oDirectory.GetFile("version.txt")).c_str()) != 0)
        GTEST_SKIP() << "Graphviz's dot is not installed";
    std::vector<std::unique_ptr<VdfnGraph>> vecGraphs;
    std::vector<VdfnDotWriter::Graph> vecDrawn;
    for (const EscapeCase& rCase : SaEscapeCases) {
        // vecGraphs owns the graphs while vecDrawn holds plain pointers to them; growth of the
        // vector moves the owners but leaves the graphs where they are.
        vecGraphs.push_back(MakeGraph(rCase.strNodeName, rCase.strNodeName));
        vecDrawn.push_back({vecGraphs.back().get(), nullptr});
    }
    const std::string strCommand = "dot -Tsvg " + oDirectory.Write("graphs.dot", Dot(vecDrawn)) +
                                   " -o " + oDirectory.GetFile("graphs.svg") + " 2>" +
                                   oDirectory.GetFile("dot.err");
    EXPECT_EQ(std::system(strCommand.c_str()), 0) << oDirectory.Read("dot.err");
    // dot can print a warning and still exit with 0, so its error output has to be empty too.
    EXPECT_EQ(oDirectory.Read("dot.err"), "");
}
