/*
 * Drives an oscillator node type and a peak-hold object through graphs written as XML, the way an
 * application would use them. The fixture registers both, Build() turns a test's XML into a graph
 * through the process-wide node factory, and the tests then evaluate it and read ports, update
 * counters or the object itself. Two parametrised suites cover the oscillator's parameters and the
 * exact texts of build errors. Registration has to come before Build(), which looks up node types
 * by name.
 */
#include "common/TestCases.h"

#include <OscillatorDfnNodeCreate.h>
#include <PeakHoldActionObject.h>

#include <VistaBase/VistaExceptionBase.h>
#include <VistaDataFlowNet/VdfnGraphBuilder.h>
#include <VistaDataFlowNet/VdfnGraphLoader.h>
#include <VistaDataFlowNet/VdfnNode.h>
#include <VistaDataFlowNet/VdfnNodeFactory.h>
#include <VistaDataFlowNet/VdfnObjectRegistry.h>
#include <VistaDataFlowNet/VdfnPort.h>
#include <VistaDataFlowNet/VdfnStandardNodes.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {
// Registers the example as an application would: the object under "Peak", the node type as
// "Oscillator", both handed over to the toolkit. The graph goes before the registry, whose
// object its Action node reaches.
class ExtendingExampleTest : public testing::Test {
protected:
    // Runs afresh for each test, so the standard node types are registered again with the address
    // of this fixture's registry, and an Action node finds this test's "Peak". The fixture never
    // deletes m_pPeak; it keeps the pointer only to read the object's state.
    ExtendingExampleTest() {
        m_pPeak = new PeakHoldActionObject;
        m_oRegistry.SetObject("Peak", m_pPeak, nullptr);
        VdfnNodeFactory* pFactory = VdfnNodeFactory::GetSingleton();
        VdfnRegisterStandardNodes(pFactory, &m_oRegistry);
        pFactory->SetNodeCreator("Oscillator", new OscillatorDfnNodeCreate);
    }

    // The factory is a singleton that outlives the fixture, so the example's node type is
    // withdrawn here and the next test registers it anew. The graph is dropped first, so no
    // Oscillator node of this test is left by then.
    ~ExtendingExampleTest() override {
        m_pGraph.reset();
        VdfnNodeFactory::GetSingleton()->UnSetNodeCreator("Oscillator");
    }

    // "graph.xml" is no file on disk, only the name that messages put before the line number. If
    // parsing or building throws, the assignment is not reached and m_pGraph keeps its former
    // value.
    void Build(const std::string& strXml) {
        m_pGraph = VdfnGraphBuilder(VdfnNodeFactory::GetSingleton())
                       .Build(VdfnGraphLoader::ParseString(strXml, "graph.xml"));
    }

    // The node must exist and its "out" port must carry a float: the result of the cast is used
    // unchecked.
    float GetOut(const std::string& strNode) const {
        return dynamic_cast<TVdfnPort<float>*>(m_pGraph->GetNodeByName(strNode)->GetOutPort("out"))
            ->GetValue();
    }

    // Declared before m_pGraph, so that it is also destroyed after it.
    VdfnObjectRegistry m_oRegistry;
    PeakHoldActionObject* m_pPeak;
    std::unique_ptr<VdfnGraph> m_pGraph;
};

// A frequency of 0.25 gives a period of 4 seconds, so whole seconds fall on the quarter periods,
// where the sine is 0, 1, 0 and -1.
const char* const SsPeakGraph = R"(<graph>
  <node name="clock" type="Timer"/>
  <node name="wave" type="Oscillator"><param amplitude="2" frequency="0.25"/></node>
  <node name="meter" type="Action"><param object="Peak"/></node>
  <edge fromnode="clock" fromport="time" tonode="wave" toport="time"/>
  <edge fromnode="wave" fromport="out" tonode="meter" toport="level"/>
</graph>)";
} // namespace

TEST_F(ExtendingExampleTest, OscillatorDrivesThePeakHoldObjectThroughAGraph) {
    Build(SsPeakGraph);
    // 2 sin(pi t / 2) at the whole seconds: 0, 2, 0, -2; the peak holds the 2.
    const struct {
        double dTime;
        float fLevel;
        float fPeak;
    } aSteps[] = {{0.0, 0.0f, 0.0f}, {1.0, 2.0f, 2.0f}, {2.0, 0.0f, 2.0f}, {3.0, -2.0f, 2.0f}};
    // The steps depend on their order: the peak of 2 expected at 2 and 3 seconds was reached at 1
    // second, in the same graph and object.
    for (const auto& oStep : aSteps) {
        SCOPED_TRACE(oStep.dTime);
        m_pGraph->EvaluateGraph(oStep.dTime);
        EXPECT_NEAR(m_pPeak->GetLevel(), oStep.fLevel, 1e-6f);
        EXPECT_NEAR(m_pPeak->GetPeak(), oStep.fPeak, 1e-6f);
        // The Action node's out-port follows the getter.
        auto* pPeakPort =
            dynamic_cast<TVdfnPort<float>*>(m_pGraph->GetNodeByName("meter")->GetOutPort("peak"));
        // An assertion rather than an expectation, because the next line dereferences the pointer.
        ASSERT_NE(pPeakPort, nullptr);
        EXPECT_NEAR(pPeakPort->GetValue(), oStep.fPeak, 1e-6f);
    }
}

TEST_F(ExtendingExampleTest, OscillatorIsEvaluatedOnlyWhenItsInputChanged) {
    Build(R"(<graph>
  <node name="start" type="Constant"><param value="0.25"/></node>
  <node name="wave" type="Oscillator"/>
  <edge fromnode="start" fromport="out" tonode="wave" toport="time"/>
</graph>)");
    // The two evaluations pass different times, but the node is fed by a Constant, so its input
    // stays 0.25. The counter therefore stops at 1 and the time stamp stays at 0.0, the time of
    // the first evaluation.
    IVdfnPort* pOut = m_pGraph->GetNodeByName("wave")->GetOutPort("out");
    m_pGraph->EvaluateGraph(0.0);
    m_pGraph->EvaluateGraph(1.0);
    EXPECT_EQ(pOut->GetUpdateCounter(), 1u);
    EXPECT_EQ(pOut->GetUpdateTimeStamp(), 0.0);
}

struct ParameterCase : NamedCase {
    // Goes between the node's tags as it stands; an empty string leaves the node without a param
    // element.
    const char* pcParam;
    float fTime;
    float fExpected;
};

class OscillatorParameterTest : public ExtendingExampleTest,
                                public testing::WithParamInterface<ParameterCase> {};

TEST_P(OscillatorParameterTest, GivesOffsetPlusAmplitudeTimesTheSine) {
    // std::to_string writes six decimals, such as 0.125000, which is enough to give the times of
    // the cases exactly.
    Build(std::string(R"(<graph>
  <node name="start" type="Constant"><param value=")") +
          std::to_string(GetParam().fTime) + R"("/></node>
  <node name="wave" type="Oscillator">)" +
          GetParam().pcParam + R"(</node>
  <edge fromnode="start" fromport="out" tonode="wave" toport="time"/>
</graph>)");
    m_pGraph->EvaluateGraph(0.0);
    EXPECT_NEAR(GetOut("wave"), GetParam().fExpected, 1e-6f);
}

// The expected values follow offset + amplitude * sin(2 pi * frequency * time). For "All" that is
// 1 + 0.5 * sin(2 pi * 2 * 0.125) = 1 + 0.5 * sin(pi / 2) = 1.5; for "EmptyParamKeepsTheDefaults"
// it is sin(1.5 pi) = -1.
INSTANTIATE_TEST_SUITE_P(
    Parameters, OscillatorParameterTest,
    testing::Values(ParameterCase{"DefaultsAreOneHertzAmplitudeOneNoOffset", "", 0.25f, 1.0f},
                    ParameterCase{"EmptyParamKeepsTheDefaults", "<param/>", 0.75f, -1.0f},
                    ParameterCase{"Amplitude", R"(<param amplitude="3"/>)", 0.25f, 3.0f},
                    ParameterCase{"Frequency", R"(<param frequency="0.5"/>)", 0.5f, 1.0f},
                    ParameterCase{"Offset", R"(<param offset="0.5"/>)", 0.0f, 0.5f},
                    ParameterCase{"All", R"(<param amplitude="0.5" frequency="2" offset="1"/>)",
                                  0.125f, 1.5f}),
    CaseName());

struct BuildErrorCase : NamedCase {
    const char* pcXml;
    const char* pcError;
};

class OscillatorBuildErrorTest : public ExtendingExampleTest,
                                 public testing::WithParamInterface<BuildErrorCase> {};

// The whole text is compared, so a reworded message, or a changed list of the oscillator's
// parameters or in-ports, has to be followed in the cases below.
TEST_P(OscillatorBuildErrorTest, NamesTheProblem) {
    try {
        Build(GetParam().pcXml);
        FAIL() << "the graph was built";
    } catch (const VistaExceptionBase& oException) {
        EXPECT_EQ(oException.GetExceptionText(), GetParam().pcError);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Errors, OscillatorBuildErrorTest,
    testing::Values(
        BuildErrorCase{
            "ParameterThatIsNoNumber", R"(<graph>
  <node name="wave" type="Oscillator"><param amplitude="loud"/></node>
</graph>)",
            "graph.xml:2: node 'wave' (Oscillator): parameter 'amplitude': 'loud' is not "
            "a number"},
        BuildErrorCase{"MisspeltParameter", R"(<graph>
  <node name="wave" type="Oscillator"><param frequenzy="2"/></node>
</graph>)",
                       "graph.xml:2: node 'wave' (Oscillator): unknown parameter 'frequenzy'; it "
                       "takes: amplitude, frequency, offset"},
        BuildErrorCase{"UnknownInPort", R"(<graph>
  <node name="clock" type="Timer"/>
  <node name="wave" type="Oscillator"/>
  <edge fromnode="clock" fromport="time" tonode="wave" toport="phase"/>
</graph>)",
                       "graph.xml:4: node 'wave' (Oscillator) has no in-port 'phase' (its "
                       "in-ports: time)"},
        BuildErrorCase{"InPortOfAnotherType", R"(<graph>
  <node name="point" type="Compose3DVector"/>
  <node name="wave" type="Oscillator"/>
  <edge fromnode="point" fromport="out" tonode="wave" toport="time"/>
</graph>)",
                       "graph.xml:4: out-port 'out' of node 'point' carries VistaVector3D, but "
                       "in-port 'time' of node 'wave' takes float"}),
    CaseName());

TEST_F(ExtendingExampleTest, OscillatorWithoutTimeIsReportedAndNeverEvaluated) {
    Build(R"(<graph>
  <node name="wave" type="Oscillator"/>
</graph>)");
    // Capturing starts after Build(), which accepts the unconnected in-port. The single line
    // expected from two evaluations shows that the report is not repeated.
    testing::internal::CaptureStderr();
    m_pGraph->EvaluateGraph(0.0);
    m_pGraph->EvaluateGraph(1.0);
    EXPECT_EQ(
        testing::internal::GetCapturedStderr(),
        "graph.xml:2: node 'wave' (Oscillator) is not valid: in-port 'time' is not connected\n");
    EXPECT_EQ(m_pGraph->GetNodeByName("wave")->GetOutPort("out")->GetUpdateCounter(), 0u);
}
