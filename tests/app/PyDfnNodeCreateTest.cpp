/*
 * Checks how the creator of Python script nodes turns a property list into a node, which parameter
 * it declares and which script files it names for watching. The path is looked up in the nested
 * param list. Without it, or with a script that cannot be opened, the process ends with status
 * 255, so those cases run as death tests in a child process. A successful call runs the script in
 * a namespace that all nodes share, which the test of repeated calls uses to count the runs.
 */
#include "PyScriptFixture.h"

#include "PyDfnNode.h"
#include "PyDfnNodeCreate.h"

#include <VistaAspects/VistaPropertyList.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {
using testing::ElementsAre;
using testing::ExitedWithCode;

// Puts the node's own settings one level down under param, beside the type, which is where the
// creator looks for path.
VistaPropertyList NodeParams(const VistaPropertyList& rParam) {
    VistaPropertyList oList;
    oList.SetValue("type", "Python");
    oList.SetPropertyListValue("param", rParam);
    return oList;
}
} // namespace

// Googletest runs suites whose names end in DeathTest ahead of the others.
class PyDfnNodeCreateDeathTest : public PyScriptFixture {};

TEST_F(PyDfnNodeCreateDeathTest, MissingPathEndsTheProcess) {
    VistaPropertyList oOtherKeys;
    oOtherKeys.SetValue("script", "a.py");
    // The capital makes this a different key, so the lookup has to respect case.
    oOtherKeys.SetValue("Path", "a.py");
    VistaPropertyList oPathOutsideParam;
    oPathOutsideParam.SetValue("path", "a.py");
    const struct {
        const char* pcName;
        VistaPropertyList oList;
    } aCases[] = {{"no param list", VistaPropertyList()},
                  {"empty param list", NodeParams(VistaPropertyList())},
                  {"other keys only", NodeParams(oOtherKeys)},
                  {"path beside param", oPathOutsideParam}};
    const PyDfnNodeCreate oCreate;
    for (const auto& rCase : aCases) {
        SCOPED_TRACE(rCase.pcName);
        // The call ends a child process, so the loop goes on to the next case. Eq compares the
        // whole error output, and an additional line would fail the test.
        EXPECT_EXIT(oCreate.CreateNode(rCase.oList), ExitedWithCode(255),
                    testing::Eq("PyDfnNodeCreate::CreateNode(): xml-param 'path' missing!\n"
                                "  in an unnamed node (Python)\n"));
    }
}

TEST_F(PyDfnNodeCreateDeathTest, EmptyPathIsPassedOnUnchanged) {
    VistaPropertyList oParam;
    oParam.SetValue("path", "");
    const PyDfnNodeCreate oCreate;
    // The folder is taken from the running process, so the expected text fits wherever the test is
    // started.
    EXPECT_EXIT(oCreate.CreateNode(NodeParams(oParam)), ExitedWithCode(255),
                testing::Eq("PyDfnNode::PyDfnNode(): Unable to open script file \n"
                            "  tried " +
                            std::filesystem::current_path().string() +
                            " (the folder dfnsphere runs in): No such file or directory\n"
                            "  in an unnamed node (Python)\n"));
}

class PyDfnNodeCreateTest : public PyScriptFixture {};

TEST_F(PyDfnNodeCreateTest, EveryCallBuildsANewNodeThatRanItsScript) {
    // The script counts its own runs in the shared namespace: the first node makes runs 0 + 1 = 1,
    // the second 1 + 1 = 2.
    const std::string strPath = WriteScript("runs = globals().get('runs', 0) + 1\n"
                                            "dfnNode.registerOutPortFloat('out')\n");
    VistaPropertyList oParam;
    oParam.SetValue("path", strPath);
    oParam.SetValue("min", "1");
    const PyDfnNodeCreate oCreate;
    const std::unique_ptr<IVdfnNode> pFirst(oCreate.CreateNode(NodeParams(oParam)));
    const std::unique_ptr<IVdfnNode> pSecond(oCreate.CreateNode(NodeParams(oParam)));
    ASSERT_NE(dynamic_cast<PyDfnNode*>(pFirst.get()), nullptr);
    ASSERT_NE(dynamic_cast<PyDfnNode*>(pSecond.get()), nullptr);
    EXPECT_NE(pFirst.get(), pSecond.get());
    EXPECT_THAT(pFirst->GetOutPortNames(), ElementsAre("out"));
    EXPECT_THAT(pSecond->GetOutPortNames(), ElementsAre("out"));
    // The port names are equal, but each node owns a port of its own.
    EXPECT_NE(pFirst->GetOutPort("out"), pSecond->GetOutPort("out"));
    EXPECT_EQ(Repr("runs"), "2");
}

TEST(PyDfnNodeCreateParametersTest, DeclaresThePathAlone) {
    const auto oSpecs = PyDfnNodeCreate().GetParameters();
    ASSERT_TRUE(oSpecs.has_value());
    ASSERT_EQ(oSpecs->size(), 1u);
    EXPECT_EQ((*oSpecs)[0].strName, "path");
    // Required: no default.
    EXPECT_EQ((*oSpecs)[0].strDefault, "");
}

TEST_F(PyDfnNodeCreateTest, WatchesTheScriptWhereTheNodeFindsItAndEachLookedForBefore) {
    const std::string strFolder = MakeDirectory();
    VistaPropertyList oParam;
    oParam.SetValue("path", "beside_the_graph.py");
    VistaPropertyList oList = NodeParams(oParam);
    // The folder of the graph file is the second place to look. The path as written comes first,
    // and the expected lists keep that order.
    oList.SetValue("file", strFolder + "/g.xml");
    const PyDfnNodeCreate oCreate;
    // Neither is there yet: both are watched, either may appear.
    EXPECT_THAT(oCreate.GetSourceFiles(oList),
                ElementsAre("beside_the_graph.py", strFolder + "/beside_the_graph.py"));
    // The one beside the graph runs; the one looked for first stays watched, since it would
    // take over once it is there.
    std::ofstream(strFolder + "/beside_the_graph.py") << "\n";
    EXPECT_THAT(oCreate.GetSourceFiles(oList),
                ElementsAre("beside_the_graph.py", strFolder + "/beside_the_graph.py"));
}
