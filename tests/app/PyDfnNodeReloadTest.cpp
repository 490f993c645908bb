/*
 * Tests Python script nodes in reload mode, where a failing script makes the constructor throw or
 * stops its node instead of ending the process. The first group builds nodes directly and checks
 * messages, the shared Python namespace and whether a node may be kept. The second group runs a
 * graph in which a counter feeds a script that the tests rewrite between rebuilds. It checks that
 * unchanged nodes live on with their state, that replaced or removed ones leave no Python objects,
 * and that a failed rebuild leaves the running graph as it was.
 */
#include "PyScriptFixture.h"
#include "common/TestCases.h"

#include "common/RebuiltGraph.h"

#include "PyDfnNode.h"
#include "PyDfnNodeCreate.h"

#include <VistaAspects/VistaPropertyList.h>
#include <VistaBase/VistaExceptionBase.h>
#include <VistaDataFlowNet/VdfnGraph.h>
#include <VistaDataFlowNet/VdfnGraphBuilder.h>
#include <VistaDataFlowNet/VdfnGraphLoader.h>
#include <VistaDataFlowNet/VdfnGraphRebuilder.h>
#include <VistaDataFlowNet/VdfnNodeFactory.h>
#include <VistaDataFlowNet/VdfnPort.h>

#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>

namespace {

#if defined(__SANITIZE_ADDRESS__)
// GCC defines the macro when it builds with the address sanitizer. The memory check at the end of
// the last test reads this flag.
constexpr bool SbSanitized = true;
#else
constexpr bool SbSanitized = false;
#endif

// Null if the port is missing or not a float port. Callers dereference the result at once, so a
// wrong name crashes the test instead of failing it.
TVdfnPort<float>* FloatOutPort(const IVdfnNode& rNode, const std::string& strName) {
    return dynamic_cast<TVdfnPort<float>*>(rNode.GetOutPort(strName));
}

// Nodes made for a run that reloads graphs, as under --watch.
class PyDfnNodeReloadTest : public PyScriptFixture {
protected:
    // The switch is static and so outlives the fixture. TearDown has to clear it, or later tests
    // in the same process would still run in reload mode.
    void SetUp() override { PyDfnNode::SetReloading(true); }
    void TearDown() override {
        PyDfnNode::SetReloading(false);
        PyScriptFixture::TearDown();
    }

    // The message of the exception the constructor throws, or "constructed".
    static std::string ConstructionFailure(const std::string& strPath) {
        try {
            // A node that does get built is destroyed at the end of this block, before the caller
            // looks at the namespace.
            PyDfnNode oNode(strPath);
        } catch (const VistaExceptionBase& e) {
            return e.GetExceptionText();
        }
        return "constructed";
    }
};

TEST_F(PyDfnNodeReloadTest, NodesShareOneClassAndAGoneNodeLeavesNoInstanceBehind) {
    // Each run appends the DfnNode class it sees to a list in the shared namespace, so two nodes
    // leave two entries to compare.
    const std::string strPath = WriteScript("classes = globals().get('classes', []) + [DfnNode]\n");
    auto pFirst = std::make_unique<PyDfnNode>(strPath);
    auto pSecond = std::make_unique<PyDfnNode>(strPath);
    EXPECT_EQ(Repr("classes[0] is classes[1]"), "True");
    // Only the node that dfnNode names takes it along.
    pFirst.reset();
    // Building the second node bound the name dfnNode to it, so destroying the first must not
    // remove the name.
    EXPECT_EQ(Repr("'dfnNode' in globals()"), "True");
    pSecond.reset();
    EXPECT_EQ(Repr("'dfnNode' in globals()"), "False");
}

TEST_F(PyDfnNodeReloadTest, MissingScriptThrowsItsMessage) {
    // An absolute path is tried as it stands, so the message lists a single attempt.
    EXPECT_EQ(ConstructionFailure("/nonexistent/script.py"),
              "PyDfnNode::PyDfnNode(): Unable to open script file /nonexistent/script.py\n"
              "  tried the absolute path: No such file or directory");
}

TEST_F(PyDfnNodeReloadTest, ScriptThatDoesNotCompileThrowsWhatWouldBePrinted) {
    const std::string strPath = WriteScript("value = 1\n"
                                            "def evaluate(:\n");
    // The matcher describes printed output, which ends in a line break; the exception's text has
    // none, so it is added here. The 2 is the line of the broken def.
    EXPECT_THAT(ConstructionFailure(strPath) + "\n",
                CompileError(strPath, 2, "SyntaxError: invalid syntax", false));
}

TEST_F(PyDfnNodeReloadTest, ExceptionAtTheTopLevelThrowsTheTraceback) {
    const std::string strPath = WriteScript("dfnNode.registerOutPortFloat('out')\n"
                                            "raise ValueError('no good')\n");
    EXPECT_THAT(ConstructionFailure(strPath) + "\n",
                Traceback(strPath, 2, "ValueError: no good", false));
    // Nothing of the failed node stays reachable through the namespace.
    EXPECT_EQ(Repr("'dfnNode' in globals()"), "False");
}

// A script that fails while it is first run, and the complete text the exception must then carry.
struct TopLevelFailureCase : NamedCase {
    const char* pcScript;
    const char* pcMessage;
};

class PyDfnNodeReloadFailureTest : public PyDfnNodeReloadTest,
                                   public testing::WithParamInterface<TopLevelFailureCase> {};

TEST_P(PyDfnNodeReloadFailureTest, FailureOfTheNodesOwnCallsThrowsItsMessageOnly) {
    // Captured to show that the message travels through the exception alone and nothing is printed
    // as well.
    testing::internal::CaptureStderr();
    const std::string strMessage = ConstructionFailure(WriteScript(GetParam().pcScript));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(strMessage, GetParam().pcMessage);
}

// In CaughtByTheScript the script swallows the RuntimeError and runs to its end, yet construction
// still fails: a failed call of the node counts even if Python code handles the exception.
INSTANTIATE_TEST_SUITE_P(
    TopLevel, PyDfnNodeReloadFailureTest,
    testing::Values(
        TopLevelFailureCase{"UnregisteredOutPort", "dfnNode.setOutPortValue('x', 1.0)\n",
                            "PyDfnNode::pySetOutPortValue(): Port name \"x\" not registered!"},
        TopLevelFailureCase{"CaughtByTheScript",
                            "try:\n"
                            "    dfnNode.getInPortValue('x')\n"
                            "except RuntimeError:\n"
                            "    pass\n",
                            "PyDfnNode::pyGetInPortValue(): Port name \"x\" not registered!"},
        TopLevelFailureCase{"UnsupportedValue",
                            "dfnNode.registerOutPortFloat('x')\n"
                            "dfnNode.setOutPortValue('x', 'text')\n",
                            "PyDfnNode::pySetOutPortValue(): Unsupported python value type for "
                            "port x"}),
    CaseName());

TEST_F(PyDfnNodeReloadTest, FailingCallbackPrintsOnceAndStopsTheNode) {
    // The second call sets the port to 2 and then raises. The default argument node=dfnNode binds
    // the node when the function is defined, so the callback does not depend on what the global
    // name refers to later.
    const std::string strPath = WriteScript("dfnNode.registerOutPortFloat('out')\n"
                                            "calls = []\n"
                                            "def evaluate(node=dfnNode):\n"
                                            "    calls.append(1)\n"
                                            "    node.setOutPortValue('out', len(calls))\n"
                                            "    if len(calls) == 2:\n"
                                            "        raise KeyError('gone')\n"
                                            "dfnNode.registerEvalCallback(evaluate)\n");
    PyDfnNode oNode(strPath);
    oNode.SetNameForNameable("counter");
    EXPECT_TRUE(oNode.DoEvalNode());
    testing::internal::CaptureStderr();
    // This is the call that raises, and the next one must do nothing. Both still return true, so
    // the failure shows in the output and in GetIsStopped, not in the result.
    EXPECT_TRUE(oNode.DoEvalNode());
    EXPECT_TRUE(oNode.DoEvalNode());
    const std::string strErr = testing::internal::GetCapturedStderr();
    const std::string strStopped =
        ContextLine(strPath) +
        "PyDfnNode: node 'counter' stopped; saving its script makes it anew\n";
    // Guards the subtraction below: the sizes are unsigned, so a shorter output would wrap round
    // to a huge length.
    ASSERT_GT(strErr.size(), strStopped.size());
    EXPECT_THAT(strErr.substr(0, strErr.size() - strStopped.size()),
                Traceback(strPath, 7, "KeyError: 'gone'", false));
    EXPECT_EQ(strErr.substr(strErr.size() - strStopped.size()), strStopped);
    EXPECT_TRUE(oNode.GetIsStopped());
    // The script file has not changed, but a stopped node must be made anew in the next rebuild,
    // so it may not be kept.
    EXPECT_FALSE(oNode.GetMayBeKept());
    // Two entries after three evaluations: the stopped node no longer calls its callback.
    EXPECT_EQ(Repr("len(calls)"), "2");
    EXPECT_EQ(FloatOutPort(oNode, "out")->GetValue(), 2.0f);
}

TEST_F(PyDfnNodeReloadTest, FailingCallOfTheNodeInTheCallbackPrintsItsMessageOnce) {
    // The callback catches the error itself, so Python reports nothing. The node has to notice its
    // own failed call in order to stop.
    const std::string strPath = WriteScript("def evaluate(node=dfnNode):\n"
                                            "    try:\n"
                                            "        node.getInPortValue('nothing')\n"
                                            "    except RuntimeError:\n"
                                            "        pass\n"
                                            "dfnNode.registerEvalCallback(evaluate)\n");
    PyDfnNode oNode(strPath);
    oNode.SetNameForNameable("reader");
    testing::internal::CaptureStderr();
    oNode.DoEvalNode();
    // The second evaluation must add no output, since the node stopped in the first.
    oNode.DoEvalNode();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "PyDfnNode::pyGetInPortValue(): Port name \"nothing\" not registered!\n" +
                  ContextLine(strPath) +
                  "PyDfnNode: node 'reader' stopped; saving its script makes it anew\n");
}

TEST_F(PyDfnNodeReloadTest, MissingCallbackStopsTheNode) {
    // A script without a callback is accepted at construction; the lack shows at the first
    // evaluation.
    const std::string strPath = WriteScript("pass\n");
    PyDfnNode oNode(strPath);
    oNode.SetNameForNameable("idle");
    testing::internal::CaptureStderr();
    oNode.DoEvalNode();
    oNode.DoEvalNode();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "PyDfnNode::DoEvalNode(): Evaluation callback not registered!\n" +
                  ContextLine(strPath) +
                  "PyDfnNode: node 'idle' stopped; saving its script makes it anew\n");
}

// The node's lines stay one line each whatever its graph file named it, as the graph's messages do.
TEST_F(PyDfnNodeReloadTest, StoppedNodesNameWithControlCharactersAreEscaped) {
    const std::string strPath = WriteScript("pass\n");
    PyDfnNode::Context oContext;
    // A real line break in the name and an escape character in the type. The expected output holds
    // them as visible text, a backslash followed by n or x1b, so neither can split a line or steer
    // a terminal.
    oContext.strName = "id\nle";
    oContext.strType = "Py\x1b[2J";
    PyDfnNode oNode(strPath, oContext);
    oNode.SetNameForNameable("id\nle");
    testing::internal::CaptureStderr();
    oNode.DoEvalNode();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "PyDfnNode::DoEvalNode(): Evaluation callback not registered!\n"
              "  in node 'id\\nle' (Py\\x1b[2J), script " +
                  strPath +
                  "\n"
                  "PyDfnNode: node 'id\\nle' stopped; saving its script makes it anew\n");
}

TEST_F(PyDfnNodeReloadTest, NodeMayBeKeptWhileItsScriptReadsAsItRan) {
    const std::string strPath = WriteScript("value = 0.2\n");
    PyDfnNode oNode(strPath);
    EXPECT_TRUE(oNode.GetMayBeKept());
    // The new text is as long as the old one, so a comparison of sizes would miss the change. The
    // temporary stream closes at the end of the statement, which puts the text in the file before
    // the check.
    std::ofstream(strPath) << "value = 0.9\n";
    EXPECT_FALSE(oNode.GetMayBeKept());
    std::ofstream(strPath) << "value = 0.2\n";
    // Restoring the old text makes the node keepable again, so it is the content that counts and
    // not the time of writing.
    EXPECT_TRUE(oNode.GetMayBeKept());
    std::remove(strPath.c_str());
    // A script that can no longer be read counts as changed.
    EXPECT_FALSE(oNode.GetMayBeKept());
}

TEST_F(PyDfnNodeReloadTest, FailedRebuildPutsTheNamespaceBack) {
    PyRun_SimpleString("shared = 1\nkept = [1]\n");
    PyDfnNodeCreate oCreate;
    oCreate.BeginRebuild();
    // Covers four kinds of change between the two calls: a name rebound, an object changed in
    // place, a name added and a name deleted.
    PyRun_SimpleString("shared = 2\nkept.append(2)\nextra = 3\ndel kept\n");
    oCreate.EndRebuild(false);
    EXPECT_EQ(Repr("shared"), "1");
    // The name comes back bound to the same list, which still holds the 2 appended meanwhile.
    // Names are restored, but the contents of the objects behind them are not.
    EXPECT_EQ(Repr("kept"), "[1, 2]");
    EXPECT_EQ(Repr("'extra' in globals()"), "False");

    oCreate.BeginRebuild();
    PyRun_SimpleString("shared = 2\n");
    oCreate.EndRebuild(true);
    // After a successful rebuild the new bindings stay.
    EXPECT_EQ(Repr("shared"), "2");
}

TEST_F(PyDfnNodeReloadTest, SourceFileIsTheScript) {
    VistaPropertyList oParams;
    VistaPropertyList oNodeParams;
    oNodeParams.SetValue("path", "scripts/node.py");
    oParams.SetPropertyListValue("param", oNodeParams);
    EXPECT_EQ(PyDfnNodeCreate().GetSourceFiles(oParams),
              (std::vector<std::string>{"scripts/node.py"}));
    // A list without param yields no files, whereas CreateNode treats the missing path as an
    // error.
    EXPECT_TRUE(PyDfnNodeCreate().GetSourceFiles(VistaPropertyList()).empty());
}

// Rebuilding a graph of Python nodes again and again, as --watch does.
class PyDfnNodeRebuildTest : public PyDfnNodeReloadTest {
protected:
    // The creator must be registered before the graph is built, because the XML refers to it by
    // the type Python. The counter keeps its number in a closure, not in the shared namespace, so
    // the count lasts just as long as its node and a count that goes on proves the node was kept.
    void SetUp() override {
        PyDfnNodeReloadTest::SetUp();
        VdfnNodeFactory::GetSingleton()->SetNodeCreator("Python", new PyDfnNodeCreate);
        m_strCounter = WriteScript("def setup(node):\n"
                                   "    node.registerOutPortFloat('count')\n"
                                   "    state = {'n': 0}\n"
                                   "    def evaluate():\n"
                                   "        state['n'] += 1\n"
                                   "        node.setOutPortValue('count', state['n'])\n"
                                   "    node.registerEvalCallback(evaluate)\n"
                                   "setup(dfnNode)\n");
        // Reserves a file and its path; WriteChanging fills it with the real script before the
        // graph is built.
        m_strChanging = WriteScript("");
        WriteChanging(0);
        const std::string strXml = GraphXml(true);
        m_oRunning.Build(strXml);
    }
    void TearDown() override {
        // The graph goes first, while its creator is still registered. The list on sys is dropped
        // by hand because it is an attribute of the sys module, not a name in the script
        // namespace.
        m_oRunning.Reset();
        VdfnNodeFactory::GetSingleton()->UnSetNodeCreator("Python");
        PyRun_SimpleString("import sys\nsys.__dict__.pop('dfn_callbacks', None)\n");
        PyDfnNodeReloadTest::TearDown();
    }

    // The script of the node "changing": its callback keeps a sizeable object in its closure
    // and a weak reference to itself where the test finds it. With strOnNode it also stores
    // the callback on its node, as node.NAME, which closes a cycle through the node.
    void WriteChanging(int nVersion, const std::string& strOnNode = "",
                       const std::string& strLastLine = "") {
        // The published sum is count + version. The term len(payload) * 0 adds nothing but makes
        // the closure hold the list, so a leaked callback costs noticeable memory. The slice [-1:]
        // keeps one older reference, so the list has at most two entries: index 0 for the previous
        // callback and -1 for the newest. It lives on sys because a failed rebuild puts the script
        // namespace back. strLastLine runs after setup and can fail a script whose node is already
        // complete.
        std::ofstream(m_strChanging)
            << "import sys, weakref\n"
               "def setup(node, version="
            << nVersion
            << "):\n"
               "    node.registerInPortFloat('count')\n"
               "    node.registerOutPortFloat('sum')\n"
               "    payload = list(range(1000))\n"
               "    def evaluate():\n"
               "        node.setOutPortValue('sum', node.getInPortValue('count') + version\n"
               "                             + len(payload) * 0)\n"
               "    node.registerEvalCallback(evaluate)\n"
               "    sys.dfn_callbacks = getattr(sys, 'dfn_callbacks', [])[-1:] + "
               "[weakref.ref(evaluate)]\n"
            << (strOnNode.empty() ? "" : "    node." + strOnNode + " = evaluate\n")
            << "setup(dfnNode)\n"
            << strLastLine;
    }

    std::string GraphXml(bool bWithChanging) const {
        std::string strXml = "<graph>\n  <node name=\"counter\" type=\"Python\"><param path=\"" +
                             m_strCounter + "\"/></node>\n";
        // The edge is added together with its target, since it would otherwise name a node the
        // graph does not have.
        if (bWithChanging)
            strXml += "  <node name=\"changing\" type=\"Python\"><param path=\"" + m_strChanging +
                      "\"/></node>\n  <edge fromnode=\"counter\" fromport=\"count\" "
                      "tonode=\"changing\" toport=\"count\"/>\n";
        return strXml + "</graph>\n";
    }

    static long CountPythonObjects() {
        // Collecting first removes cycles that are merely waiting for the collector, which would
        // otherwise count as leaks.
        PyRun_SimpleString("import gc\ngc.collect()\n");
        return std::stol(Repr("len(__import__('gc').get_objects())"));
    }

    static long ResidentKiB() {
        long nPages = 0;
        long nResident = 0;
        // The second number in statm is the resident size in pages. With pages of 4096 bytes each
        // counts as 4 KiB, so 500 pages give 2000 KiB.
        std::ifstream("/proc/self/statm") >> nPages >> nResident;
        return nResident * (sysconf(_SC_PAGESIZE) / 1024);
    }

    std::string m_strCounter;
    std::string m_strChanging;
    RebuiltGraph m_oRunning;
};

TEST_F(PyDfnNodeRebuildTest, KeptNodeKeepsCountingAndChangedScriptRunsAnew) {
    m_oRunning->EvaluateGraph(0.0);
    m_oRunning->EvaluateGraph(0.1);
    // Remembered so that the check after the rebuild can tell the same object from an equal one
    // made anew.
    IVdfnNode* pCounter = m_oRunning->GetNodeByName("counter");
    WriteChanging(100);
    const VdfnGraphRebuilder::Result oResult = m_oRunning.Rebuild(GraphXml(true));
    // The streamed part is evaluated just when the assertion fails, so front() is not called on an
    // empty vector.
    ASSERT_TRUE(oResult.vecErrors.empty()) << oResult.vecErrors.front();
    EXPECT_EQ(oResult.nKept, 1u);
    EXPECT_EQ(oResult.nMade, 1u);
    EXPECT_EQ(oResult.nEdges, 1u);
    EXPECT_EQ(m_oRunning->GetNodeByName("counter"), pCounter);
    m_oRunning->EvaluateGraph(0.2);
    // Two evaluations before the rebuild and one after it make 3; a counter made anew would show
    // 1. The changed node adds its version, 3 + 100 = 103.
    EXPECT_EQ(FloatOutPort(*pCounter, "count")->GetValue(), 3.0f);
    EXPECT_EQ(FloatOutPort(*m_oRunning->GetNodeByName("changing"), "sum")->GetValue(), 103.0f);
    // The callback of the node made anew is gone with its node.
    EXPECT_EQ(Repr("sys.dfn_callbacks[0]() is None"), "True");
}

// The graph counts what it evaluates: a node that stopped is evaluated no more.
TEST_F(PyDfnNodeRebuildTest, StoppedNodeIsNotEvaluatedAfterTheRunItStoppedIn) {
    // The callback raises in its second call, so the five runs below must reach it just twice.
    const std::string strFailing = WriteScript("calls = []\n"
                                               "def evaluate():\n"
                                               "    calls.append(1)\n"
                                               "    if len(calls) == 2:\n"
                                               "        raise KeyError('gone')\n"
                                               "dfnNode.registerEvalCallback(evaluate)\n");
    // Replaces the graph from SetUp with one that holds the failing node alone.
    m_oRunning.Build("<graph>\n  <node name=\"failing\" type=\"Python\"><param path=\"" +
                     strFailing + "\"/></node>\n</graph>\n");
    testing::internal::CaptureStderr();
    for (int nRun = 0; nRun < 5; ++nRun)
        m_oRunning->EvaluateGraph(0.1 * nRun, VdfnGraph::PROBE_COUNT);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(m_oRunning->GetNode(0)->GetIsStopped());
    // The run in which the node failed still counts as an evaluation, which makes 2; the remaining
    // three runs pass it over.
    EXPECT_EQ(m_oRunning->GetNodeStatistics()[0].nEvaluations, 2u);
    EXPECT_EQ(Repr("len(calls)"), "2");
}

TEST_F(PyDfnNodeRebuildTest, RemovedNodeLeavesNoPythonObjectReachable) {
    m_oRunning->EvaluateGraph(0.0);
    const VdfnGraphRebuilder::Result oResult = m_oRunning.Rebuild(GraphXml(false));
    ASSERT_TRUE(oResult.vecErrors.empty()) << oResult.vecErrors.front();
    // The callback and what it refers to may form cycles, which go away when the collector runs
    // and not at the last release.
    PyRun_SimpleString("import gc\ngc.collect()\n");
    EXPECT_EQ(Repr("sys.dfn_callbacks[-1]() is None"), "True");
}

// The collector cannot see into a Boost.Python instance's dict, so what closes a cycle there
// has to be let go of when the node is.
TEST_F(PyDfnNodeRebuildTest, NodeThatHoldsItsOwnCallbackIsFreedWithIt) {
    // Sets node.cb to evaluate, whose closure in turn holds the node: a cycle that runs through
    // the instance itself.
    WriteChanging(1, "cb");
    ASSERT_TRUE(m_oRunning.Rebuild(GraphXml(true)).vecErrors.empty());
    m_oRunning->EvaluateGraph(0.0);
    const VdfnGraphRebuilder::Result oResult = m_oRunning.Rebuild(GraphXml(false));
    ASSERT_TRUE(oResult.vecErrors.empty()) << oResult.vecErrors.front();
    PyRun_SimpleString("import gc\ngc.collect()\n");
    EXPECT_EQ(Repr("sys.dfn_callbacks[-1]() is None"), "True");
}

TEST_F(PyDfnNodeRebuildTest, ScriptThatFailsAfterItsNodeHeldItsCallbackLeavesNothing) {
    // The added line raises after setup has registered the callback and stored it on the node, so
    // the failed node already holds a complete cycle.
    WriteChanging(1, "cb", "raise ValueError('after the callback')\n");
    ASSERT_EQ(m_oRunning.Rebuild(GraphXml(true)).vecErrors.size(), 1u);
    PyRun_SimpleString("import gc\ngc.collect()\n");
    // The list on sys is not put back by the failed rebuild, so its last entry still refers to the
    // failed node's callback.
    EXPECT_EQ(Repr("sys.dfn_callbacks[-1]() is None"), "True");
}

TEST_F(PyDfnNodeRebuildTest, ScriptFailingInARebuildLeavesTheRunningGraph) {
    m_oRunning->EvaluateGraph(0.0);
    IVdfnNode* pChanging = m_oRunning->GetNodeByName("changing");
    // Also overwrites the list on sys before failing, so this test makes no use of the weak
    // references.
    std::ofstream(m_strChanging) << "import sys\n"
                                    "sys.dfn_callbacks = None\n"
                                    "raise ValueError('half done')\n";
    const VdfnGraphRebuilder::Result oResult = m_oRunning.Rebuild(GraphXml(true));
    ASSERT_EQ(oResult.vecErrors.size(), 1u);
    // The node changing stands on the third line that GraphXml writes, after the graph tag and the
    // counter.
    EXPECT_THAT(oResult.vecErrors[0],
                testing::StartsWith("graph.xml:3: node 'changing' (Python): Traceback"));
    EXPECT_THAT(oResult.vecErrors[0], testing::EndsWith("\nValueError: half done"));
    EXPECT_EQ(m_oRunning->GetNodeByName("changing"), pChanging);
    m_oRunning->EvaluateGraph(0.1);
    // The old node goes on working: the counter reaches 2 in its second evaluation, and the
    // version written in SetUp adds 0.
    EXPECT_EQ(FloatOutPort(*pChanging, "sum")->GetValue(), 2.0f);
}

TEST_F(PyDfnNodeRebuildTest, ThousandRebuildsLeaveMemoryAndPythonObjectsAsAfterTen) {
    long nObjectsAfterTen = 0;
    long nResidentAfterTen = 0;
    for (int nRebuild = 1; nRebuild <= 1000; ++nRebuild) {
        // A new version number changes the text in each round, so the node changing is made anew
        // every time while the counter is kept.
        WriteChanging(nRebuild);
        ASSERT_NE(m_oRunning.Rebuild(GraphXml(true)).pGraph.get(), m_oRunning.Get());
        m_oRunning->EvaluateGraph(nRebuild);
        // The baseline is taken after ten rounds, so that what the first rebuilds set up once does
        // not count as growth.
        if (nRebuild == 10) {
            nObjectsAfterTen = CountPythonObjects();
            nResidentAfterTen = ResidentKiB();
        }
    }
    // The counter has lived through all the rebuilds and stands at 1000; the last version adds
    // another 1000.
    EXPECT_EQ(FloatOutPort(*m_oRunning->GetNodeByName("changing"), "sum")->GetValue(), 2000.0f);
    // A few objects of the interpreter's own come and go; one per rebuild would be 990.
    EXPECT_LE(CountPythonObjects(), nObjectsAfterTen + 10);
    // Under the address sanitizer freed memory is held back on purpose.
    if (!SbSanitized) {
        // The limit is 1 MiB for 990 rebuilds. The pointers of a 1000-entry list take 8000 bytes
        // on a 64-bit system, so one leaked payload per rebuild would come to more than 7 MiB.
        EXPECT_LT(ResidentKiB() - nResidentAfterTen, 1024);
    }
}
} // namespace
