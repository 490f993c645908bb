/*
 * Runs a sine node on single inputs and compares its output with known points of the curve. Each
 * case sets the wave and x; the test binds x, prepares, stamps and evaluates the node, then reads
 * the port "out". The last test covers the node before and after x is bound.
 */
#include "app/SameFloats.h"
#include "common/TestCases.h"

#include <VistaDataFlowNet/VdfnPort.h>
#include <VistaDataFlowNet/VdfnSineNode.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {
struct SineCase : NamedCase {
    VdfnSineNode::Wave oWave;
    float fX;
    float fExpected;
};

constexpr float SfInf = std::numeric_limits<float>::infinity();

// The wave members are amplitude, frequency, phase and offset, and the result is offset +
// amplitude * sin(2 * pi * frequency * x + phase). For AddsTheOffset that is 3 + 2 * sin(pi / 2) =
// 5.
const SineCase SaCases[] = {
    {"StartsAtTheOffset", {1.0f, 1.0f, 0.0f, 0.0f}, 0.0f, 0.0f},
    {"PeaksAtAQuarterCycle", {1.0f, 1.0f, 0.0f, 0.0f}, 0.25f, 1.0f},
    {"ScalesByTheAmplitude", {0.5f, 1.0f, 0.0f, 0.0f}, 0.75f, -0.5f},
    {"AddsTheOffset", {2.0f, 1.0f, 0.0f, 3.0f}, 0.25f, 5.0f},
    {"FrequencyIsInCyclesPerUnit", {1.0f, 2.0f, 0.0f, 0.0f}, 0.125f, 1.0f},
    {"PhaseIsInRadians", {1.0f, 1.0f, static_cast<float>(M_PI / 2), 0.0f}, 0.0f, 1.0f},
    {"ZeroAmplitudeIsTheOffset", {0.0f, 5.0f, 0.0f, 0.25f}, 0.3f, 0.25f},
    // In float the angle of a day at 1 Hz would be off by a few hundredths of a radian.
    {"KeepsItsPhaseAfterADay", {1.0f, 1.0f, 0.0f, 0.0f}, 86400.25f, 1.0f},
    {"OfNaNIsNaN", {1.0f, 1.0f, 0.0f, 0.0f}, std::nanf(""), std::nanf("")},
    {"OfInfinityIsNaN", {1.0f, 1.0f, 0.0f, 0.0f}, SfInf, std::nanf("")},
};
} // namespace

class VdfnSineNodeTest : public testing::TestWithParam<SineCase> {};

TEST_P(VdfnSineNodeTest, WritesOffsetPlusAmplitudeTimesTheSine) {
    const SineCase& rCase = GetParam();
    VdfnSineNode oNode(rCase.oWave);
    TVdfnPort<float> oX(rCase.fX);
    ASSERT_TRUE(oNode.SetInPort("x", &oX));
    ASSERT_TRUE(oNode.PrepareEvaluationRun());
    oNode.SetUpdateTimeStamp(1.0);
    ASSERT_TRUE(oNode.EvalNode());
    const auto* pOut = dynamic_cast<TVdfnPort<float>*>(oNode.GetOutPort("out"));
    ASSERT_NE(pOut, nullptr);
    if (std::isnan(rCase.fExpected))
        EXPECT_TRUE(std::isnan(pOut->GetValue())) << pOut->GetValue();
    else
        EXPECT_NEAR(pOut->GetValue(), rCase.fExpected, 1e-6f);
    // One evaluation must write the output once, for NaN results too.
    EXPECT_EQ(pOut->GetUpdateCounter(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Waves, VdfnSineNodeTest, testing::ValuesIn(SaCases), CaseName());

TEST(VdfnSineNodeValidityTest, IsValidOnceXIsBound) {
    VdfnSineNode oNode(VdfnSineNode::Wave{});
    EXPECT_EQ(oNode.GetInPortNames(), std::vector<std::string>{"x"});
    EXPECT_EQ(oNode.GetOutPortNames(), std::vector<std::string>{"out"});
    EXPECT_FALSE(oNode.PrepareEvaluationRun());
    // Evaluating without x is refused and reported as false, even when the caller ignores the
    // failed preparation.
    EXPECT_FALSE(oNode.EvalNode());
    TVdfnPort<float> oX;
    ASSERT_TRUE(oNode.SetInPort("x", &oX));
    EXPECT_TRUE(oNode.PrepareEvaluationRun());
    EXPECT_FALSE(oNode.GetEvaluationFlag());
}
