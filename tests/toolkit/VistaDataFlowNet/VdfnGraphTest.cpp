/*
 * Checks when a graph activates, prepares, evaluates, skips, reports and frees its nodes, mostly
 * by having probe nodes write to a shared log that is compared run by run. A fixture test collects
 * nodes with Add, hands them to a graph with Make and evaluates with Run, which returns what that
 * run logged; Connect binds ports directly on the nodes, before or after Make. The pointers from
 * Add stay usable while the graph owns the nodes, so tests change flags, scores, bindings and
 * throw points between runs. Parameterized suites cover the invalid-node report and the statistics
 * of probed runs.
 */
#include "common/TestCases.h"
#include "common/TestNodes.h"

#include <VistaBase/VistaExceptionBase.h>
#include <VistaDataFlowNet/VdfnCompose3DVectorNode.h>
#include <VistaDataFlowNet/VdfnGraph.h>
#include <VistaDataFlowNet/VdfnWaitTime.h>

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

namespace {
// A node that writes down what the graph does with it. In-ports "a" and "b" (float) are optional
// unless required; out "out" (float).
class ProbeNode : public IVdfnNode {
public:
    ProbeNode(std::vector<std::string>* pvecLog, bool bRequireInputs = false)
        : m_pvecLog(pvecLog), m_bRequireInputs(bRequireInputs), m_pOut(new TVdfnPort<float>) {
        RegisterOutPort("out", m_pOut);
        RegisterInPortPrototype("a", new TVdfnPortTypeCompare<TVdfnPort<float>>);
        RegisterInPortPrototype("b", new TVdfnPortTypeCompare<TVdfnPort<float>>);
    }
    // The base class is still whole while this body runs, so the name can be logged. The log must
    // outlive the node, unless the node was built with a null log.
    ~ProbeNode() override { Log("delete"); }

    // A refusal through m_bAccept wins over the bindings: a node with both in-ports bound is still
    // invalid when the flag is false. Without required inputs the flag alone decides.
    bool GetIsValid() const override {
        return m_bAccept && (!m_bRequireInputs || (GetInPort("a") != nullptr && GetInPort("b")));
    }
    bool PrepareEvaluationRun() override {
        // Counted before the throw, so a failed attempt counts too.
        ++m_nPrepares;
        if (m_eThrow == THROW_IN_PREPARE)
            throw std::runtime_error("cannot prepare");
        return GetIsValid();
    }
    // The answer is the same for both in-ports. It decides whether an unbound one is named in the
    // report or passed over as optional.
    bool GetIsInPortRequired(const std::string&) const override { return m_bRequireInputs; }
    bool DoEvalNode() override {
        // std::to_string writes six decimals, so 0.5 becomes "0.500000" and is cut to "0.50". Two
        // decimals remain only for times from 0 to below 10, the range the tests stay in.
        Log("eval@" + std::to_string(GetUpdateTimeStamp()).substr(0, 4));
        // A Vista exception here and std::runtime_error in the other two places, so that both
        // kinds pass through the graph's error handling.
        if (m_eThrow == THROW_IN_EVALUATION)
            VISTA_THROW("evaluation failed on purpose");
        return m_bResult;
    }
    bool GetIsMasterSim() const override { return m_bMasterSim; }
    void OnActivation(double dTime) override {
        // Thrown before logging, so a failed activation leaves no "on@" entry; the tests of partly
        // activated graphs rely on that.
        if (m_eThrow == THROW_IN_ACTIVATION)
            throw std::runtime_error("cannot activate");
        Log("on@" + std::to_string(dTime).substr(0, 4));
    }
    void OnDeactivation(double dTime) override { Log("off@" + std::to_string(dTime).substr(0, 4)); }

    // Writes the out-port with the node's present stamp. Called between runs, it makes nodes bound
    // to the port run next time, unless they go by a score of their own.
    void Publish(float fValue) { m_pOut->SetValue(fValue, GetUpdateTimeStamp()); }
    void Log(const std::string& strWhat) {
        if (m_pvecLog != nullptr)
            m_pvecLog->push_back(GetNameForNameable() + " " + strWhat);
    }

    // Not owned; the fixture's nodes share one log, which is what makes their order visible. Null
    // turns logging off.
    std::vector<std::string>* m_pvecLog;
    bool m_bRequireInputs;
    // Kept so that tests can bind this port to other nodes' in-ports and write it directly.
    TVdfnPort<float>* m_pOut;
    int m_nPrepares = 0;
    bool m_bAccept = true;
    // What DoEvalNode returns; false makes the run report failure.
    bool m_bResult = true;
    bool m_bMasterSim = false;
    // Picks the one call that throws. It is read at each call, so a test can set it back to
    // THROW_NEVER and let the next run succeed.
    enum eThrow {
        THROW_NEVER,
        THROW_IN_ACTIVATION,
        THROW_IN_PREPARE,
        THROW_IN_EVALUATION
    } m_eThrow = THROW_NEVER;
};

// A probe with a score of its own, which it may declare or not; it counts the calls.
class ScoringNode : public ProbeNode {
public:
    using ProbeNode::ProbeNode;
    bool GetHasOwnUpdateNeededScore() const override { return m_bDeclared; }
    // The call is const, hence the mutable counter. The tests use the count to prove that the
    // graph asks once per run, or not at all when no score is declared.
    unsigned int CalcUpdateNeededScore() const override {
        ++m_nScoreCalls;
        return m_nScore;
    }

    bool m_bDeclared = true;
    unsigned int m_nScore = 0;
    mutable int m_nScoreCalls = 0;
};

// Holds the nodes until Make, then the graph that owns them, and the log they write to.
class VdfnGraphTest : public testing::Test {
protected:
    // Node may be a subclass of ProbeNode with the same constructor arguments. The type given to
    // the graph is "Probe" in any case, which is why messages about a ScoringNode would say
    // "(Probe)" as well.
    template <class Node = ProbeNode>
    Node* Add(const std::string& strName, bool bRequireInputs = false) {
        auto* pNode = new Node(&m_vecLog, bRequireInputs);
        pNode->SetNameForNameable(strName);
        // Ownership passes to the vector and later to the graph, but the node stays where it is in
        // memory, so the returned pointer remains good until the node is freed.
        m_vecNodes.push_back({std::unique_ptr<IVdfnNode>(pNode), "Probe"});
        return pNode;
    }
    // ASSERT_TRUE needs a function returning void. A failure leaves Connect but not the calling
    // test, which goes on and is marked as failed.
    static void Connect(ProbeNode* pFrom, ProbeNode* pTo, const std::string& strInPort) {
        ASSERT_TRUE(pTo->SetInPort(strInPort, pFrom->m_pOut));
    }
    void Make() {
        // The nodes move out of m_vecNodes, so further Add calls collect for the next graph. That
        // graph is built before the assignment frees the one it replaces. The edge list is empty
        // because Connect has bound the ports, or will do so later.
        m_pGraph = std::make_unique<VdfnGraph>("g.xml", std::move(m_vecNodes),
                                               std::vector<VdfnGraph::Edge>());
    }
    // The log of one run, emptied for the next.
    std::vector<std::string> Run(double dTime) {
        // Drops what came before this run, such as the entries of a run that threw.
        m_vecLog.clear();
        m_pGraph->EvaluateGraph(dTime);
        // A member is not moved implicitly on return. The move leaves the log empty, so what is
        // logged afterwards, as in a later destruction, stands alone. The result of EvaluateGraph
        // is dropped; tests that need it call the graph themselves.
        return std::move(m_vecLog);
    }

    // Declared first and so destroyed last: the nodes still held by the vector or the graph log
    // their "delete" while the fixture is torn down.
    std::vector<std::string> m_vecLog;
    std::vector<VdfnGraph::Node> m_vecNodes;
    std::unique_ptr<VdfnGraph> m_pGraph;
};

using Log = std::vector<std::string>;
} // namespace

TEST_F(VdfnGraphTest, FirstRunActivatesThenEvaluatesEveryNodeInTheGivenOrder) {
    Add("c");
    Add("a");
    Add("b");
    Make();
    // All activations come before the first evaluation, and both follow the order of Add rather
    // than the names.
    EXPECT_EQ(Run(0.5), (Log{"c on@0.50", "a on@0.50", "b on@0.50", "c eval@0.50", "a eval@0.50",
                             "b eval@0.50"}));
}

TEST_F(VdfnGraphTest, UnchangedNodesAreSkippedAndChangedInputsEvaluateAgain) {
    ProbeNode* pSource = Add("source");
    ProbeNode* pSink = Add("sink");
    Connect(pSource, pSink, "a");
    Make();
    Run(0.0);
    // Both nodes ran at 0.0 and nothing was written since, so the log stays empty.
    EXPECT_EQ(Run(1.0), Log{});
    pSource->Publish(3.0f);
    // Writing its own out-port does not make the source run; only the reader of that port does.
    EXPECT_EQ(Run(2.0), Log{"sink eval@2.00"});
    EXPECT_EQ(Run(3.0), Log{});
}

TEST_F(VdfnGraphTest, EveryRunStampsEveryNodeEvaluatedOrNot) {
    ProbeNode* pIdle = Add("idle");
    ProbeNode* pInvalid = Add("invalid");
    pInvalid->m_bAccept = false;
    Make();
    // Keeps the report on the invalid node out of the test's output. Google Test allows one
    // capture at a time, so each must be ended by GetCapturedStderr before the next begins.
    testing::internal::CaptureStderr();
    Run(1.0);
    Run(2.5);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(pIdle->GetUpdateTimeStamp(), 2.5);
    EXPECT_EQ(pInvalid->GetUpdateTimeStamp(), 2.5);
}

TEST_F(VdfnGraphTest, NodesWithTheEvaluationFlagRunEveryTime) {
    Add("plain");
    Add("always")->SetEvaluationFlag(true);
    Make();
    Run(0.0);
    // No input changed and nothing is bound: the flag alone causes this evaluation.
    EXPECT_EQ(Run(1.0), Log{"always eval@1.00"});
    EXPECT_EQ(Run(2.0), Log{"always eval@2.00"});
    m_pGraph->GetNodeByName("always")->SetEvaluationFlag(false);
    EXPECT_EQ(Run(3.0), Log{});
}

TEST_F(VdfnGraphTest, ANodeWithAScoreOfItsOwnIsAskedInEveryRunAndRunsWhenItChanges) {
    ProbeNode* pSource = Add("source");
    auto* pScoring = Add<ScoringNode>("scoring");
    Connect(pSource, pScoring, "a");
    Make();
    EXPECT_EQ(Run(0.0),
              (Log{"source on@0.00", "scoring on@0.00", "source eval@0.00", "scoring eval@0.00"}));
    // Its own score counts, not its inputs.
    pSource->Publish(1.0f);
    // The source's new value would make an ordinary node run, but the declared score is still 0,
    // as in the run before.
    EXPECT_EQ(Run(1.0), Log{});
    pScoring->m_nScore = 1;
    EXPECT_EQ(Run(2.0), Log{"scoring eval@2.00"});
    EXPECT_EQ(Run(3.0), Log{});
    for (unsigned int n = 2; n < 6; ++n) {
        pScoring->m_nScore = n;
        EXPECT_EQ(Run(3.0 + n), Log{"scoring eval@" + std::to_string(3.0 + n).substr(0, 4)});
    }
    // One call per run, the first included: four runs at 0, 1, 2 and 3, then four in the loop at 5
    // to 8.
    EXPECT_EQ(pScoring->m_nScoreCalls, 8);
}

TEST_F(VdfnGraphTest, ANodeThatDeclaresNoScoreOfItsOwnKeepsTheSumOfItsInputs) {
    ProbeNode* pSource = Add("source");
    auto* pScoring = Add<ScoringNode>("scoring");
    // Set before Make, so the graph never sees this node declare a score.
    pScoring->m_bDeclared = false;
    Connect(pSource, pScoring, "a");
    Make();
    Run(0.0);
    pScoring->m_nScore = 7;
    // The 7 goes unnoticed, since the graph does not ask for it; the count of 0 below confirms
    // that.
    EXPECT_EQ(Run(1.0), Log{});
    pSource->Publish(1.0f);
    EXPECT_EQ(Run(2.0), Log{"scoring eval@2.00"});
    EXPECT_EQ(pScoring->m_nScoreCalls, 0);
}

TEST_F(VdfnGraphTest, TheEvaluationFlagWinsOverAScoreOfItsOwn) {
    auto* pScoring = Add<ScoringNode>("scoring");
    pScoring->SetEvaluationFlag(true);
    Make();
    Run(0.0);
    // The score is still 0, so without the flag this run would skip the node.
    EXPECT_EQ(Run(1.0), Log{"scoring eval@1.00"});
    pScoring->SetEvaluationFlag(false);
    // Clearing the flag leaves no evaluation pending: the score has not changed since the last
    // run.
    EXPECT_EQ(Run(2.0), Log{});
    pScoring->m_nScore = 3;
    EXPECT_EQ(Run(3.0), Log{"scoring eval@3.00"});
}

TEST_F(VdfnGraphTest, AStampSetOnANodeHoldsUntilTheNextRun) {
    ProbeNode* pNode = Add("node");
    Make();
    Run(1.0);
    pNode->SetUpdateTimeStamp(7.0);
    EXPECT_EQ(pNode->GetUpdateTimeStamp(), 7.0);
    pNode->SetEvaluationFlag(true);
    // The entry carries 2.00, not 7.00, so the run sets its stamp before it evaluates, even when
    // that is earlier than the stamp found on the node.
    EXPECT_EQ(Run(2.0), Log{"node eval@2.00"});
    EXPECT_EQ(pNode->GetUpdateTimeStamp(), 2.0);
}

TEST_F(VdfnGraphTest, ANodeIsPreparedOnceUntilItsBindingsChange) {
    ProbeNode* pSource = Add("source");
    ProbeNode* pSink = Add("sink");
    Make();
    Run(0.0);
    Run(1.0);
    EXPECT_EQ(pSource->m_nPrepares, 1);
    EXPECT_EQ(pSink->m_nPrepares, 1);

    // A new binding is new input, whatever the port's counter says.
    Connect(pSource, pSink, "a");
    // The source has not written its port, so the binding alone is the reason for this evaluation.
    EXPECT_EQ(Run(2.0), Log{"sink eval@2.00"});
    EXPECT_EQ(pSink->m_nPrepares, 2);
    EXPECT_EQ(Run(3.0), Log{});
    // Belongs to no graph and has no log, so neither its use nor its end shows up in the expected
    // entries.
    ProbeNode oOther(nullptr);
    oOther.Publish(1.0f);
    // Both ports have now been written once, so the number of writes cannot give the exchange
    // away; the graph has to notice the binding itself.
    pSource->Publish(1.0f);
    ASSERT_TRUE(pSink->SetInPort("a", oOther.m_pOut));
    EXPECT_EQ(Run(4.0), Log{"sink eval@4.00"});
    // Prepared at first, after the first binding and after the exchange. The source's bindings
    // never changed, so it stays at 1.
    EXPECT_EQ(pSink->m_nPrepares, 3);
    EXPECT_EQ(pSource->m_nPrepares, 1);
}

TEST_F(VdfnGraphTest, InPortsRegisteredAfterTheGraphWasMadeAreWatchedToo) {
    ProbeNode* pSource = Add("source");
    ProbeNode* pGrowing = Add("growing");
    // Placed behind the growing node to show that one node's additional in-port does not upset the
    // watching of the next node's inputs.
    ProbeNode* pAfter = Add("after");
    Connect(pSource, pAfter, "a");
    Make();
    Run(0.0);
    ProbeNode oOther(nullptr);
    // The graph was made when this node had two in-ports; "c" is a third it has to pick up by
    // itself.
    ASSERT_TRUE(pGrowing->RegisterInPortPrototype("c", new TVdfnPortTypeCompare<TVdfnPort<float>>));
    Connect(pSource, pGrowing, "a");
    Connect(pSource, pGrowing, "b");
    ASSERT_TRUE(pGrowing->SetInPort("c", oOther.m_pOut));
    // Three new bindings lead to a single evaluation. "after" is left alone, as its input is
    // unchanged.
    EXPECT_EQ(Run(1.0), Log{"growing eval@1.00"});
    oOther.Publish(1.0f);
    EXPECT_EQ(Run(2.0), Log{"growing eval@2.00"});
    pSource->Publish(1.0f);
    // One write reaches both readers, through "a" and "b" of the first and "a" of the second, and
    // each runs once.
    EXPECT_EQ(Run(3.0), (Log{"growing eval@3.00", "after eval@3.00"}));
    EXPECT_EQ(Run(4.0), Log{});
}

TEST_F(VdfnGraphTest, PreparingAheadReportsInvalidNodesWithoutEvaluatingAnything) {
    Add("source");
    Add("sink", true);
    Make();
    testing::internal::CaptureStderr();
    m_pGraph->PrepareNodes();
    // The second call finds the nodes prepared, so the expected text holds the line just once.
    m_pGraph->PrepareNodes();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "g.xml: node 'sink' (Probe) is not valid: in-ports 'a', 'b' are not connected\n");
    // The first run finds the nodes prepared: nothing is reported again.
    testing::internal::CaptureStderr();
    // Preparing does not activate, so the activations appear here. The invalid sink is activated
    // like the source but not evaluated.
    EXPECT_EQ(Run(0.0), (Log{"source on@0.00", "sink on@0.00", "source eval@0.00"}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(VdfnGraphTest, InvalidNodesAreNeverEvaluatedAndReportedOnce) {
    ProbeNode* pSource = Add("source");
    ProbeNode* pSink = Add("sink", true);
    Make();
    testing::internal::CaptureStderr();
    EXPECT_EQ(Run(0.0), (Log{"source on@0.00", "sink on@0.00", "source eval@0.00"}));
    // Makes the source run every time, so the next log proves that the run took place while the
    // sink was skipped.
    pSource->SetEvaluationFlag(true);
    EXPECT_EQ(Run(1.0), Log{"source eval@1.00"});
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "g.xml: node 'sink' (Probe) is not valid: in-ports 'a', 'b' are not connected\n");

    // Bound now, it becomes valid and is evaluated for the first time.
    Connect(pSource, pSink, "a");
    Connect(pSource, pSink, "b");
    EXPECT_EQ(Run(2.0), (Log{"source eval@2.00", "sink eval@2.00"}));

    // Invalid once more: skipped again, but not reported a second time.
    testing::internal::CaptureStderr();
    // Removing a binding makes the node be prepared again, and with "b" missing it is invalid once
    // more.
    ASSERT_TRUE(pSink->RemInPort("b"));
    EXPECT_EQ(Run(3.0), Log{"source eval@3.00"});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

namespace {
// One way for a node to be invalid, with the exact text expected on stderr.
struct InvalidCase : NamedCase {
    // Otherwise "a" and "b" are optional, and the node refuses whatever it is given.
    bool bRequired;
    bool bBindA;
    bool bBindB;
    const char* pcReport;
};

class VdfnGraphInvalidReportTest : public testing::TestWithParam<InvalidCase> {};
} // namespace

TEST_P(VdfnGraphInvalidReportTest, NamesGraphNodeTypeAndTheUnboundInPorts) {
    const InvalidCase& oCase = GetParam();
    auto* pSource = new ProbeNode(nullptr);
    pSource->SetNameForNameable("src");
    auto* pNode = new ProbeNode(nullptr, oCase.bRequired);
    pNode->SetNameForNameable("cc");
    // Works out who is to blame. With inputs required and one unbound this is true, so the missing
    // binding alone makes the node invalid. With both bound, true && !true gives false, and the
    // node refuses although connected. Without required inputs it is false whatever is bound.
    pNode->m_bAccept = oCase.bRequired && !(oCase.bBindA && oCase.bBindB);
    if (oCase.bBindA)
        pNode->SetInPort("a", pSource->m_pOut);
    if (oCase.bBindB)
        pNode->SetInPort("b", pSource->m_pOut);
    std::vector<VdfnGraph::Node> vecNodes;
    vecNodes.push_back({std::unique_ptr<IVdfnNode>(pSource), "Source"});
    // The type in the report is this string, not the C++ class, which is ProbeNode for both nodes.
    vecNodes.push_back({std::unique_ptr<IVdfnNode>(pNode), "ColorChanger"});
    VdfnGraph oGraph("graph.xml", std::move(vecNodes), {});
    testing::internal::CaptureStderr();
    oGraph.EvaluateGraph(0.0);
    // The whole output is compared, so the valid source must not be mentioned.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), oCase.pcReport);
}

// The cases go through the wordings: one in-port, several in-ports, a refusal with everything
// bound, and a refusal with an optional in-port left open.
INSTANTIATE_TEST_SUITE_P(
    Reports, VdfnGraphInvalidReportTest,
    testing::Values(
        InvalidCase{"OneUnbound", true, true, false,
                    "graph.xml: node 'cc' (ColorChanger) is not valid: in-port 'b' is not "
                    "connected\n"},
        InvalidCase{"TwoUnbound", true, false, false,
                    "graph.xml: node 'cc' (ColorChanger) is not valid: in-ports 'a', 'b' are not "
                    "connected\n"},
        InvalidCase{"AllBoundButRefused", true, true, true,
                    "graph.xml: node 'cc' (ColorChanger) is not valid: it refuses its inputs "
                    "although all its in-ports are connected\n"},
        InvalidCase{"OnlyOptionalUnboundButRefused", false, true, false,
                    "graph.xml: node 'cc' (ColorChanger) is not valid: it refuses its inputs "
                    "although all the in-ports it needs are connected\n"}),
    CaseName());

// The report is one line however the file names the node: a line end or a terminal's escape in
// its name or type is quoted escaped, as in the problems of building.
TEST(VdfnGraphInvalidReportEscapeTest, NamesWithControlCharactersStayOnOneLine) {
    auto* pNode = new ProbeNode(nullptr, true);
    // The hex escape ends at '[', which is no hex digit, so the name holds the escape character
    // followed by "[2J".
    pNode->SetNameForNameable("c\nc\x1b[2J");
    std::vector<VdfnGraph::Node> vecNodes;
    vecNodes.push_back({std::unique_ptr<IVdfnNode>(pNode), "Color\tChanger"});
    VdfnGraph oGraph("graph.xml", std::move(vecNodes), {});
    testing::internal::CaptureStderr();
    oGraph.EvaluateGraph(0.0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "graph.xml: node 'c\\nc\\x1b[2J' (Color\\tChanger) is not valid: in-ports 'a', 'b' "
              "are not connected\n");
}

TEST(VdfnGraphInvalidReasonTest, NamesOnlyTheInPortsTheNodeNeeds) {
    auto* pSource = new ProbeNode(nullptr);
    // A real node rather than a probe, because its in-ports are not all required.
    auto* pVector = new VdfnCompose3DVectorNode;
    ASSERT_TRUE(pVector->SetInPort("x", pSource->m_pOut));
    ASSERT_TRUE(pVector->SetInPort("y", pSource->m_pOut));
    std::vector<VdfnGraph::Node> vecNodes;
    vecNodes.push_back({std::unique_ptr<IVdfnNode>(pSource), "Probe"});
    vecNodes.push_back({std::unique_ptr<IVdfnNode>(pVector), "Compose3DVector"});
    VdfnGraph oGraph("g.xml", std::move(vecNodes), {});
    testing::internal::CaptureStderr();
    oGraph.PrepareNodes();
    testing::internal::GetCapturedStderr();
    // "w" is optional: only "z" keeps the node from being valid.
    EXPECT_EQ(oGraph.GetInvalidReason(1), "in-port 'z' is not connected");
}

TEST_F(VdfnGraphTest, AFailedEvaluationFailsTheRunButTheOthersStillRun) {
    Add("fails")->m_bResult = false;
    Add("works");
    Make();
    m_vecLog.clear();
    // Called directly, since Run drops the result. The failing node comes first, so the second
    // entry for "works" shows that the run went on after it.
    EXPECT_FALSE(m_pGraph->EvaluateGraph(0.0));
    EXPECT_EQ(m_vecLog,
              (Log{"fails on@0.00", "works on@0.00", "fails eval@0.00", "works eval@0.00"}));
    // Nothing evaluated, nothing failed.
    EXPECT_TRUE(m_pGraph->EvaluateGraph(1.0));
}

// What a node throws names the node it came from, whichever kind of exception it is.
TEST_F(VdfnGraphTest, AThrowFromANodeNamesTheNodeItCameFrom) {
    Add("preparing")->m_eThrow = ProbeNode::THROW_IN_PREPARE;
    Make();
    EXPECT_THROW(m_pGraph->PrepareNodes(), VdfnNodeError);

    // A graph of a calm node and one that throws, run once: what it threw, as the run throws it.
    const auto Thrown = [this](const char* pcName, ProbeNode::eThrow eWhen) {
        // Each call collects two nodes anew, and Make replaces the graph of the call before.
        Add("calm");
        Add(pcName)->m_eThrow = eWhen;
        Make();
        try {
            m_pGraph->EvaluateGraph(0.0);
        } catch (const VdfnNodeError& e) {
            // A copy, because the caught exception ends with this handler.
            return std::optional<VdfnNodeError>(e);
        }
        // Empty when nothing was thrown, which the ASSERT_TRUE after each call turns into a clear
        // failure.
        return std::optional<VdfnNodeError>();
    };
    const std::optional<VdfnNodeError> oPreparing =
        Thrown("preparing", ProbeNode::THROW_IN_PREPARE);
    ASSERT_TRUE(oPreparing.has_value());
    // The text is the graph's name, a colon and the message: "g.xml" + ": " + "node 'preparing'
    // (Probe): cannot prepare". GetMessage leaves the graph out.
    EXPECT_STREQ(oPreparing->what(), "g.xml: node 'preparing' (Probe): cannot prepare");
    EXPECT_EQ(oPreparing->GetGraph(), "g.xml");
    EXPECT_EQ(oPreparing->GetNode(), "preparing");
    EXPECT_EQ(oPreparing->GetMessage(), "node 'preparing' (Probe): cannot prepare");

    const std::optional<VdfnNodeError> oEvaluating =
        Thrown("evaluating", ProbeNode::THROW_IN_EVALUATION);
    ASSERT_TRUE(oEvaluating.has_value());
    EXPECT_STREQ(oEvaluating->what(),
                 "g.xml: node 'evaluating' (Probe): evaluation failed on purpose");

    const std::optional<VdfnNodeError> oActivating =
        Thrown("activating", ProbeNode::THROW_IN_ACTIVATION);
    ASSERT_TRUE(oActivating.has_value());
    EXPECT_STREQ(oActivating->what(), "g.xml: node 'activating' (Probe): cannot activate");
}

// The nodes before the one whose activation threw are active, and only they are deactivated.
TEST_F(VdfnGraphTest, AGraphDeactivatesOnlyTheNodesItActivated) {
    Add("first");
    Add("second")->m_eThrow = ProbeNode::THROW_IN_ACTIVATION;
    Add("third");
    Make();
    EXPECT_THROW(m_pGraph->EvaluateGraph(1.0), VdfnNodeError);
    m_pGraph.reset();
    // "second" threw before logging and "third" was never reached, so neither has an "on" or "off"
    // entry. All three are still freed, last one first.
    EXPECT_EQ(m_vecLog, (Log{"first on@1.00", "first off@1.00", "third delete", "second delete",
                             "first delete"}));
}

TEST_F(VdfnGraphTest, TheRunAfterAThrowingActivationActivatesTheRestBeginningWithThatNode) {
    Add("first");
    ProbeNode* pSecond = Add("second");
    pSecond->m_eThrow = ProbeNode::THROW_IN_ACTIVATION;
    Add("third");
    Make();
    EXPECT_THROW(m_pGraph->EvaluateGraph(1.0), VdfnNodeError);
    pSecond->m_eThrow = ProbeNode::THROW_NEVER;
    // "first" is not activated twice, yet it is evaluated here for the first time, because the
    // throwing run stopped before any evaluation.
    EXPECT_EQ(Run(2.0), (Log{"second on@2.00", "third on@2.00", "first eval@2.00",
                             "second eval@2.00", "third eval@2.00"}));
    EXPECT_EQ(Run(3.0), Log{});
}

// Preparing ahead or in a run, a node whose preparation threw is not prepared: each run tries
// again, throwing again while the cause lasts, and evaluates the node once it is gone.
TEST_F(VdfnGraphTest, ANodeWhosePreparationThrewIsPreparedAgainByTheNextRun) {
    ProbeNode* pNode = Add("node");
    pNode->m_eThrow = ProbeNode::THROW_IN_PREPARE;
    Make();
    EXPECT_THROW(m_pGraph->PrepareNodes(), VdfnNodeError);
    EXPECT_THROW(m_pGraph->EvaluateGraph(1.0), VdfnNodeError);
    EXPECT_THROW(m_pGraph->EvaluateGraph(2.0), VdfnNodeError);
    // One attempt by PrepareNodes and one by each of the two runs.
    EXPECT_EQ(pNode->m_nPrepares, 3);
    EXPECT_FALSE(m_pGraph->GetIsNodeValid(0));
    // A node that could not be prepared is not valid, but it has no reason either; that text
    // belongs to nodes that were prepared and found invalid.
    EXPECT_EQ(m_pGraph->GetInvalidReason(0), "");
    pNode->m_eThrow = ProbeNode::THROW_NEVER;
    EXPECT_EQ(Run(3.0), Log{"node eval@3.00"});
    EXPECT_EQ(pNode->m_nPrepares, 4);
    EXPECT_TRUE(m_pGraph->GetIsNodeValid(0));
}

TEST_F(VdfnGraphTest, DestructionDeactivatesAtTheLastRunTimeThenFreesConsumersFirst) {
    Add("first");
    Add("second");
    Make();
    Run(1.0);
    Run(2.0);
    m_pGraph.reset();
    // Deactivation follows the given order and freeing the reverse, so a node reading the port of
    // an earlier one is gone before it. Run emptied the log, hence no older entries.
    EXPECT_EQ(m_vecLog,
              (Log{"first off@2.00", "second off@2.00", "second delete", "first delete"}));
}

TEST_F(VdfnGraphTest, AGraphThatNeverRanIsNeitherActivatedNorDeactivated) {
    Add("only");
    Make();
    m_pGraph.reset();
    EXPECT_EQ(m_vecLog, Log{"only delete"});
}

TEST_F(VdfnGraphTest, RecordsWhichNodesAreMasterOnly) {
    Add("everywhere");
    Add("master")->m_bMasterSim = true;
    Make();
    EXPECT_FALSE(m_pGraph->GetIsMasterSim(0));
    EXPECT_TRUE(m_pGraph->GetIsMasterSim(1));
}

// A cluster rank other than the master: the master-only node is neither evaluated nor reported,
// and what reads its out-port runs when that port is written from outside.
TEST_F(VdfnGraphTest, SkippingMasterOnlyNodesLeavesThemOutOfEveryRun) {
    ProbeNode* pMaster = Add("master");
    pMaster->m_bMasterSim = true;
    // The flag would make the node run every time, so its absence from the logs is due to the
    // skipping alone.
    pMaster->SetEvaluationFlag(true);
    ProbeNode* pReader = Add("reader");
    Connect(pMaster, pReader, "a");
    Make();
    m_pGraph->SetSkipsMasterSim(true);
    testing::internal::CaptureStderr();
    // Skipping leaves out the evaluation, not the activation.
    EXPECT_EQ(Run(0.0), (Log{"master on@0.00", "reader on@0.00", "reader eval@0.00"}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Skipped, not broken.
    EXPECT_TRUE(m_pGraph->GetIsNodeValid(0));
    EXPECT_EQ(m_pGraph->GetInvalidReason(0), "");
    EXPECT_EQ(Run(1.0), Log{});
    pMaster->m_pOut->SetValue(2.0f);
    // The changed counter marks the port as new, as a write from outside does, and the reader runs
    // although the master node did not.
    pMaster->m_pOut->SetUpdateCounter(7);
    EXPECT_EQ(Run(2.0), Log{"reader eval@2.00"});
}

TEST_F(VdfnGraphTest, AnswersForItsNodes) {
    ProbeNode* pA = Add("a");
    ProbeNode* pB = Add("b");
    Make();
    EXPECT_EQ(m_pGraph->GetName(), "g.xml");
    EXPECT_EQ(m_pGraph->GetNumNodes(), 2u);
    EXPECT_EQ(m_pGraph->GetNode(0), pA);
    EXPECT_EQ(m_pGraph->GetNode(1), pB);
    // An index past the end gives null rather than an error, as does an unknown name.
    EXPECT_EQ(m_pGraph->GetNode(2), nullptr);
    EXPECT_EQ(m_pGraph->GetNodeByName("b"), pB);
    EXPECT_EQ(m_pGraph->GetNodeByName("c"), nullptr);
    EXPECT_EQ(m_pGraph->GetNodeType(1), "Probe");
}

// Outside any graph the node keeps the time of the graph's last run, and what is set on it
// stays with the node.
TEST_F(VdfnGraphTest, AReleasedNodeOutlivesItsGraph) {
    Add("released");
    Make();
    Run(5.0);
    // ReleaseNode hands over a raw pointer that the caller must free, so it goes straight into a
    // unique_ptr.
    const std::unique_ptr<IVdfnNode> pReleased(m_pGraph->ReleaseNode(0));
    m_pGraph.reset();
    EXPECT_EQ(pReleased->GetUpdateTimeStamp(), 5.0);
    pReleased->SetEvaluationFlag(true);
    EXPECT_TRUE(pReleased->GetEvaluationFlag());
}

TEST_F(VdfnGraphTest, AnswersForTheNodesItKeepsAfterReleasingOne) {
    Add("released", true);
    ProbeNode* pKept = Add("kept");
    Make();
    m_pGraph->PrepareNodes();
    const std::unique_ptr<IVdfnNode> pReleased(m_pGraph->ReleaseNode(0));
    EXPECT_EQ(m_pGraph->GetNode(0), nullptr);
    EXPECT_EQ(m_pGraph->GetNodeByName("released"), nullptr);
    EXPECT_EQ(m_pGraph->GetNodeByName("kept"), pKept);
    EXPECT_EQ(m_pGraph->GetInvalidReason(0), "");
    // The released node leaves an empty slot: the count stays 2 and the index of "kept" stays 1.
    // Its reason for being invalid goes with it.
    EXPECT_EQ(m_pGraph->GetNumNodes(), 2u);
}

// As in a rebuild: the new graph takes the node over before the old one releases it.
TEST_F(VdfnGraphTest, ANodeReleasedAfterANewGraphTookItOverStaysWithTheNewGraph) {
    ProbeNode* pNode = Add("kept");
    Make();
    Run(1.0);
    std::vector<VdfnGraph::Node> vecNodes;
    // Two owners hold the node from here until the old graph releases it. Destroying that graph
    // before the release would free the node twice.
    vecNodes.push_back({std::unique_ptr<IVdfnNode>(pNode), "Probe"});
    VdfnGraph oNew("new.xml", std::move(vecNodes), std::vector<VdfnGraph::Edge>());
    m_pGraph->ReleaseNode(0);
    m_pGraph.reset();
    m_vecLog.clear();
    oNew.EvaluateGraph(2.0);
    oNew.EvaluateGraph(3.0);
    pNode->SetEvaluationFlag(true);
    oNew.EvaluateGraph(4.0);
    // The new graph activates and evaluates the node as its own, whatever the old one did. At 3.0
    // nothing changed; at 4.0 the flag, set after the old graph was gone, takes effect in the new
    // one.
    EXPECT_EQ(m_vecLog, (Log{"kept on@2.00", "kept eval@2.00", "kept eval@4.00"}));
    EXPECT_EQ(pNode->GetUpdateTimeStamp(), 4.0);
}

namespace {
// Reports a wait of a fixed length in every evaluation, as the Python node does for its lock.
class WaitingNode : public IVdfnNode {
public:
    bool DoEvalNode() override {
        // Adds 1000 nanoseconds when the evaluation is timed and nothing otherwise, so the
        // expected wait is exact and needs no real waiting.
        VdfnWaitTime::Add(VdfnWaitTime::IsMeasuring() ? 1000 : 0);
        return true;
    }
};

struct ProbeCase : NamedCase {
    VdfnGraph::eProbe eWhat;
    bool bTimes;
};

// WithParamInterface adds just the parameter. TestWithParam would bring a second testing::Test
// base beside the fixture's.
class VdfnGraphProbeTest : public VdfnGraphTest, public testing::WithParamInterface<ProbeCase> {};
} // namespace

TEST_P(VdfnGraphProbeTest, CountsEvaluationsOfEveryNodeAndTimesThemWhenAsked) {
    ProbeNode* pSource = Add("source");
    Add("always")->SetEvaluationFlag(true);
    ProbeNode* pSink = Add("sink");
    Connect(pSource, pSink, "a");
    // Not a ProbeNode, so it cannot go through Add, whose constructor call passes a log.
    m_vecNodes.push_back({std::make_unique<WaitingNode>(), "Waiting"});
    Make();
    EXPECT_TRUE(m_pGraph->GetNodeStatistics().empty());
    for (int nRun = 0; nRun < 4; ++nRun)
        m_pGraph->EvaluateGraph(nRun, GetParam().eWhat);
    pSource->Publish(1.0f);
    m_pGraph->EvaluateGraph(4.0, GetParam().eWhat);
    // An unprobed run counts nothing.
    m_pGraph->EvaluateGraph(5.0);

    const std::vector<VdfnGraph::NodeStatistics>& vecStatistics = m_pGraph->GetNodeStatistics();
    ASSERT_EQ(vecStatistics.size(), 4u);
    // Five probed runs: the source ran in the first, "always" in all five, the sink in the first
    // and after the write, and the waiting node in the first. Had the run at 5.0 been counted,
    // "always" would show 6.
    const std::uint64_t anEvaluations[] = {1, 5, 2, 1};
    for (std::size_t n = 0; n < 4; ++n) {
        SCOPED_TRACE(n);
        const VdfnGraph::NodeStatistics& rStatistics = vecStatistics[n];
        EXPECT_EQ(rStatistics.nEvaluations, anEvaluations[n]);
        EXPECT_EQ(rStatistics.nTimedEvaluations, GetParam().bTimes ? anEvaluations[n] : 0u);
        EXPECT_EQ(rStatistics.nTimedNanoseconds > 0, GetParam().bTimes);
        EXPECT_LE(rStatistics.nLongestNanoseconds, rStatistics.nTimedNanoseconds);
        // Nothing has been cleared yet, so the recent maximum is the overall one.
        EXPECT_EQ(rStatistics.nRecentLongestNanoseconds, rStatistics.nLongestNanoseconds);
    }
    EXPECT_EQ(vecStatistics[3].nWaitNanoseconds, GetParam().bTimes ? 1000u : 0u);
    EXPECT_EQ(vecStatistics[0].nWaitNanoseconds, 0u);
    // Outside a timed evaluation nothing is measured.
    EXPECT_FALSE(VdfnWaitTime::IsMeasuring());

    m_pGraph->ClearRecentLongest();
    for (const VdfnGraph::NodeStatistics& rStatistics : m_pGraph->GetNodeStatistics())
        EXPECT_EQ(rStatistics.nRecentLongestNanoseconds, 0u);
}

// The wait of a node that throws goes nowhere: no run measures into the graph any more.
TEST_P(VdfnGraphProbeTest, AThrowingNodeLeavesNothingMeasuring) {
    Add("throws")->m_eThrow = ProbeNode::THROW_IN_EVALUATION;
    Make();
    // Whether something is measuring is asked without naming a graph, so a measurement left open
    // by the exception would still be seen after this run.
    EXPECT_THROW(m_pGraph->EvaluateGraph(0.0, GetParam().eWhat), VdfnNodeError);
    EXPECT_FALSE(VdfnWaitTime::IsMeasuring());
}

INSTANTIATE_TEST_SUITE_P(Probes, VdfnGraphProbeTest,
                         testing::Values(ProbeCase{"Count", VdfnGraph::PROBE_COUNT, false},
                                         ProbeCase{"Time", VdfnGraph::PROBE_TIME, true}),
                         CaseName());

TEST_F(VdfnGraphTest, TellsEachNodesValidityAndWhyNot) {
    Add("source");
    Add("sink", true);
    Make();
    // Before preparation even a good node counts as not valid, and a bad one has no reason to tell
    // yet.
    EXPECT_FALSE(m_pGraph->GetIsNodeValid(0));
    EXPECT_EQ(m_pGraph->GetInvalidReason(1), "");
    testing::internal::CaptureStderr();
    m_pGraph->PrepareNodes();
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(m_pGraph->GetIsNodeValid(0));
    EXPECT_FALSE(m_pGraph->GetIsNodeValid(1));
    EXPECT_EQ(m_pGraph->GetInvalidReason(0), "");
    EXPECT_EQ(m_pGraph->GetInvalidReason(1), "in-ports 'a', 'b' are not connected");
}

namespace {
// A probe that reports a footprint of its own, as many addresses as asked, and a null and a
// freed address besides.
class FootprintNode : public ProbeNode {
public:
    // The temporary unique_ptr ends with this initializer, so the address is already freed when
    // the node is complete. It may be passed on as a value but never read through.
    FootprintNode(std::vector<std::string>* pvecLog, bool bRequireInputs)
        : ProbeNode(pvecLog, bRequireInputs), m_pFreed(std::make_unique<int>(1).get()) {}
    void AppendEvaluationFootprint(std::vector<const void*>& rvecAddresses) const override {
        ++m_nFootprintCalls;
        // Appends behind what the vector already holds: m_nAddresses copies of this node's
        // address, then two more. With 40 that makes 42 entries, with 0 still the null and the
        // freed one.
        rvecAddresses.insert(rvecAddresses.end(), m_nAddresses, this);
        rvecAddresses.insert(rvecAddresses.end(), {nullptr, m_pFreed});
    }

    const void* m_pFreed;
    std::size_t m_nAddresses = 1;
    mutable int m_nFootprintCalls = 0;
};
} // namespace

TEST_F(VdfnGraphTest, FootprintsAreAskedAtEveryPrepareAndMayGrowOrBeStale) {
    ProbeNode* pSource = Add("source");
    auto* pGrowing = Add<FootprintNode>("growing");
    auto* pAfter = Add<FootprintNode>("after");
    // Both footprint nodes run every time, so each log shows that they still work after the
    // footprint has changed size.
    pGrowing->SetEvaluationFlag(true);
    pAfter->SetEvaluationFlag(true);
    Make();
    EXPECT_EQ(Run(0.0), (Log{"source on@0.00", "growing on@0.00", "after on@0.00",
                             "source eval@0.00", "growing eval@0.00", "after eval@0.00"}));
    EXPECT_EQ(pGrowing->m_nFootprintCalls, 1);

    // More addresses than the room it had, then fewer: the neighbour's keep their place.
    pGrowing->m_nAddresses = 40;
    // The new binding causes a new preparation, and that is when the footprint is asked for again.
    Connect(pSource, pGrowing, "a");
    EXPECT_EQ(Run(1.0), (Log{"growing eval@1.00", "after eval@1.00"}));
    pGrowing->m_nAddresses = 0;
    ASSERT_TRUE(pGrowing->RemInPort("a"));
    EXPECT_EQ(Run(2.0), (Log{"growing eval@2.00", "after eval@2.00"}));
    EXPECT_EQ(pGrowing->m_nFootprintCalls, 3);
    // The neighbour's bindings never changed, so it was asked once, while the other node was asked
    // at each of its three preparations.
    EXPECT_EQ(pAfter->m_nFootprintCalls, 1);
}
