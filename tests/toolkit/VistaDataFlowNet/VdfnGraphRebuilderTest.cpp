/*
 * Checks what happens to a running graph when it is rebuilt from a changed description: which
 * nodes are kept, which are made anew, and how ports are bound afterwards. The fixture registers
 * small node types with the process-wide factory, Start builds and evaluates a first graph, and
 * the tests then call Rebuild. Kept nodes are recognised by their unchanged addresses, so each
 * test takes its pointers before the rebuild. A creator writes the start and end of each rebuild
 * to a shared list that is cleared before each test. Failing rebuilds must leave the old graph
 * bound and able to run.
 */
#include "common/RebuiltGraph.h"
#include "common/TestCases.h"
#include "common/TestNodes.h"

#include <VistaAspects/VistaPropertyList.h>
#include <VistaDataFlowNet/VdfnGraph.h>
#include <VistaDataFlowNet/VdfnGraphBuilder.h>
#include <VistaDataFlowNet/VdfnGraphLoader.h>
#include <VistaDataFlowNet/VdfnGraphRebuilder.h>
#include <VistaDataFlowNet/VdfnNodeFactory.h>
#include <VistaDataFlowNet/VdfnParameterReader.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// What the creators heard of rebuilds, in order: "begin", "built" or "failed".
std::vector<std::string> SvecRebuildEvents;

// Takes the parameters "gain" and "offset", which its nodes ignore.
class ObservingCreator : public TVdfnDefaultNodeCreate<TestSourceNode> {
public:
    // These are the parameter names that the descriptions below set on RebuildSource. As the nodes
    // ignore the values, a node made anew for another value differs only in being a new object.
    std::optional<std::vector<VdfnParameterSpec>> GetParameters() const override {
        return std::vector<VdfnParameterSpec>{{"gain", "a number", "1"},
                                              {"offset", "a number", "0"}};
    }
    // Only RebuildSource is registered with this creator, so the tests expect one "begin" and one
    // end event for a rebuild, however many nodes and types it involves.
    void BeginRebuild() override { SvecRebuildEvents.push_back("begin"); }
    void EndRebuild(bool bBuilt) override {
        SvecRebuildEvents.push_back(bBuilt ? "built" : "failed");
    }
};

// A source that never lets a rebuild keep it, as a node whose script changed.
class ChangedSourceNode : public TestSourceNode {
public:
    bool GetMayBeKept() const override { return false; }
};

// A sink with a second in-port, "other", which takes int ports only.
class IntSinkNode : public TestSinkNode {
public:
    // Adds to the inherited port "in", which gives the list "in, other" in the expected
    // UnknownPort error.
    IntSinkNode() { RegisterInPortPrototype("other", new TVdfnPortTypeCompare<TVdfnPort<int>>); }
};

// Supplies an int out-port for the sink's "other" port. It has no value of its own to compute; the
// tests look only at how its port is bound.
class IntSourceNode : public IVdfnNode {
public:
    IntSourceNode() { RegisterOutPort("out", new TVdfnPort<int>); }
    bool DoEvalNode() override { return true; }
};

// Thrown by a node as none of the exceptions nodes report with, as a request to end the run is.
struct Interruption {};

// Throws while its ports are prepared, so the exception strikes in the middle of a rebuild and has
// to pass through it instead of ending up in vecErrors.
class InterruptingNode : public TestSourceNode {
public:
    bool PreparePorts() override { throw Interruption(); }
};

class VdfnGraphRebuilderTest : public testing::Test {
protected:
    // Runs once for each test suite that uses this fixture, including the two parameterised ones
    // derived from it. The names matter to the UnknownType case, which expects four of them next
    // to each other in the factory's list: a new name that is listed between them breaks that
    // case.
    static void SetUpTestSuite() {
        VdfnNodeFactory* pFactory = VdfnNodeFactory::GetSingleton();
        pFactory->SetNodeCreator("RebuildSource", new ObservingCreator);
        pFactory->SetNodeCreator("RebuildChangedSource",
                                 new TVdfnDefaultNodeCreate<ChangedSourceNode>);
        pFactory->SetNodeCreator("RebuildSink", new TVdfnDefaultNodeCreate<IntSinkNode>);
        pFactory->SetNodeCreator("RebuildIntSource", new TVdfnDefaultNodeCreate<IntSourceNode>);
        pFactory->SetNodeCreator("RebuildUnreportedThrow",
                                 new TVdfnDefaultNodeCreate<InterruptingNode>);
    }
    // The factory outlives the suite, so the types are taken out again. The list has to name each
    // type that SetUpTestSuite registers.
    static void TearDownTestSuite() {
        VdfnNodeFactory* pFactory = VdfnNodeFactory::GetSingleton();
        for (const char* pcType : {"RebuildSource", "RebuildChangedSource", "RebuildSink",
                                   "RebuildIntSource", "RebuildUnreportedThrow"})
            pFactory->UnSetNodeCreator(pcType);
    }
    // The list is global to the tests here, so events of an earlier test would otherwise count in
    // the next one.
    void SetUp() override { SvecRebuildEvents.clear(); }

    // Builds the running graph.
    void Start(const std::string& strXml) {
        m_oRunning.Build(strXml);
        // Keeps EvaluateGraph from being called through a null pointer when the description could
        // not be built.
        ASSERT_NE(m_oRunning.Get(), nullptr);
        // This first run is part of every node's history: the tests count evaluations from here
        // and use later times, 2.0 and 3.0, for their own runs.
        m_oRunning->EvaluateGraph(1.0);
    }

    // Gives null if the node is not a T. A node of a derived type is found too, so a
    // ChangedSourceNode can be fetched as a TestSourceNode.
    template <class T> T* Node(const std::string& strName) const {
        return dynamic_cast<T*>(m_oRunning->GetNodeByName(strName));
    }

    RebuiltGraph m_oRunning;
};

// The starting point for the change cases below, which replace only the source's line. The gain of
// "1" is what they differ from.
const char* const SpcSourceAndSink = R"(<graph>
  <node name="source" type="RebuildSource"><param gain="1"/></node>
  <node name="sink" type="RebuildSink"/>
  <edge fromnode="source" fromport="out" tonode="sink" toport="in"/>
</graph>)";

TEST_F(VdfnGraphRebuilderTest, UnchangedNodesGoOnWithTheirValuesCountersAndState) {
    Start(SpcSourceAndSink);
    TestSourceNode* pSource = Node<TestSourceNode>("source");
    IntSinkNode* pSink = Node<IntSinkNode>("sink");
    // Publishing and evaluating before the rebuild gives the source a value and a counter that a
    // freshly made node would not have.
    pSource->Publish(3.0f);
    m_oRunning->EvaluateGraph(2.0);
    const unsigned int nCounter = pSource->m_pOut->GetUpdateCounter();

    const VdfnGraphRebuilder::Result oResult = m_oRunning.Rebuild(R"(<graph>
  <node name="source" type="RebuildSource"><param gain="1"/></node>
  <node name="sink" type="RebuildSink"/>
  <node name="second" type="RebuildSink"/>
  <edge fromnode="source" fromport="out" tonode="sink" toport="in"/>
  <edge fromnode="source" fromport="out" tonode="second" toport="in"/>
</graph>)");
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    ASSERT_TRUE(oResult.vecErrors.empty()) << oResult.vecErrors.front();
    EXPECT_EQ(oResult.nKept, 2u);
    EXPECT_EQ(oResult.nMade, 1u);
    EXPECT_EQ(oResult.nEdges, 2u);
    // Equal addresses show that these are the same objects and not new ones with copied state.
    EXPECT_EQ(Node<TestSourceNode>("source"), pSource);
    EXPECT_EQ(Node<IntSinkNode>("sink"), pSink);
    EXPECT_EQ(pSource->m_pOut->GetValue(), 3.0f);
    EXPECT_EQ(pSource->m_pOut->GetUpdateCounter(), nCounter);
    // Still the one evaluation from Start: neither the run at 2.0 nor the rebuild itself evaluated
    // the source. The run at 3.0 below raises the count to 2.
    EXPECT_EQ(pSource->m_nEvaluations, 1);

    // The new graph evaluates each of its nodes once to begin with, as any new graph does.
    m_oRunning->EvaluateGraph(3.0);
    EXPECT_EQ(Node<IntSinkNode>("second")->m_fLastSeen, 3.0f);
    EXPECT_EQ(pSink->m_fLastSeen, 3.0f);
    EXPECT_EQ(pSource->m_nEvaluations, 2);
    EXPECT_EQ(pSource->GetUpdateTimeStamp(), 3.0);
    EXPECT_EQ(SvecRebuildEvents, (std::vector<std::string>{"begin", "built"}));
}

TEST_F(VdfnGraphRebuilderTest, KeptNodesGoOnWithTheirStatistics) {
    Start(SpcSourceAndSink);
    TestSourceNode* pSource = Node<TestSourceNode>("source");
    m_oRunning->EvaluateGraph(2.0, VdfnGraph::PROBE_TIME);
    pSource->Publish(3.0f);
    m_oRunning->EvaluateGraph(3.0, VdfnGraph::PROBE_TIME);
    const std::vector<VdfnGraph::NodeStatistics> vecBefore = m_oRunning->GetNodeStatistics();
    ASSERT_EQ(vecBefore.size(), 2u);

    // The new sink "other" is put first, which moves the source from position 0 to 1 and the sink
    // from 1 to 2. Statistics carried over by position instead of by node would therefore end up
    // with the wrong node.
    const VdfnGraphRebuilder::Result oResult = m_oRunning.Rebuild(R"(<graph>
  <node name="other" type="RebuildSink"/>
  <node name="source" type="RebuildSource"><param gain="1"/></node>
  <node name="sink" type="RebuildSink"/>
  <edge fromnode="source" fromport="out" tonode="sink" toport="in"/>
  <edge fromnode="source" fromport="out" tonode="other" toport="in"/>
</graph>)");
    ASSERT_TRUE(oResult.vecErrors.empty()) << oResult.vecErrors.front();
    // Read before the new graph is evaluated, since another run would change the numbers of the
    // kept nodes.
    const std::vector<VdfnGraph::NodeStatistics> vecAfter = m_oRunning->GetNodeStatistics();
    ASSERT_EQ(vecAfter.size(), 3u);
    for (std::size_t n = 0; n < vecAfter.size(); ++n) {
        const std::string strName = m_oRunning->GetNode(n)->GetNameForNameable();
        const VdfnGraph::NodeStatistics& rAfter = vecAfter[n];
        // Default-constructed statistics are what the newly made node is expected to have.
        const VdfnGraph::NodeStatistics oNone;
        // Looked up by name, because positions differ between the two graphs. In vecBefore the
        // source is at 0 and the sink at 1, as in SpcSourceAndSink.
        const VdfnGraph::NodeStatistics& rExpected =
            strName == "other" ? oNone : vecBefore[strName == "source" ? 0 : 1];
        EXPECT_EQ(rAfter.nEvaluations, rExpected.nEvaluations) << strName;
        EXPECT_EQ(rAfter.nTimedEvaluations, rExpected.nTimedEvaluations) << strName;
        EXPECT_EQ(rAfter.nTimedNanoseconds, rExpected.nTimedNanoseconds) << strName;
        EXPECT_EQ(rAfter.nLongestNanoseconds, rExpected.nLongestNanoseconds) << strName;
        EXPECT_EQ(rAfter.nWaitNanoseconds, rExpected.nWaitNanoseconds) << strName;
    }
    // Makes sure that the comparisons above did not merely match zeros with zeros.
    EXPECT_GT(vecAfter[0].nEvaluations + vecAfter[1].nEvaluations + vecAfter[2].nEvaluations, 0u);
}

TEST_F(VdfnGraphRebuilderTest, KeptNodesAreBoundToTheNewEdgesOnly) {
    Start(R"(<graph>
  <node name="first" type="RebuildSource"/>
  <node name="counts" type="RebuildIntSource"/>
  <node name="second" type="RebuildSource"/>
  <node name="sink" type="RebuildSink"/>
  <edge fromnode="first" fromport="out" tonode="sink" toport="in"/>
  <edge fromnode="counts" fromport="out" tonode="sink" toport="other"/>
</graph>)");
    IntSinkNode* pSink = Node<IntSinkNode>("sink");
    // Three things change at once: "counts" is gone, the sink's "in" moves from "first" to
    // "second", and nothing feeds "other" any more. All three remaining nodes keep their name,
    // type and parameters, so none is made anew.
    const VdfnGraphRebuilder::Result oResult = m_oRunning.Rebuild(R"(<graph>
  <node name="first" type="RebuildSource"/>
  <node name="second" type="RebuildSource"/>
  <node name="sink" type="RebuildSink"/>
  <edge fromnode="second" fromport="out" tonode="sink" toport="in"/>
</graph>)");
    ASSERT_TRUE(oResult.vecErrors.empty()) << oResult.vecErrors.front();
    EXPECT_EQ(oResult.nKept, 3u);
    EXPECT_EQ(oResult.nMade, 0u);
    EXPECT_EQ(Node<IntSinkNode>("sink"), pSink);
    EXPECT_EQ(pSink->GetInPort("in"), Node<TestSourceNode>("second")->m_pOut);
    // A kept node must lose a binding that has no edge in the new description. Here the old one
    // led to a port of "counts", which is no longer in the graph.
    EXPECT_EQ(pSink->GetInPort("other"), nullptr);
    // Checks that the new binding carries data too: the value has to arrive from "second", which
    // fed nothing before.
    Node<TestSourceNode>("second")->Publish(5.0f);
    m_oRunning->EvaluateGraph(2.0);
    EXPECT_EQ(pSink->m_fLastSeen, 5.0f);
}

struct ChangeCase : NamedCase {
    // The source node of SpcSourceAndSink as it is now.
    const char* pcSource;
};

class VdfnGraphRebuilderChangeTest : public VdfnGraphRebuilderTest,
                                     public testing::WithParamInterface<ChangeCase> {};

TEST_P(VdfnGraphRebuilderChangeTest, ChangedNodeIsMadeAnewAndFeedsTheKeptOnes) {
    Start(SpcSourceAndSink);
    TestSourceNode* pOldSource = Node<TestSourceNode>("source");
    IntSinkNode* pSink = Node<IntSinkNode>("sink");
    // The sink and the edge stay as in SpcSourceAndSink, so only the source can count as changed:
    // one node kept, one made.
    const VdfnGraphRebuilder::Result oResult = m_oRunning.Rebuild(
        std::string("<graph>\n  ") + GetParam().pcSource +
        "\n  <node name=\"sink\" type=\"RebuildSink\"/>\n"
        "  <edge fromnode=\"source\" fromport=\"out\" tonode=\"sink\" toport=\"in\"/>\n"
        "</graph>");
    ASSERT_TRUE(oResult.vecErrors.empty()) << oResult.vecErrors.front();
    EXPECT_EQ(oResult.nKept, 1u);
    EXPECT_EQ(oResult.nMade, 1u);
    EXPECT_EQ(Node<IntSinkNode>("sink"), pSink);
    TestSourceNode* pNewSource = Node<TestSourceNode>("source");
    // The old pointer is only compared here, not followed, because the rebuild has replaced its
    // node.
    EXPECT_NE(pNewSource, pOldSource);
    // The kept sink has to be bound to the new source's port, not to that of the node it replaces.
    EXPECT_EQ(pSink->GetInPort("in"), pNewSource->m_pOut);
}

// Any difference in the node's type, parameter names or values is enough, even though the nodes
// ignore their parameters. "ParameterAdded" keeps gain at "1" and still leads to a new node, as
// does leaving the parameters out.
INSTANTIATE_TEST_SUITE_P(
    Changes, VdfnGraphRebuilderChangeTest,
    testing::Values(
        ChangeCase{"OtherParameterValue",
                   R"(<node name="source" type="RebuildSource"><param gain="2"/></node>)"},
        ChangeCase{"OtherParameterName",
                   R"(<node name="source" type="RebuildSource"><param offset="1"/></node>)"},
        ChangeCase{
            "ParameterAdded",
            R"(<node name="source" type="RebuildSource"><param gain="1" offset="0"/></node>)"},
        ChangeCase{"ParametersGone", R"(<node name="source" type="RebuildSource"/>)"},
        ChangeCase{"OtherType", R"(<node name="source" type="RebuildChangedSource"/>)"}),
    CaseName());

TEST_F(VdfnGraphRebuilderTest, NodeThatMayNotBeKeptIsMadeAnew) {
    const char* pcXml = R"(<graph>
  <node name="source" type="RebuildChangedSource"/>
  <node name="sink" type="RebuildSink"/>
  <edge fromnode="source" fromport="out" tonode="sink" toport="in"/>
</graph>)";
    Start(pcXml);
    TestSourceNode* pOldSource = Node<TestSourceNode>("source");
    // The description is the same text as before, so only the node's own GetMayBeKept can be the
    // reason for making it anew.
    const VdfnGraphRebuilder::Result oResult = m_oRunning.Rebuild(pcXml);
    EXPECT_EQ(oResult.nKept, 1u);
    EXPECT_EQ(oResult.nMade, 1u);
    EXPECT_NE(Node<TestSourceNode>("source"), pOldSource);
}

// A graph that gave up a node already is rebuilt without it: the node is another graph's, and
// the description's node of that name is made anew.
TEST_F(VdfnGraphRebuilderTest, ANodeTheGraphReleasedAlreadyIsMadeAnew) {
    VdfnNodeFactory* pFactory = VdfnNodeFactory::GetSingleton();
    const VdfnGraphDescription oDescription =
        VdfnGraphLoader::ParseString(SpcSourceAndSink, "graph.xml");
    const std::unique_ptr<VdfnGraph> pOld = VdfnGraphBuilder(pFactory).Build(oDescription);
    // Position 0 is the source, the first node described. Holding it until the end of the test
    // keeps its address in use, so the new source cannot get the same one and the comparison below
    // means something.
    const std::unique_ptr<IVdfnNode> pReleased(pOld->ReleaseNode(0));
    // The same description is passed twice, so nothing counts as changed in it and only the
    // released node has to be made. The sink is still in the old graph and is kept.
    const VdfnGraphRebuilder::Result oResult =
        VdfnGraphRebuilder(pFactory).Rebuild(*pOld, oDescription, oDescription);
    ASSERT_NE(oResult.pGraph, nullptr);
    EXPECT_EQ(oResult.nKept, 1u);
    EXPECT_EQ(oResult.nMade, 1u);
    EXPECT_NE(oResult.pGraph->GetNodeByName("source"), pReleased.get());
}

// However a rebuild ends, the creators hear of its end.
TEST_F(VdfnGraphRebuilderTest, ARebuildThatThrowsTellsTheCreatorsItFailed) {
    Start(SpcSourceAndSink);
    TestSourceNode* pSource = Node<TestSourceNode>("source");
    IntSinkNode* pSink = Node<IntSinkNode>("sink");
    // The source and the sink are unchanged and could be kept; "odd" then throws during the
    // rebuild. The old graph must still own both and have them bound as before.
    EXPECT_THROW(m_oRunning.Rebuild(R"(<graph>
  <node name="source" type="RebuildSource"><param gain="1"/></node>
  <node name="sink" type="RebuildSink"/>
  <node name="odd" type="RebuildUnreportedThrow"/>
  <edge fromnode="source" fromport="out" tonode="sink" toport="in"/>
</graph>)"),
                 Interruption);
    EXPECT_EQ(SvecRebuildEvents, (std::vector<std::string>{"begin", "failed"}));
    EXPECT_EQ(pSink->GetInPort("in"), pSource->m_pOut);
    // Running the old graph once more shows that it still passes values on, beyond having the
    // right pointers.
    pSource->Publish(2.0f);
    m_oRunning->EvaluateGraph(2.0);
    EXPECT_EQ(pSink->m_fLastSeen, 2.0f);
}

struct BrokenCase : NamedCase {
    const char* pcXml;
    // A matcher and not a string, because the UnknownType message contains a list that depends on
    // what else is registered. The other cases give plain strings, which have to match in full.
    testing::Matcher<const std::string&> oError;
};

class VdfnGraphRebuilderBrokenTest : public VdfnGraphRebuilderTest,
                                     public testing::WithParamInterface<BrokenCase> {};

TEST_P(VdfnGraphRebuilderBrokenTest, FailedRebuildLeavesTheRunningGraphAsItWas) {
    Start(R"(<graph>
  <node name="source" type="RebuildSource"/>
  <node name="counts" type="RebuildIntSource"/>
  <node name="sink" type="RebuildSink"/>
  <edge fromnode="source" fromport="out" tonode="sink" toport="in"/>
  <edge fromnode="counts" fromport="out" tonode="sink" toport="other"/>
</graph>)");
    // Pointers into the running graph are taken before the rebuild. They stay valid for the checks
    // below only because a failed rebuild leaves the graph and its nodes in place.
    TestSourceNode* pSource = Node<TestSourceNode>("source");
    IntSinkNode* pSink = Node<IntSinkNode>("sink");
    IVdfnPort* pCounts = Node<IntSourceNode>("counts")->GetOutPort("out");
    const VdfnGraph* pRunning = m_oRunning.Get();

    const VdfnGraphRebuilder::Result oResult = m_oRunning.Rebuild(GetParam().pcXml);
    EXPECT_EQ(oResult.pGraph, nullptr);
    // Exactly one error is expected, so a follow-up message for the same mistake would fail the
    // test as well.
    EXPECT_THAT(oResult.vecErrors, testing::ElementsAre(GetParam().oError));
    EXPECT_EQ(SvecRebuildEvents, (std::vector<std::string>{"begin", "failed"}));
    EXPECT_EQ(m_oRunning.Get(), pRunning);
    // Both of the sink's bindings are checked, although the broken descriptions leave out
    // "counts": an attempt that had begun to rebind the sink would show here.
    EXPECT_EQ(pSink->GetInPort("in"), pSource->m_pOut);
    EXPECT_EQ(pSink->GetInPort("other"), pCounts);

    // Nothing to prepare again: the sink is evaluated only for its changed input.
    const int nEvaluations = pSink->m_nEvaluations;
    // No source has published since the last run, so the sink must not be evaluated. A sink that
    // was left marked as new or changed by the failed attempt would raise the count.
    m_oRunning->EvaluateGraph(2.0);
    EXPECT_EQ(pSink->m_nEvaluations, nEvaluations);
    pSource->Publish(4.0f);
    m_oRunning->EvaluateGraph(3.0);
    EXPECT_EQ(pSink->m_fLastSeen, 4.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Broken, VdfnGraphRebuilderBrokenTest,
    testing::Values(
        BrokenCase{"UnknownPort", R"(<graph>
  <node name="source" type="RebuildSource"/>
  <node name="sink" type="RebuildSink"/>
  <edge fromnode="source" fromport="out" tonode="sink" toport="nothing"/>
</graph>)",
                   "graph.xml:4: node 'sink' (RebuildSink) has no in-port 'nothing' (its in-ports: "
                   "in, other)"},
        BrokenCase{"TypeMismatch", R"(<graph>
  <node name="source" type="RebuildSource"/>
  <node name="sink" type="RebuildSink"/>
  <edge fromnode="source" fromport="out" tonode="sink" toport="other"/>
</graph>)",
                   "graph.xml:4: out-port 'out' of node 'source' carries float, but in-port "
                   "'other' of node 'sink' takes int"},
        BrokenCase{"UnknownOutPort", R"(<graph>
  <node name="source" type="RebuildSource"/>
  <node name="sink" type="RebuildSink"/>
  <node name="again" type="RebuildSink"/>
  <edge fromnode="sink" fromport="out" tonode="again" toport="in"/>
</graph>)",
                   "graph.xml:5: node 'sink' (RebuildSink) has no out-port 'out' (it has no "
                   "out-ports)"},
        BrokenCase{"UnknownType", R"(<graph>
  <node name="source" type="RebuildSource"/>
  <node name="sink" type="NoSuchType"/>
</graph>)",
                   // The factory is the process's: other tests' types may be listed too.
                   testing::AllOf(
                       testing::StartsWith("graph.xml:3: node 'sink' has the unknown type "
                                           "'NoSuchType' (registered types: "),
                       testing::HasSubstr(
                           "RebuildChangedSource, RebuildIntSource, RebuildSink, RebuildSource"),
                       testing::EndsWith(")"))}),
    CaseName());
} // namespace
