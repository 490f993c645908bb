/*
 * Feeds small DOT graphs and a report per node to the layout and searches the SVG it returns. An
 * empty report marks a valid node, any other text an invalid one, and an empty result means that
 * nothing could be drawn.
 */
#include <VistaInspector/VistaInspectorLayout.h>

#include <gtest/gtest.h>

#include <string>

TEST(VistaInspectorLayoutTest, GivesEachNodeItsIdAndDrawsInvalidNodesRedWithTheirReport) {
    const std::string strSvg = VistaInspectorLayout::LayOut(
        "digraph \"g.xml\" {\n  g0n0 [label=\"a (Timer)\"];\n  g0n1 [label=\"b (Sink)\"];\n"
        "  g0n0 -> g0n1 [label=\"out -> in\"];\n}\n",
        {{"g0n0", ""}, {"g0n1", "in-port 'in' is not connected"}});
    // Fatal, because without a picture the searches below would only repeat the failure.
    ASSERT_NE(strSvg.find("<svg"), std::string::npos) << strSvg;
    EXPECT_NE(strSvg.find("id=\"g0n0\""), std::string::npos);
    EXPECT_NE(strSvg.find("id=\"g0n1\""), std::string::npos);
    EXPECT_NE(strSvg.find(">a (Timer)</text>"), std::string::npos);
    EXPECT_NE(strSvg.find("not valid: in&#45;port &#39;in&#39; is not connected"),
              std::string::npos)
        << strSvg;
    EXPECT_NE(strSvg.find("stroke=\"red\""), std::string::npos);
}

// Graphviz writes text that looks like an entity into the SVG as it stands, where the browser
// would read it as the entity.
TEST(VistaInspectorLayoutTest, AReportThatLooksLikeAnEntityShowsAsItIs) {
    const std::string strSvg = VistaInspectorLayout::LayOut(
        "digraph g {\n  g0n0 [label=\"a\"];\n}\n", {{"g0n0", "node 'R&D &amp;' has no in-port"}});
    // Every & of the report is escaped once more: R&D becomes R&amp;D, and &amp; becomes
    // &amp;amp;, which a browser shows as &amp; again.
    EXPECT_NE(strSvg.find("not valid: node &#39;R&amp;D &amp;amp;&#39; has no in&#45;port"),
              std::string::npos)
        << strSvg;
}

TEST(VistaInspectorLayoutTest, LeavesOutWhatItCannotDraw) {
    EXPECT_EQ(VistaInspectorLayout::LayOut("digraph {", {}), "");
    std::string strDot = "digraph g {\n";
    std::vector<VistaInspectorLayout::NodeMark> vecMarks;
    // The <= makes SnMaxNodes + 1 nodes, one above the limit, in otherwise valid DOT.
    for (std::size_t n = 0; n <= VistaInspectorLayout::SnMaxNodes; ++n) {
        strDot += "g0n" + std::to_string(n) + ";\n";
        vecMarks.push_back({"g0n" + std::to_string(n), ""});
    }
    EXPECT_EQ(VistaInspectorLayout::LayOut(strDot + "}\n", vecMarks), "");
}
