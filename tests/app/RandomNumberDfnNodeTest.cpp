/*
 * Checks a data flow node that turns one random draw per evaluation into a float between two
 * configured bounds. A scripted generator takes the place of the toolkit's singleton, so each test
 * lines up its draws, evaluates the node and compares the "out" port with an exact value. Because
 * a node fetches its generator when it is built, the replacement has to be in place before any
 * node is made. The tests go from single nodes made directly or by the creator, through refused
 * parameters, to whole graphs built from XML.
 */
#include "common/TestCases.h"

#include <RandomNumberDfnNode.h>
#include <RandomNumberDfnNodeCreate.h>

#include <VistaAspects/VistaPropertyList.h>
#include <VistaBase/VistaExceptionBase.h>
#include <VistaBase/VistaRandomNumberGenerator.h>
#include <VistaDataFlowNet/VdfnGraph.h>
#include <VistaDataFlowNet/VdfnGraphBuilder.h>
#include <VistaDataFlowNet/VdfnGraphLoader.h>
#include <VistaDataFlowNet/VdfnNodeFactory.h>
#include <VistaDataFlowNet/VdfnPort.h>

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {
// Hands out the draws a test lines up, and counts what was taken.
class ScriptedGenerator : public VistaRandomNumberGenerator {
public:
    // Takes draws from the front in the order they were queued. Calling front() on an empty deque
    // is undefined, so a test must queue at least as many draws as its nodes will take.
    double GenerateDouble1() override {
        ++m_nDraws;
        const double dDraw = m_dqDraws.front();
        m_dqDraws.pop_front();
        return dDraw;
    }
    std::deque<double> m_dqDraws;
    int m_nDraws = 0;
};

// Installs a generator as the toolkit's singleton for one test and puts the previous one back.
class RandomNumberDfnNodeTest : public testing::Test {
protected:
    // Runs before the test body, so nodes built there pick up the scripted generator. The previous
    // one is kept for TearDown().
    void SetUp() override { m_pPrevious = VistaRandomNumberGenerator::ReplaceSingleton(&m_oDraws); }
    // Puts the old generator back while m_oDraws still exists, so the singleton is not left
    // pointing at a destroyed member.
    void TearDown() override { VistaRandomNumberGenerator::ReplaceSingleton(m_pPrevious); }

    // Gives null when the port is missing or carries another type than float, so a dereference of
    // the result relies on the node having a float port "out".
    static TVdfnPort<float>* Out(const IVdfnNode& rNode) {
        return dynamic_cast<TVdfnPort<float>*>(rNode.GetOutPort("out"));
    }

    // A configured node list as the graph builder hands it over; null texts are left out.
    static VistaPropertyList Params(const char* pcMin, const char* pcMax) {
        VistaPropertyList oParam;
        // Null and "" differ: null leaves the key out, so the default applies, while "" sets an
        // empty text that the node refuses.
        if (pcMin != nullptr)
            oParam.SetValue("min", pcMin);
        if (pcMax != nullptr)
            oParam.SetValue("max", pcMax);
        VistaPropertyList oList;
        oList.SetValue("name", "random");
        oList.SetValue("type", "RandomNumber");
        oList.SetPropertyListValue("param", oParam);
        return oList;
    }

    ScriptedGenerator m_oDraws;
    VistaRandomNumberGenerator* m_pPrevious = nullptr;
};

// One configuration, one draw and the exact result. The first text in each initializer fills the
// NamedCase base and names the test.
struct BoundsCase : NamedCase {
    const char* pcMin; // null: not configured
    const char* pcMax;
    double dDraw;
    float fExpected;
};

class RandomNumberBoundsTest : public RandomNumberDfnNodeTest,
                               public testing::WithParamInterface<BoundsCase> {};
} // namespace

TEST_P(RandomNumberBoundsTest, OneDrawScaledInFloat) {
    const BoundsCase& oCase = GetParam();
    std::unique_ptr<IVdfnNode> pNode(
        RandomNumberDfnNodeCreate().CreateNode(Params(oCase.pcMin, oCase.pcMax)));
    ASSERT_NE(dynamic_cast<RandomNumberDfnNode*>(pNode.get()), nullptr);
    // Queued only after the node exists, so building it must not draw. The count of one below
    // covers creation and evaluation together.
    m_oDraws.m_dqDraws = {oCase.dDraw};
    EXPECT_TRUE(pNode->DoEvalNode());
    EXPECT_EQ(m_oDraws.m_nDraws, 1);
    // Exact: the arithmetic is fixed step by step, so the result is too.
    EXPECT_EQ(Out(*pNode)->GetValue(), oCase.fExpected)
        << std::hexfloat << Out(*pNode)->GetValue() << " instead of " << oCase.fExpected;
}

// The expected value is min + draw * (max - min). With only "max" set to 10, a draw of 0.25 gives
// 0 + 0.25 * 10 = 2.5. With only "min" set to 3, the maximum stays 1 and a draw of 0.5 gives 3 +
// 0.5 * (1 - 3) = 2, so swapped bounds count downwards and are not refused. The draw 1 - 2^-26
// becomes 1 in float, because the nearest float below 1 is 1 - 2^-24.
INSTANTIATE_TEST_SUITE_P(
    Bounds, RandomNumberBoundsTest,
    testing::Values(BoundsCase{"DefaultsDrawZero", nullptr, nullptr, 0.0, 0.0f},
                    BoundsCase{"DefaultsDrawHalf", nullptr, nullptr, 0.5, 0.5f},
                    // The draw rounds to 1 in float, so the maximum itself comes out.
                    BoundsCase{"DefaultsDrawJustBelowOne", nullptr, nullptr, 1.0 - 0x1.0p-26, 1.0f},
                    BoundsCase{"OnlyMax", nullptr, "10", 0.25, 2.5f},
                    BoundsCase{"OnlyMaxDrawJustBelowOne", nullptr, "10", 1.0 - 0x1.0p-26, 10.0f},
                    BoundsCase{"OnlyMinAboveDefaultMax", "3", nullptr, 0.5, 2.0f},
                    BoundsCase{"MinIsNearestFloat", "0.1", "0.7", 0.0, 0.1f},
                    // In double the same inputs give 0x1.d97f62p-4.
                    BoundsCase{"EveryStepInFloat", "0.1", "0.7", 0.026, 0x1.d97f64p-4f},
                    BoundsCase{"EqualBounds", "3", "3", 0.7, 3.0f},
                    BoundsCase{"MinAboveMaxDrawZero", "5", "2", 0.0, 5.0f},
                    BoundsCase{"MinAboveMaxDrawHalf", "5", "2", 0.5, 3.5f},
                    BoundsCase{"MinAboveMaxDrawJustBelowOne", "5", "2", 1.0 - 0x1.0p-26, 2.0f},
                    BoundsCase{"NegativeBounds", "-4", "-2", 0.25, -3.5f},
                    // The widest bounds float holds, and a range just inside it.
                    BoundsCase{"LargestFloat", "-3.4028234e38", "0", 0.5, -0x1.fffffep126f},
                    // The largest float as the trace writes it; its text lies just above it.
                    BoundsCase{"LargestFloatAsTraced", "0", "3.40282347e+38", 1.0, 0x1.fffffep127f},
                    BoundsCase{"WidestFiniteRange", "-1.7e38", "1.7e38", 0.0, -1.7e38f}),
    CaseName());

// The property list is completely empty, without even a name or type. The two draws reach both
// ends of the default range: 0 gives 0, and the one just below 1 rounds up to 1.
TEST_F(RandomNumberDfnNodeTest, WithoutParamSubListTakesTheDefaults) {
    std::unique_ptr<IVdfnNode> pNode(RandomNumberDfnNodeCreate().CreateNode(VistaPropertyList()));
    m_oDraws.m_dqDraws = {0.0, 1.0 - 0x1.0p-26};
    pNode->DoEvalNode();
    EXPECT_EQ(Out(*pNode)->GetValue(), 0.0f);
    pNode->DoEvalNode();
    EXPECT_EQ(Out(*pNode)->GetValue(), 1.0f);
}

// The range 5 to 7 excludes zero, so a reading of 0 can only be the port's initial value and not a
// drawn one. No draw is queued, and the count confirms that construction takes none.
TEST_F(RandomNumberDfnNodeTest, NewNodeIsAnAlwaysEvaluatedMasterSourceReadingZero) {
    RandomNumberDfnNode oNode(5.0f, 7.0f);
    EXPECT_EQ(oNode.GetOutPortNames(), std::vector<std::string>{"out"});
    EXPECT_TRUE(oNode.GetInPortNames().empty());
    ASSERT_NE(Out(oNode), nullptr);
    // Zero, not the minimum, until the first evaluation.
    EXPECT_EQ(Out(oNode)->GetValue(), 0.0f);
    EXPECT_EQ(Out(oNode)->GetUpdateCounter(), 0u);
    EXPECT_EQ(m_oDraws.m_nDraws, 0);
    EXPECT_TRUE(oNode.GetEvaluationFlag());
    EXPECT_TRUE(oNode.GetIsMasterSim());
    EXPECT_TRUE(oNode.GetIsValid());
    EXPECT_TRUE(oNode.PrepareEvaluationRun());
}

// Both draws are 0.25, so each run yields 0 + 0.25 * 4 = 1. As the value does not change, only the
// update counter and the time stamp can show that the second run published it. The stamp on the
// port is the one set on the node just before evaluation.
TEST_F(RandomNumberDfnNodeTest, EveryEvaluationDrawsStampsAndCounts) {
    RandomNumberDfnNode oNode(0.0f, 4.0f);
    m_oDraws.m_dqDraws = {0.25, 0.25};
    oNode.SetUpdateTimeStamp(1.25);
    EXPECT_TRUE(oNode.DoEvalNode());
    EXPECT_EQ(Out(oNode)->GetUpdateCounter(), 1u);
    EXPECT_EQ(Out(oNode)->GetUpdateTimeStamp(), 1.25);
    // The same value again is published again.
    oNode.SetUpdateTimeStamp(2.0);
    EXPECT_TRUE(oNode.DoEvalNode());
    EXPECT_EQ(Out(oNode)->GetValue(), 1.0f);
    EXPECT_EQ(Out(oNode)->GetUpdateCounter(), 2u);
    EXPECT_EQ(Out(oNode)->GetUpdateTimeStamp(), 2.0);
    EXPECT_EQ(m_oDraws.m_nDraws, 2);
}

TEST_F(RandomNumberDfnNodeTest, NodesShareTheOneSequenceInEvaluationOrder) {
    // The real generator, seeded: two nodes together consume exactly its sequence.
    VistaRandomNumberGenerator oSeeded;
    oSeeded.SetSeed(1234);
    // A second generator with the same seed yields the same numbers, so it can be stepped beside
    // the nodes to predict each draw.
    VistaRandomNumberGenerator oReference;
    oReference.SetSeed(1234);
    VistaRandomNumberGenerator::ReplaceSingleton(&oSeeded);
    RandomNumberDfnNode oFirst(0.0f, 1.0f);
    RandomNumberDfnNode oSecond(10.0f, 20.0f);
    // Fetched when built: installing another generator afterwards changes nothing for them.
    VistaRandomNumberGenerator::ReplaceSingleton(&m_oDraws);

    // The order is deliberately uneven, with the second node running twice in a row. If each node
    // had a sequence of its own, the values would soon part from the reference. The range is max -
    // min, so 10 for bounds 10 and 20.
    const struct {
        RandomNumberDfnNode* pNode;
        float fMin;
        float fRange;
    } aOrder[] = {{&oFirst, 0.0f, 1.0f},
                  {&oSecond, 10.0f, 10.0f},
                  {&oSecond, 10.0f, 10.0f},
                  {&oFirst, 0.0f, 1.0f},
                  {&oSecond, 10.0f, 10.0f}};
    for (const auto& oStep : aOrder) {
        ASSERT_TRUE(oStep.pNode->DoEvalNode());
        // The draw is narrowed to float before it is scaled, as the node does it. Scaling in
        // double first could differ in the last bit and break the exact comparison.
        const float fDraw = static_cast<float>(oReference.GenerateDouble1());
        EXPECT_EQ(Out(*oStep.pNode)->GetValue(), oStep.fMin + fDraw * oStep.fRange);
        EXPECT_GE(Out(*oStep.pNode)->GetValue(), oStep.fMin);
        // The upper bound is inclusive, because a draw just below 1 can round to 1 when narrowed.
        EXPECT_LE(Out(*oStep.pNode)->GetValue(), oStep.fMin + oStep.fRange);
    }
    // The scripted generator was installed after the nodes were built, so a count of zero shows
    // that they kept the one they started with.
    EXPECT_EQ(m_oDraws.m_nDraws, 0);
    // The next numbers agree only if the nodes took exactly one draw per evaluation, neither more
    // nor fewer.
    EXPECT_EQ(oSeeded.GenerateDouble1(), oReference.GenerateDouble1());
}

namespace {
// A configuration that must be refused, with the complete message expected. A null bound is left
// out and takes its default.
struct BadBoundCase : NamedCase {
    const char* pcMin;
    const char* pcMax;
    const char* pcMessage;
};

class RandomNumberBadBoundTest : public RandomNumberDfnNodeTest,
                                 public testing::WithParamInterface<BadBoundCase> {};
} // namespace

TEST_P(RandomNumberBadBoundTest, PresentButNotANumberIsRefused) {
    const BadBoundCase& oCase = GetParam();
    try {
        std::unique_ptr<IVdfnNode> pNode(
            RandomNumberDfnNodeCreate().CreateNode(Params(oCase.pcMin, oCase.pcMax)));
        // Reached only if creation did not throw. FAIL() records the failure and returns from the
        // test.
        FAIL() << "a node was built";
    } catch (const VistaExceptionBase& e) {
        EXPECT_STREQ(e.what(), oCase.pcMessage);
    }
}

// Two limits are covered. 1e999 is too large even for double, while 1e39 fits double but not
// float, and both give the same message. The bounds -3e38 and 3e38 each fit float, but their
// distance of 6e38 exceeds its largest value of about 3.4e38, so the pair is refused together, in
// either order.
INSTANTIATE_TEST_SUITE_P(
    Bounds, RandomNumberBadBoundTest,
    testing::Values(
        BadBoundCase{"WordMin", "abc", "1", "parameter 'min': 'abc' is not a number"},
        BadBoundCase{"EmptyMin", "", nullptr, "parameter 'min': '' is not a number"},
        BadBoundCase{"TrailingTextMax", "0", "10cm", "parameter 'max': '10cm' is not a number"},
        BadBoundCase{"OutOfRangeMax", nullptr, "1e999",
                     "parameter 'max': '1e999' lies beyond float range"},
        // "min" is read first.
        BadBoundCase{"BothBad", "low", "high", "parameter 'min': 'low' is not a number"},
        BadBoundCase{"NaNMin", "nan", "1", "parameter 'min': 'nan' is not a finite number"},
        BadBoundCase{"InfiniteMax", "0", "inf", "parameter 'max': 'inf' is not a finite number"},
        BadBoundCase{"NegativeInfiniteMin", "-inf", nullptr,
                     "parameter 'min': '-inf' is not a finite number"},
        BadBoundCase{"MaxBeyondFloat", nullptr, "1e39",
                     "parameter 'max': '1e39' lies beyond float range"},
        BadBoundCase{"MinBeyondFloat", "-3.5e38", "0",
                     "parameter 'min': '-3.5e38' lies beyond float range"},
        BadBoundCase{"RangeBeyondFloat", "-3e38", "3e38",
                     "parameters 'min' and 'max': the range from '-3e38' to '3e38' exceeds float "
                     "range"},
        BadBoundCase{"RangeBeyondFloatDownwards", "3e38", "-3e38",
                     "parameters 'min' and 'max': the range from '3e38' to '-3e38' exceeds float "
                     "range"}),
    CaseName());

TEST_F(RandomNumberDfnNodeTest, GraphBuildNamesFileLineNodeAndParameter) {
    VdfnNodeFactory::GetSingleton()->SetNodeCreator("RandomNumber", new RandomNumberDfnNodeCreate);
    const VdfnGraphDescription oDescription =
        VdfnGraphLoader::ParseString("<graph>\n"
                                     "  <node name=\"fine\" type=\"RandomNumber\"/>\n"
                                     "  <node name=\"noise\" type=\"RandomNumber\">\n"
                                     "    <param min=\"abc\" max=\"2\"/>\n"
                                     "  </node>\n"
                                     "</graph>\n",
                                     "noise.xml");
    try {
        VdfnGraphBuilder(VdfnNodeFactory::GetSingleton()).Build(oDescription);
        FAIL() << "the graph was built";
    } catch (const VistaExceptionBase& e) {
        EXPECT_STREQ(e.what(),
                     "noise.xml:3: node 'noise' (RandomNumber): parameter 'min': 'abc' is not a "
                     "number");
    }
}

// Nothing changes between the two runs except the time, yet each takes a fresh draw: 1 + 0.5 * 6 =
// 4, then 1 + 0 * 6 = 1. The time passed to the second run arrives as the port's stamp.
TEST_F(RandomNumberDfnNodeTest, GraphEvaluatesEveryRunAndKnowsItForMasterOnly) {
    VdfnNodeFactory::GetSingleton()->SetNodeCreator("RandomNumber", new RandomNumberDfnNodeCreate);
    const std::unique_ptr<VdfnGraph> pGraph =
        VdfnGraphBuilder(VdfnNodeFactory::GetSingleton())
            .Build(VdfnGraphLoader::ParseString(
                "<graph><node name=\"dice\" type=\"RandomNumber\"><param min=\"1\" max=\"7\"/>"
                "</node></graph>",
                "dice.xml"));
    ASSERT_EQ(pGraph->GetNumNodes(), 1u);
    EXPECT_TRUE(pGraph->GetIsMasterSim(0));
    m_oDraws.m_dqDraws = {0.5, 0.0};
    EXPECT_TRUE(pGraph->EvaluateGraph(0.25));
    EXPECT_EQ(Out(*pGraph->GetNode(0))->GetValue(), 4.0f);
    EXPECT_TRUE(pGraph->EvaluateGraph(0.5));
    EXPECT_EQ(Out(*pGraph->GetNode(0))->GetValue(), 1.0f);
    EXPECT_EQ(Out(*pGraph->GetNode(0))->GetUpdateTimeStamp(), 0.5);
    EXPECT_EQ(m_oDraws.m_nDraws, 2);
}

// The declared defaults are texts and must agree with what an unconfigured node really uses, which
// the cases with two null bounds check as the range 0 to 1. The order matters too, as the entries
// are compared by index.
TEST(RandomNumberDfnNodeCreateTest, DeclaresMinAndMax) {
    const auto oSpecs = RandomNumberDfnNodeCreate().GetParameters();
    ASSERT_TRUE(oSpecs.has_value());
    ASSERT_EQ(oSpecs->size(), 2u);
    EXPECT_EQ((*oSpecs)[0].strName, "min");
    EXPECT_EQ((*oSpecs)[0].strDefault, "0");
    EXPECT_EQ((*oSpecs)[1].strName, "max");
    EXPECT_EQ((*oSpecs)[1].strDefault, "1");
}
