/*
 * Builds graphs from short XML texts and hand-filled descriptions and checks node order, port
 * bindings and the exact error texts. RegisterTypes puts probe node types into the process-wide
 * factory before a suite runs, and Node and Edge write one XML line apiece, so that a test can
 * count the line a message must name. Build throws on a problem, BuildError turns that exception
 * into its text, and CollectErrors gathers the problems in a list instead. The tables of bad
 * graphs go through both ways, which have to agree on the first problem.
 */
#include "common/TestCases.h"
#include "common/TestNodes.h"

#include <VistaAspects/VistaPropertyList.h>
#include <VistaBase/VistaExceptionBase.h>
#include <VistaDataFlowNet/VdfnGraph.h>
#include <VistaDataFlowNet/VdfnGraphBuilder.h>
#include <VistaDataFlowNet/VdfnGraphLoader.h>
#include <VistaDataFlowNet/VdfnNodeFactory.h>
#include <VistaDataFlowNet/VdfnObjectRegistry.h>
#include <VistaDataFlowNet/VdfnStandardNodes.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {
// What the recording creator was handed, in call order.
std::vector<std::string> SvecCreated;

// Notes the properties each CreateNode call receives, so that a test can check both their content
// and the order of the calls.
class RecordingCreator : public VdfnNodeFactory::IVdfnNodeCreator {
public:
    IVdfnNode* CreateNode(const VistaPropertyList& oParams) const override {
        const VistaPropertyList& oSub =
            oParams.GetPropertyConstRef("param").GetPropertyListConstRef();
        // An entry reads name:type:param or name:type:none, then " key=value" for each parameter.
        // The middle word tells an empty <param/> from no <param> at all, which the parameters
        // alone could not show.
        std::string strEntry = oParams.GetStringValue("name") + ":" +
                               oParams.GetStringValue("type") + ":" +
                               (oParams.HasProperty("param") ? "param" : "none");
        for (const auto& [strKey, oValue] : oSub)
            strEntry += " " + strKey + "=" + oValue.GetValue();
        SvecCreated.push_back(strEntry);
        return new TestSourceNode;
    }
};

// Fails in one of two ways, with the toolkit's own exception or with a plain std::exception, since
// the builder has to turn both into a message with file, line and node.
class ThrowingCreator : public VdfnNodeFactory::IVdfnNodeCreator {
public:
    explicit ThrowingCreator(bool bToolkit) : m_bToolkit(bToolkit) {}
    IVdfnNode* CreateNode(const VistaPropertyList&) const override {
        if (m_bToolkit)
            VISTA_THROW("the widget is broken");
        throw std::runtime_error("out of widgets");
    }
    bool m_bToolkit;
};

// Returns no node without throwing, which the builder must report as an error of its own.
class NullCreator : public VdfnNodeFactory::IVdfnNodeCreator {
public:
    IVdfnNode* CreateNode(const VistaPropertyList&) const override { return nullptr; }
};

// Adds out-port "copy" only once its in-port "in" is bound, as nodes whose out-ports follow
// their inputs do.
class LatePortsNode : public IVdfnNode {
public:
    LatePortsNode() { RegisterInPortPrototype("in", new TVdfnPortTypeCompare<TVdfnPort<float>>); }
    // "copy" comes into being only if "in" is bound before this call, so the builder has to bind a
    // node's inputs first. An unbound "in" is no failure here: the result is true and the out-port
    // is simply missing.
    bool PreparePorts() override {
        if (GetInPort("in") != nullptr)
            RegisterOutPort("copy", new TVdfnPort<float>);
        return true;
    }
    bool DoEvalNode() override { return true; }
};

// Float in-ports "in0" to "in99": more than a node looks along without its index.
class WideNode : public IVdfnNode {
public:
    WideNode() {
        for (int n = 0; n < SnInPorts; ++n)
            RegisterInPortPrototype("in" + std::to_string(n),
                                    new TVdfnPortTypeCompare<TVdfnPort<float>>);
    }
    bool DoEvalNode() override { return true; }
    // The tests compute their expected line numbers and port lists from this count.
    static constexpr int SnInPorts = 100;
};

// In "in" and out "out", both float.
class RelayNode : public TestSourceNode {
public:
    // "out" comes from TestSourceNode. Having both an input and an output of the same type lets
    // the node stand in a chain or a cycle, even one with itself.
    RelayNode() { RegisterInPortPrototype("in", new TVdfnPortTypeCompare<TVdfnPort<float>>); }
};

// Reports failure by its return value alone, so the message can give no reason; ThrowingPortsNode
// is the variant whose reason is appended.
class UnpreparedNode : public TestSourceNode {
public:
    bool PreparePorts() override { return false; }
};

class ThrowingPortsNode : public TestSourceNode {
public:
    bool PreparePorts() override { throw std::runtime_error("the ports exploded"); }
};

// Has a matching in-port, so its edge passes the checks of names and types and fails only at the
// binding itself. The message therefore carries the edge's line, not the node's.
class ThrowingBindingNode : public TestSinkNode {
public:
    bool SetInPort(const std::string&, IVdfnPort*) override { VISTA_THROW("no binding today"); }
};

// A function-local static, so that the registry exists by the time RegisterTypes first asks for it
// and stays there for the factory, which lasts as long as the process.
VdfnObjectRegistry* GetRegistry() {
    static VdfnObjectRegistry SoRegistry;
    return &SoRegistry;
}

// Runs before each of the three fixtures of this file, so it has to bear being repeated. The
// BuilderTest prefix keeps these types apart from the standard ones and from those of other
// suites, as they all share one factory.
void RegisterTypes() {
    VdfnNodeFactory* pFactory = VdfnNodeFactory::GetSingleton();
    VdfnRegisterStandardNodes(pFactory, GetRegistry());
    pFactory->SetNodeCreator("BuilderTestSource", new TVdfnDefaultNodeCreate<TestSourceNode>);
    pFactory->SetNodeCreator("BuilderTestSink", new TVdfnDefaultNodeCreate<TestSinkNode>);
    pFactory->SetNodeCreator("BuilderTestRecording", new RecordingCreator);
    pFactory->SetNodeCreator("BuilderTestThrowing", new ThrowingCreator(true));
    pFactory->SetNodeCreator("BuilderTestThrowingStd", new ThrowingCreator(false));
    pFactory->SetNodeCreator("BuilderTestNull", new NullCreator);
    pFactory->SetNodeCreator("BuilderTestLatePorts", new TVdfnDefaultNodeCreate<LatePortsNode>);
    pFactory->SetNodeCreator("BuilderTestRelay", new TVdfnDefaultNodeCreate<RelayNode>);
    pFactory->SetNodeCreator("BuilderTestUnprepared", new TVdfnDefaultNodeCreate<UnpreparedNode>);
    pFactory->SetNodeCreator("BuilderTestWide", new TVdfnDefaultNodeCreate<WideNode>);
    pFactory->SetNodeCreator("BuilderTestThrowingPorts",
                             new TVdfnDefaultNodeCreate<ThrowingPortsNode>);
    pFactory->SetNodeCreator("BuilderTestThrowingBinding",
                             new TVdfnDefaultNodeCreate<ThrowingBindingNode>);
}

// The name "bad.xml" is what every message starts with and also becomes the name of the graph.
std::unique_ptr<VdfnGraph> Build(const std::string& strXml) {
    return VdfnGraphBuilder(VdfnNodeFactory::GetSingleton())
        .Build(VdfnGraphLoader::ParseString(strXml, "bad.xml"));
}

// Gives "(no error)" when the build succeeds, which equals none of the expected messages, so a
// missing exception shows up as a plain mismatch.
std::string BuildError(const std::string& strXml) {
    try {
        Build(strXml);
    } catch (const VistaExceptionBase& oException) {
        return oException.GetExceptionText();
    }
    return "(no error)";
}

std::vector<std::string> Formatted(const std::vector<VistaDiagnostic>& vecProblems) {
    std::vector<std::string> vecLines;
    for (const VistaDiagnostic& oProblem : vecProblems)
        vecLines.push_back(oProblem.Format());
    return vecLines;
}

// The collecting counterpart of BuildError: problems of the graph come back as formatted lines and
// are not thrown. pbGraphMade may be null and otherwise receives whether a graph was returned. By
// default the builder goes on after an error; AT_FIRST_ERROR is expected to leave a single entry.
std::vector<std::string>
CollectErrors(const std::string& strXml, bool* pbGraphMade = nullptr,
              VdfnGraphBuilder::eStop eWhen = VdfnGraphBuilder::eStop::NEVER) {
    std::vector<VistaDiagnostic> vecProblems;
    const auto pGraph =
        VdfnGraphBuilder(VdfnNodeFactory::GetSingleton())
            .Build(VdfnGraphLoader::ParseString(strXml, "bad.xml"), vecProblems, eWhen);
    if (pbGraphMade != nullptr)
        *pbGraphMade = pGraph != nullptr;
    return Formatted(vecProblems);
}

// Reads the nodes by index, relying on the graph storing them in the order in which they are
// evaluated.
std::vector<std::string> EvaluationOrder(const VdfnGraph& oGraph) {
    std::vector<std::string> vecNames;
    for (std::size_t n = 0; n < oGraph.GetNumNodes(); ++n)
        vecNames.push_back(oGraph.GetNode(n)->GetNameForNameable());
    return vecNames;
}

// Other suites of this program register types of their own, so the list is asked for.
std::string RegisteredTypes() {
    std::string strTypes;
    for (const std::string& strType : VdfnNodeFactory::GetSingleton()->GetNodeCreatorNames())
        strTypes += (strTypes.empty() ? "" : ", ") + strType;
    return strTypes;
}

std::string Node(const std::string& strName, const std::string& strType) {
    return "<node name=\"" + strName + "\" type=\"" + strType + "\"/>\n";
}

std::string Edge(const std::string& strFrom, const std::string& strFromPort,
                 const std::string& strTo, const std::string& strToPort) {
    return "<edge fromnode=\"" + strFrom + "\" fromport=\"" + strFromPort + "\" tonode=\"" + strTo +
           "\" toport=\"" + strToPort + "\"/>\n";
}

class VdfnGraphBuilderTest : public testing::Test {
protected:
    static void SetUpTestSuite() { RegisterTypes(); }
};

using Names = std::vector<std::string>;
} // namespace

TEST_F(VdfnGraphBuilderTest, CreatesNodesInFileOrderFromTheirPropertiesAndNamesThem) {
    // The record is shared by all recording creators and outlives a test, so entries of an earlier
    // build have to go first.
    SvecCreated.clear();
    const auto pGraph = Build("<graph>\n" + Node("b", "BuilderTestRecording") +
                              "<node name=\"a\" type=\"BuilderTestRecording\">"
                              "<param min=\"0\" max=\" 1 \"/></node>\n" +
                              "<node name=\"c\" type=\"BuilderTestRecording\"><param/></node>\n"
                              "</graph>");
    // Parameters are listed by key, max before min, although the file has them the other way
    // round, and the blanks around the 1 are kept. Node "c" has an empty <param/> and so ends in
    // "param" with nothing after it.
    EXPECT_EQ(SvecCreated,
              (Names{"b:BuilderTestRecording:none", "a:BuilderTestRecording:param max= 1  min=0",
                     "c:BuilderTestRecording:param"}));
    EXPECT_EQ(EvaluationOrder(*pGraph), (Names{"b", "a", "c"}));
    // Index 1 is "a", the second node of the file: without edges the file order stands.
    EXPECT_EQ(pGraph->GetNodeType(1), "BuilderTestRecording");
    EXPECT_EQ(pGraph->GetName(), "bad.xml");
}

TEST_F(VdfnGraphBuilderTest, BindsEachInPortToTheOutPortOfItsEdge) {
    const auto pGraph =
        Build("<graph>\n" + Node("sink", "BuilderTestSink") + Node("source", "BuilderTestSource") +
              Edge("source", "out", "sink", "in") + "</graph>");
    IVdfnNode* pSink = pGraph->GetNodeByName("sink");
    IVdfnNode* pSource = pGraph->GetNodeByName("source");
    // Compares addresses: the in-port holds the source's own port object, not one of its own with
    // the same value.
    EXPECT_EQ(pSink->GetInPort("in"), pSource->GetOutPort("out"));
    EXPECT_EQ(EvaluationOrder(*pGraph), (Names{"source", "sink"}));
}

TEST_F(VdfnGraphBuilderTest, BindsEveryInPortOfANodeWithManyAndRefusesASecondFeed) {
    std::string strXml = "<graph>\n" + Node("wide", "BuilderTestWide");
    // Counts down, so the edges arrive in the reverse of the order in which the in-ports were
    // registered.
    for (int n = WideNode::SnInPorts - 1; n >= 0; --n) {
        strXml += Node("s" + std::to_string(n), "BuilderTestSource");
        strXml += Edge("s" + std::to_string(n), "out", "wide", "in" + std::to_string(n));
    }
    const auto pGraph = Build(strXml + "</graph>");
    IVdfnNode* pWide = pGraph->GetNodeByName("wide");
    for (int n = 0; n < WideNode::SnInPorts; ++n)
        EXPECT_EQ(pWide->GetInPort("in" + std::to_string(n)),
                  pGraph->GetNodeByName("s" + std::to_string(n))->GetOutPort("out"))
            << n;

    // Line 1 is <graph>, line 2 the wide node; each source and its edge take two more lines.
    EXPECT_EQ(BuildError(strXml + Edge("s3", "out", "wide", "in50") + "</graph>"),
              "bad.xml:" + std::to_string(3 + 2 * WideNode::SnInPorts) +
                  ": in-port 'in50' of node 'wide' is already fed by the edge on line " +
                  std::to_string(4 + 2 * (WideNode::SnInPorts - 1 - 50)));
    // in100 lies just past the last in-port. The list in the message has to follow the
    // registration, in2 before in10, and not the alphabet.
    EXPECT_EQ(
        BuildError(strXml + Edge("s3", "out", "wide", "in100") + "</graph>"),
        "bad.xml:" + std::to_string(3 + 2 * WideNode::SnInPorts) +
            ": node 'wide' (BuilderTestWide) has no in-port 'in100' (its in-ports: " +
            [] {
                std::string strNames;
                for (int n = 0; n < WideNode::SnInPorts; ++n)
                    strNames += (n == 0 ? "in" : ", in") + std::to_string(n);
                return strNames;
            }() +
            ")");
}

TEST_F(VdfnGraphBuilderTest, OrdersTopologicallyAndKeepsFileOrderAmongIndependentNodes) {
    // In the backwards chain each node waits for the next one in the file, so the order is fully
    // reversed. In the diamond, "left" runs before "right" because its node is written first,
    // although the edge into "right" comes earlier: among ready nodes the nodes' places in the
    // file decide, not those of the edges. "join" is written first and still comes last, as it
    // waits for three others.
    const struct {
        const char* pcName;
        std::string strXml;
        Names vecOrder;
    } aCases[] = {
        {"independent nodes keep file order",
         Node("c", "BuilderTestSource") + Node("a", "BuilderTestSource") +
             Node("b", "BuilderTestSource"),
         {"c", "a", "b"}},
        {"a chain written backwards runs forwards",
         Node("z", "BuilderTestSink") + Node("y", "Decompose3DVector") +
             Node("x", "Compose3DVector") + Node("s", "BuilderTestSource") +
             Edge("s", "out", "x", "x") + Edge("s", "out", "x", "y") + Edge("s", "out", "x", "z") +
             Edge("x", "out", "y", "in") + Edge("y", "x", "z", "in"),
         {"s", "x", "y", "z"}},
        // b waits for c; d comes after b in the file, so it also comes after b in the run.
        {"a node that became ready goes before later independent ones",
         Node("a", "BuilderTestSource") + Node("b", "BuilderTestSink") +
             Node("c", "BuilderTestSource") + Node("d", "BuilderTestSource") +
             Edge("c", "out", "b", "in"),
         {"a", "c", "b", "d"}},
        {"diamond",
         Node("join", "Compose3DVector") + Node("top", "BuilderTestSource") +
             Node("left", "BuilderTestLatePorts") + Node("right", "BuilderTestLatePorts") +
             Edge("top", "out", "right", "in") + Edge("top", "out", "left", "in") +
             Edge("left", "copy", "join", "x") + Edge("right", "copy", "join", "y") +
             Edge("top", "out", "join", "z"),
         {"top", "left", "right", "join"}},
    };
    for (const auto& oCase : aCases) {
        SCOPED_TRACE(oCase.pcName);
        const auto pGraph = Build("<graph>\n" + oCase.strXml + "</graph>");
        EXPECT_EQ(EvaluationOrder(*pGraph), oCase.vecOrder);
    }
}

TEST_F(VdfnGraphBuilderTest, PortsAddedByPreparePortsCanFeedEdgesWrittenBeforeTheNode) {
    // When the edge from "late" is read, its port "copy" does not exist and will not until "src"
    // is bound to "late". The builder therefore cannot check the port names of an edge before its
    // source node has been prepared, which means going through the nodes in evaluation order.
    const auto pGraph =
        Build("<graph>\n" + Node("sink", "BuilderTestSink") + Edge("late", "copy", "sink", "in") +
              Node("late", "BuilderTestLatePorts") + Node("src", "BuilderTestSource") +
              Edge("src", "out", "late", "in") + "</graph>");
    EXPECT_EQ(pGraph->GetNodeByName("sink")->GetInPort("in"),
              pGraph->GetNodeByName("late")->GetOutPort("copy"));
}

TEST_F(VdfnGraphBuilderTest, ALongChainIsSortedWithoutRecursion) {
    // Written sink first, so every node waits for the one after it in the file.
    const int nNodes = 20000;
    // Filled in directly, without XML, so the test exercises the builder's sorting alone. A sort
    // that called itself once for each waiting node would go up to 20000 calls deep here.
    VdfnGraphDescription oDescription;
    oDescription.strFile = "chain.xml";
    for (int n = nNodes - 1; n >= 0; --n) {
        VdfnGraphDescription::Node oNode;
        oNode.strName = "n" + std::to_string(n);
        // n0 starts the chain with port "out"; the others pass on through "copy", which exists
        // only after their input is bound. So preparation has to follow the sorted order all along
        // the chain as well.
        oNode.strType = n == 0 ? "BuilderTestSource" : "BuilderTestLatePorts";
        oDescription.vecNodes.push_back(oNode);
        if (n > 0)
            oDescription.vecEdges.push_back({"n" + std::to_string(n - 1), n == 1 ? "out" : "copy",
                                             "n" + std::to_string(n), "in", 0});
    }
    const auto pGraph = VdfnGraphBuilder(VdfnNodeFactory::GetSingleton()).Build(oDescription);
    // Stops the test on a wrong count, because the loop below asks for every index up to nNodes.
    ASSERT_EQ(pGraph->GetNumNodes(), static_cast<std::size_t>(nNodes));
    for (int n = 0; n < nNodes; ++n)
        ASSERT_EQ(pGraph->GetNode(static_cast<std::size_t>(n))->GetNameForNameable(),
                  "n" + std::to_string(n));
}

TEST_F(VdfnGraphBuilderTest, TheUnknownTypeMessageListsTheRegisteredTypes) {
    const std::string strTypes = RegisteredTypes();
    // Fixes the alphabetical order independently of RegisteredTypes, which the message is
    // otherwise compared with. The three names have to be neighbours, so a type registered under a
    // name that sorts between them would break this line.
    EXPECT_NE(strTypes.find("Compose3DVector, Constant, Decompose3DVector"), std::string::npos);
    EXPECT_EQ(BuildError("<graph>\n" + Node("x", "Nope") + "</graph>"),
              "bad.xml:2: node 'x' has the unknown type 'Nope' (registered types: " + strTypes +
                  ")");
}

namespace {
// strXml is a complete graph and pcMessage the full text expected, including file and line.
struct BadGraphCase : NamedCase {
    std::string strXml;
    const char* pcMessage;
};

const std::string SstrSourceAndSink =
    "<graph>\n" + Node("src", "BuilderTestSource") + Node("snk", "BuilderTestSink");

const BadGraphCase SaBadGraphs[] = {
    {"CreatorThrowsToolkitException", "<graph>\n\n" + Node("w", "BuilderTestThrowing") + "</graph>",
     "bad.xml:3: node 'w' (BuilderTestThrowing): the widget is broken"},
    {"CreatorThrowsStdException", "<graph>\n" + Node("w", "BuilderTestThrowingStd") + "</graph>",
     "bad.xml:2: node 'w' (BuilderTestThrowingStd): out of widgets"},
    {"CreatorMakesNoNode", "<graph>\n" + Node("n", "BuilderTestNull") + "</graph>",
     "bad.xml:2: node 'n' (BuilderTestNull): its creator made no node"},
    {"MisspeltParameter",
     "<graph>\n\n\n<node name=\"k\" type=\"Constant\"><param vaule=\"0.9\"/></node></graph>",
     "bad.xml:4: node 'k' (Constant): unknown parameter 'vaule'; it takes: value"},
    {"ParameterOfATypeThatTakesNone",
     "<graph>\n<node name=\"v\" type=\"Compose3DVector\"><param w=\"1\"/></node></graph>",
     "bad.xml:2: node 'v' (Compose3DVector): unknown parameter 'w'; it takes none"},
    {"BadNumberInAParameter",
     "<graph>\n<node name=\"k\" type=\"Constant\"><param value=\"abc\"/></node></graph>",
     "bad.xml:2: node 'k' (Constant): parameter 'value': 'abc' is not a number"},
    {"DuplicateName",
     "<graph>\n" + Node("a", "BuilderTestSource") + Node("b", "BuilderTestSource") +
         Node("a", "BuilderTestSink") + "</graph>",
     "bad.xml:4: a second node named 'a' (the first is on line 2)"},
    {"EdgeFromUnknownNode", SstrSourceAndSink + Edge("sr", "out", "snk", "in") + "</graph>",
     "bad.xml:4: edge from the unknown node 'sr'"},
    {"EdgeToUnknownNode", SstrSourceAndSink + Edge("src", "out", "sink", "in") + "</graph>",
     "bad.xml:4: edge to the unknown node 'sink'"},
    {"UnknownOutPort", SstrSourceAndSink + Edge("src", "outt", "snk", "in") + "</graph>",
     "bad.xml:4: node 'src' (BuilderTestSource) has no out-port 'outt' (its out-ports: out)"},
    {"UnknownInPort", SstrSourceAndSink + Edge("src", "out", "snk", "inn") + "</graph>",
     "bad.xml:4: node 'snk' (BuilderTestSink) has no in-port 'inn' (its in-ports: in)"},
    {"UnknownInPortOfANodeWithNone",
     SstrSourceAndSink + Node("src2", "BuilderTestSource") + Edge("src", "out", "src2", "in") +
         "</graph>",
     "bad.xml:5: node 'src2' (BuilderTestSource) has no in-port 'in' (it has no in-ports)"},
    {"UnknownOutPortOfANodeWithNone",
     SstrSourceAndSink + Node("snk2", "BuilderTestSink") + Edge("snk2", "out", "snk", "in") +
         "</graph>",
     "bad.xml:5: node 'snk2' (BuilderTestSink) has no out-port 'out' (it has no out-ports)"},
    {"UnknownInPortListsAllInPorts",
     SstrSourceAndSink + Node("v", "Compose3DVector") + Edge("src", "out", "v", "q") + "</graph>",
     "bad.xml:5: node 'v' (Compose3DVector) has no in-port 'q' (its in-ports: x, y, z, w)"},
    {"TypeMismatch",
     SstrSourceAndSink + Node("v", "Compose3DVector") + Edge("v", "out", "snk", "in") + "</graph>",
     "bad.xml:5: out-port 'out' of node 'v' carries VistaVector3D, but in-port 'in' of node 'snk' "
     "takes float"},
    {"InPortFedTwice",
     SstrSourceAndSink + Edge("src", "out", "snk", "in") + Node("src2", "BuilderTestSource") +
         Edge("src2", "out", "snk", "in") + "</graph>",
     "bad.xml:6: in-port 'in' of node 'snk' is already fed by the edge on line 4"},
    {"SelfLoop",
     "<graph>\n" + Node("v", "Compose3DVector") + Node("r", "BuilderTestRelay") +
         Edge("r", "out", "r", "in") + "</graph>",
     "bad.xml:3: the graph has a cycle: r -> r"},
    // Port errors come before the cycle search, and an edge that did not connect closes no
    // cycle.
    {"SelfLoopOnAMissingOutPort",
     "<graph>\n" + Node("r", "BuilderTestRelay") + Edge("r", "output", "r", "in") + "</graph>",
     "bad.xml:3: node 'r' (BuilderTestRelay) has no out-port 'output' (its out-ports: out)"},
    {"SelfLoopOnAMissingInPort",
     "<graph>\n" + Node("r", "BuilderTestRelay") + Edge("r", "out", "r", "input") + "</graph>",
     "bad.xml:3: node 'r' (BuilderTestRelay) has no in-port 'input' (its in-ports: in)"},
    {"CycleThroughAnEdgeOfTheWrongType",
     "<graph>\n" + Node("r", "BuilderTestRelay") + Node("v", "Compose3DVector") +
         Edge("r", "out", "v", "x") + Edge("v", "out", "r", "in") + "</graph>",
     "bad.xml:5: out-port 'out' of node 'v' carries VistaVector3D, but in-port 'in' of node 'r' "
     "takes float"},
    {"CycleNamedFromItsFirstNodeInTheFile",
     "<graph>\n" + Node("start", "BuilderTestSource") + Node("c", "Compose3DVector") +
         Node("a", "Decompose3DVector") + Node("b", "Compose3DVector") +
         Edge("start", "out", "c", "y") + Edge("start", "out", "c", "z") +
         Edge("start", "out", "b", "y") + Edge("start", "out", "b", "z") +
         Edge("a", "x", "b", "x") + Edge("b", "out", "a", "in") + Edge("a", "y", "c", "x") +
         "</graph>",
     "bad.xml:4: the graph has a cycle: a -> b -> a"},
    {"NodesBehindACycleAreNotNamed",
     "<graph>\n" + Node("a", "Decompose3DVector") + Node("b", "Compose3DVector") +
         Node("after", "Decompose3DVector") + Edge("b", "out", "after", "in") +
         Edge("a", "x", "b", "x") + Edge("a", "y", "b", "y") + Edge("a", "z", "b", "z") +
         Edge("b", "out", "a", "in") + "</graph>",
     "bad.xml:2: the graph has a cycle: a -> b -> a"},
    {"PreparePortsFails",
     SstrSourceAndSink + Node("p", "BuilderTestUnprepared") + Edge("p", "out", "snk", "in") +
         "</graph>",
     "bad.xml:4: node 'p' (BuilderTestUnprepared) could not prepare its ports"},
    {"PreparePortsThrows",
     SstrSourceAndSink + Node("p", "BuilderTestThrowingPorts") + Edge("p", "out", "snk", "in") +
         "</graph>",
     "bad.xml:4: node 'p' (BuilderTestThrowingPorts) could not prepare its ports: the ports "
     "exploded"},
    {"SetInPortThrows",
     "<graph>\n" + Node("src", "BuilderTestSource") + Node("b", "BuilderTestThrowingBinding") +
         Edge("src", "out", "b", "in") + "</graph>",
     "bad.xml:4: node 'b' (BuilderTestThrowingBinding) refused out-port 'out' of node 'src' at "
     "in-port 'in': no binding today"},
};

// Runs every bad graph through three tests: thrown, collected, and collected up to the first
// error.
class VdfnGraphBuilderBadGraphTest : public testing::TestWithParam<BadGraphCase> {
protected:
    static void SetUpTestSuite() { RegisterTypes(); }
};
} // namespace

TEST_P(VdfnGraphBuilderBadGraphTest, ThrowsTheFirstProblem) {
    EXPECT_EQ(BuildError(GetParam().strXml), GetParam().pcMessage);
}

TEST_P(VdfnGraphBuilderBadGraphTest, CollectsTheSameProblemAndMakesNoGraph) {
    // Starts as true, so that the check below passes only if the call really wrote false.
    bool bGraphMade = true;
    EXPECT_EQ(CollectErrors(GetParam().strXml, &bGraphMade), Names{GetParam().pcMessage});
    EXPECT_FALSE(bGraphMade);
}

// Ties the two interfaces together: asked to stop at the first error, the collecting build has to
// leave the very message the throwing one carries.
TEST_P(VdfnGraphBuilderBadGraphTest, StoppingAtTheFirstErrorReportsTheOneThrown) {
    bool bGraphMade = true;
    EXPECT_EQ(
        CollectErrors(GetParam().strXml, &bGraphMade, VdfnGraphBuilder::eStop::AT_FIRST_ERROR),
        Names{GetParam().pcMessage});
    EXPECT_FALSE(bGraphMade);
}

INSTANTIATE_TEST_SUITE_P(Graphs, VdfnGraphBuilderBadGraphTest, testing::ValuesIn(SaBadGraphs),
                         CaseName());

namespace {
const std::string SstrManyProblems =
    "<graph>\n" + Node("v", "Compose3DVector") +                     // 2
    Node("snk", "BuilderTestSink") +                                 // 3
    Edge("v", "out", "snk", "in") +                                  // 4: type mismatch
    Node("w", "Nope") +                                              // 5: unknown type
    Edge("ghost", "out", "v", "x") +                                 // 6: unknown node
    Node("v", "BuilderTestSource") +                                 // 7: duplicate name
    Edge("snk", "out", "d", "q") +                                   // 8: neither port exists
    Node("d", "Decompose3DVector") +                                 // 9
    Node("src", "BuilderTestSource") +                               // 10
    Edge("src", "out", "v", "x") +                                   // 11
    Edge("src", "out", "v", "x") +                                   // 12: fed twice
    "<node name=\"k\" type=\"Constant\"><param value=\"x\"/></node>" // 13: bad number
    "</graph>";
} // namespace

TEST_F(VdfnGraphBuilderTest, CollectingReportsEveryProblemInLineOrder) {
    bool bGraphMade = true;
    EXPECT_EQ(CollectErrors(SstrManyProblems, &bGraphMade),
              (Names{"bad.xml:4: out-port 'out' of node 'v' carries VistaVector3D, but in-port "
                     "'in' of node 'snk' takes float",
                     "bad.xml:5: node 'w' has the unknown type 'Nope' (registered types: " +
                         RegisteredTypes() + ")",
                     "bad.xml:6: edge from the unknown node 'ghost'",
                     "bad.xml:7: a second node named 'v' (the first is on line 2)",
                     "bad.xml:8: node 'snk' (BuilderTestSink) has no out-port 'out' (it has no "
                     "out-ports)",
                     "bad.xml:8: node 'd' (Decompose3DVector) has no in-port 'q' (its in-ports: "
                     "in)",
                     "bad.xml:12: in-port 'x' of node 'v' is already fed by the edge on line 11",
                     "bad.xml:13: node 'k' (Constant): parameter 'value': 'x' is not a number"}));
    EXPECT_FALSE(bGraphMade);
}

// Each problem is one line however the file names its nodes and ports: a line end or a
// terminal's escape in a name is quoted escaped.
TEST_F(VdfnGraphBuilderTest, NamesWithControlCharactersAreEscapedInEachProblem) {
    const std::string strXml =
        "<graph>\n" + Node("c&#10;d", "BuilderTestSink") + Node("e&#27;[2J", "Nope&#9;") +
        Edge("x&#10;y", "out", "c&#10;d", "in") + Edge("c&#10;d", "o&#13;ut", "c&#10;d", "in") +
        Node("r&#10;1", "BuilderTestRelay") + Node("r&#10;2", "BuilderTestRelay") +
        Edge("r&#10;1", "out", "r&#10;2", "in") + Edge("r&#10;2", "out", "r&#10;1", "in") +
        "</graph>";
    EXPECT_EQ(CollectErrors(strXml),
              (Names{"bad.xml:3: node 'e\\x1b[2J' has the unknown type 'Nope\\t' (registered "
                     "types: " +
                         RegisteredTypes() + ")",
                     "bad.xml:4: edge from the unknown node 'x\\ny'",
                     "bad.xml:5: node 'c\\nd' (BuilderTestSink) has no out-port 'o\\rut' (it has "
                     "no out-ports)",
                     "bad.xml:6: the graph has a cycle: r\\n1 -> r\\n2 -> r\\n1"}));
    EXPECT_EQ(BuildError("<graph>\n" + Node("t&#10;", "") + "</graph>"),
              "bad.xml:2: node 't\\n' without a type");
}

// An edge refused for its type feeds nothing: the in-port is fed by the next edge into it, and
// a third edge is told of that one.
TEST_F(VdfnGraphBuilderTest, AnEdgeRefusedForItsTypeFeedsNoInPort) {
    const std::string strXml = SstrSourceAndSink + Node("v", "Compose3DVector") + // 4
                               Edge("v", "out", "snk", "in") +                    // 5: refused
                               Edge("src", "out", "snk", "in") +                  // 6
                               Edge("src", "out", "snk", "in") +                  // 7: fed twice
                               "</graph>";
    bool bGraphMade = true;
    EXPECT_EQ(
        CollectErrors(strXml, &bGraphMade),
        (Names{"bad.xml:5: out-port 'out' of node 'v' carries VistaVector3D, but in-port "
               "'in' of node 'snk' takes float",
               "bad.xml:7: in-port 'in' of node 'snk' is already fed by the edge on line 6"}));
    EXPECT_FALSE(bGraphMade);
}

namespace {
// Graphs whose problems are found out of line order: node errors before edge errors, and edge
// errors in evaluation order.
struct FirstProblemCase : NamedCase {
    std::string strXml;
    // The problem with the lowest line number, which is not the one the builder comes across
    // first.
    std::string strFirst;
};

const FirstProblemCase SaFirstProblems[] = {
    {"EdgeErrorsOfANodeEvaluatedLaterComeFirstInTheFile",
     "<graph>\n" + Node("clock", "Timer") + Node("mix", "Add") + Node("v", "Compose3DVector") +
         Edge("clock", "time", "v", "q") + Edge("clock", "tim", "mix", "a") + "</graph>",
     "bad.xml:5: node 'v' (Compose3DVector) has no in-port 'q' (its in-ports: x, y, z, w)"},
    {"AnEdgeErrorBeforeANodeError",
     "<graph>\n" + Edge("ghost", "out", "a", "in") + Node("a", "Nope") + "</graph>",
     "bad.xml:2: edge from the unknown node 'ghost'"},
    {"ManyProblems", SstrManyProblems,
     "bad.xml:4: out-port 'out' of node 'v' carries VistaVector3D, but in-port 'in' of node 'snk' "
     "takes float"},
};

class VdfnGraphBuilderFirstProblemTest : public testing::TestWithParam<FirstProblemCase> {
protected:
    static void SetUpTestSuite() { RegisterTypes(); }
};
} // namespace

// Asks for the first problem in three ways, as the front of the full list, as the exception and as
// the single entry of a build that stops early, and expects the same text from each.
TEST_P(VdfnGraphBuilderFirstProblemTest, TheOneThrownIsTheFirstCollected) {
    const Names vecCollected = CollectErrors(GetParam().strXml);
    // With a single problem the order could not go wrong, so such a case would prove nothing.
    ASSERT_GT(vecCollected.size(), 1u);
    EXPECT_EQ(vecCollected.front(), GetParam().strFirst);
    EXPECT_EQ(BuildError(GetParam().strXml), GetParam().strFirst);
    EXPECT_EQ(CollectErrors(GetParam().strXml, nullptr, VdfnGraphBuilder::eStop::AT_FIRST_ERROR),
              Names{GetParam().strFirst});
}

INSTANTIATE_TEST_SUITE_P(Graphs, VdfnGraphBuilderFirstProblemTest,
                         testing::ValuesIn(SaFirstProblems), CaseName());

TEST_F(VdfnGraphBuilderTest, CollectingReportsEachSeparateCycleAndARunTheFirst) {
    const std::string strXml = "<graph>\n" + Node("a", "BuilderTestRelay") +
                               Node("b", "BuilderTestRelay") + Node("c", "BuilderTestRelay") +
                               Node("d", "BuilderTestRelay") + Edge("a", "out", "b", "in") +
                               Edge("b", "out", "a", "in") + Edge("c", "out", "d", "in") +
                               Edge("d", "out", "c", "in") + "</graph>";
    EXPECT_EQ(CollectErrors(strXml), (Names{"bad.xml:2: the graph has a cycle: a -> b -> a",
                                            "bad.xml:4: the graph has a cycle: c -> d -> c"}));
    EXPECT_EQ(BuildError(strXml), "bad.xml:2: the graph has a cycle: a -> b -> a");
}

TEST_F(VdfnGraphBuilderTest, ANodeThatFailedCausesNoFollowOnErrorsForItsEdges) {
    const std::string strXml =
        "<graph>\n" + Node("src", "BuilderTestSource") + Node("bad", "Nope") +
        Node("broken", "BuilderTestThrowing") + Node("unprepared", "BuilderTestUnprepared") +
        Node("snk", "BuilderTestSink") + Edge("src", "out", "bad", "x") +
        Edge("bad", "y", "snk", "in") + Edge("broken", "q", "bad", "r") +
        Edge("src", "no", "broken", "in") + Edge("unprepared", "no", "snk", "in") + "</graph>";
    const Names vecErrors = CollectErrors(strXml);
    // Has to stop the test on a wrong count, as the entries are read by index below.
    ASSERT_EQ(vecErrors.size(), 3u);
    EXPECT_EQ(vecErrors[0],
              "bad.xml:3: node 'bad' has the unknown type 'Nope' (registered types: " +
                  RegisteredTypes() + ")");
    EXPECT_EQ(vecErrors[1], "bad.xml:4: node 'broken' (BuilderTestThrowing): the widget is broken");
    EXPECT_EQ(vecErrors[2], "bad.xml:5: node 'unprepared' (BuilderTestUnprepared) could not "
                            "prepare its ports");
}

TEST_F(VdfnGraphBuilderTest, CollectingWithoutProblemsMakesTheGraph) {
    // Starts as false, the opposite of the failing tests, so that the call itself has to set it to
    // true.
    bool bGraphMade = false;
    EXPECT_EQ(CollectErrors(SstrSourceAndSink + Edge("src", "out", "snk", "in") + "</graph>",
                            &bGraphMade),
              Names{});
    EXPECT_TRUE(bGraphMade);
}

// The list of kept nodes may stop short of the description: the nodes past its end are made.
TEST_F(VdfnGraphBuilderTest, NodesPastTheEndOfTheKeptListAreMade) {
    const VdfnGraphDescription oDescription = VdfnGraphLoader::ParseString(
        SstrSourceAndSink + Edge("src", "out", "snk", "in") + "</graph>", "g.xml");
    // Stands for the description's node 0, "src", as the kept list goes by position. "snk" is node
    // 1, past the end of a list of one, so the builder has to make it through the factory.
    auto* pKept = new TestSourceNode;
    pKept->SetNameForNameable("src");
    std::vector<std::string> vecErrors;
    const auto pGraph = VdfnGraphBuilder(VdfnNodeFactory::GetSingleton())
                            .Build(oDescription, std::vector<IVdfnNode*>{pKept}, vecErrors);
    ASSERT_NE(pGraph, nullptr);
    EXPECT_EQ(vecErrors, Names{});
    EXPECT_EQ(pGraph->GetNodeByName("src"), pKept);
    // The edge has to be bound to the port of the kept node itself, which shows that no second
    // "src" was created beside it.
    EXPECT_EQ(pGraph->GetNodeByName("snk")->GetInPort("in"), pKept->m_pOut);
}

TEST_F(VdfnGraphBuilderTest, AnEmptyGraphBuilds) {
    const auto pGraph = Build("<graph/>");
    ASSERT_NE(pGraph, nullptr);
    EXPECT_EQ(pGraph->GetNumNodes(), 0u);
    // Evaluating without nodes counts as success.
    EXPECT_TRUE(pGraph->EvaluateGraph(0.0));
}

TEST_F(VdfnGraphBuilderTest, ADescriptionMadeByHandIsCheckedForNamesAndTypes) {
    VdfnGraphDescription oDescription;
    oDescription.strFile = "hand";
    // The first node is left with neither name nor type, yet just the missing name is reported:
    // one problem per node, the name being checked first.
    oDescription.vecNodes.resize(2);
    // No loader has run, so the lines are set by hand for the messages to name them.
    oDescription.vecNodes[0].nLine = 1;
    oDescription.vecNodes[1].strName = "t";
    oDescription.vecNodes[1].nLine = 2;
    std::vector<VistaDiagnostic> vecProblems;
    EXPECT_EQ(VdfnGraphBuilder(VdfnNodeFactory::GetSingleton()).Build(oDescription, vecProblems),
              nullptr);
    EXPECT_EQ(Formatted(vecProblems),
              (Names{"hand:1: a node without a name", "hand:2: node 't' without a type"}));
}
