/*
 * Tests the operations of VdfnArithmeticNode both through a node's ports and by direct calls. A
 * table of operands and expected results drives nodes built by VdfnArithmeticNodeCreate, with one
 * source port per operand, bound and prepared before evaluation. Further tests walk
 * GetOperations() for the declared types, in-ports and parameters, and call Lerp directly to pin
 * its ends and its monotonic course. Where NaN or the sign of a zero may decide a result,
 * SameFloat makes the comparison.
 */
#include "app/SameFloats.h"

#include <VistaAspects/VistaPropertyList.h>
#include <VistaDataFlowNet/VdfnArithmeticNode.h>
#include <VistaDataFlowNet/VdfnArithmeticNodeCreate.h>
#include <VistaDataFlowNet/VdfnPort.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {
constexpr float SfInf = std::numeric_limits<float>::infinity();
// NaN compares unequal even to itself, so a result expected to be SfNaN cannot be checked with
// EXPECT_EQ.
const float SfNaN = std::nanf("");
constexpr float SfMax = std::numeric_limits<float>::max();

// The reference points into what GetOperations() hands out, so that list has to outlive the call.
const VdfnArithmeticNode::Operation& FindOperation(const std::string& strType) {
    for (const VdfnArithmeticNode::Operation& rOperation : VdfnArithmeticNode::GetOperations())
        if (strType == rOperation.pcType)
            return rOperation;
    // A misspelt pcType in the table ends up here, and the exception fails that one case.
    throw std::invalid_argument("no operation " + strType);
}

// The operands in vecIn follow the order of the operation's in-ports: a, b for the two-operand
// types, x, min, max for Clamp and a, b, t for Lerp.
struct ArithmeticCase {
    const char* pcName;
    const char* pcType;
    std::vector<float> vecIn;
    float fExpected;
};

// gtest makes this part of the test's name, so each pcName must be unique in the table and hold
// only letters, digits and underscores.
std::string CaseName(const testing::TestParamInfo<ArithmeticCase>& rInfo) {
    return rInfo.param.pcName;
}

// gtest finds this by argument-dependent lookup when it prints a parameter; without it a failing
// case would be shown as raw bytes.
void PrintTo(const ArithmeticCase& rCase, std::ostream* pStream) {
    *pStream << rCase.pcName;
}

// 16777216 is 2^24, where floats are 2 apart: adding 1 gives a tie that rounds to the even
// 16777216. Clamp applies the maximum last, so 0.5 with minimum 1 and maximum 0 ends at 0, and a
// NaN bound has no effect. Lerp from -infinity to 0.1 at 0.5 is -infinity + infinity, hence NaN,
// while from infinity to 1 at t = 1 it must still give 1, which the bare formula would not.
const ArithmeticCase SaCases[] = {
    {"AddsTwoNumbers", "Add", {1.5f, 2.25f}, 3.75f},
    {"AddRoundsInFloat", "Add", {16777216.0f, 1.0f}, 16777216.0f},
    {"AddOverflowsToInfinity", "Add", {SfMax, SfMax}, SfInf},
    {"AddOfOppositeInfinitiesIsNaN", "Add", {SfInf, -SfInf}, SfNaN},
    {"AddPassesNaN", "Add", {SfNaN, 1.0f}, SfNaN},
    {"AddOfNegativeZerosIsNegativeZero", "Add", {-0.0f, -0.0f}, -0.0f},
    {"SubtractsTheSecondFromTheFirst", "Subtract", {1.0f, 3.0f}, -2.0f},
    {"SubtractOfEqualInfinitiesIsNaN", "Subtract", {SfInf, SfInf}, SfNaN},
    {"SubtractFromInfinity", "Subtract", {-SfInf, 1e30f}, -SfInf},
    {"SubtractOfEqualNumbersIsPositiveZero", "Subtract", {2.0f, 2.0f}, 0.0f},
    {"MultipliesTwoNumbers", "Multiply", {-1.5f, 4.0f}, -6.0f},
    {"MultiplyOfZeroAndInfinityIsNaN", "Multiply", {0.0f, SfInf}, SfNaN},
    {"MultiplyKeepsTheSignOfZero", "Multiply", {-0.0f, 5.0f}, -0.0f},
    {"MultiplyOfInfinities", "Multiply", {-SfInf, SfInf}, -SfInf},
    {"MultiplyPassesNaN", "Multiply", {2.0f, SfNaN}, SfNaN},
    {"DividesTheFirstByTheSecond", "Divide", {1.0f, 4.0f}, 0.25f},
    {"DivideByZeroIsInfinity", "Divide", {1.0f, 0.0f}, SfInf},
    {"DivideOfNegativeByZeroIsNegativeInfinity", "Divide", {-1.0f, 0.0f}, -SfInf},
    {"DivideByNegativeZeroIsNegativeInfinity", "Divide", {1.0f, -0.0f}, -SfInf},
    {"DivideOfZeroByZeroIsNaN", "Divide", {0.0f, 0.0f}, SfNaN},
    {"DivideByInfinityIsZero", "Divide", {1.0f, SfInf}, 0.0f},
    {"DivideOfInfinitiesIsNaN", "Divide", {SfInf, -SfInf}, SfNaN},
    {"DividePassesNaN", "Divide", {SfNaN, 0.0f}, SfNaN},
    {"ClampKeepsAValueInside", "Clamp", {0.5f, 0.0f, 1.0f}, 0.5f},
    {"ClampRaisesToTheMinimum", "Clamp", {-2.0f, -1.0f, 1.0f}, -1.0f},
    {"ClampLowersToTheMaximum", "Clamp", {7.0f, -1.0f, 1.0f}, 1.0f},
    {"ClampOfInfinity", "Clamp", {SfInf, 0.0f, 1.0f}, 1.0f},
    {"ClampOfNegativeInfinity", "Clamp", {-SfInf, 0.0f, 1.0f}, 0.0f},
    {"ClampPassesNaN", "Clamp", {SfNaN, 0.0f, 1.0f}, SfNaN},
    {"ClampWithNaNMinimumKeepsOnlyTheMaximum", "Clamp", {-5.0f, SfNaN, 1.0f}, -5.0f},
    {"ClampWithNaNMaximumKeepsOnlyTheMinimum", "Clamp", {5.0f, 0.0f, SfNaN}, 5.0f},
    {"ClampWithMaximumBelowMinimumGivesTheMaximum", "Clamp", {0.5f, 1.0f, 0.0f}, 0.0f},
    {"ClampToInfiniteBoundsKeepsTheValue", "Clamp", {-1e38f, -SfInf, SfInf}, -1e38f},
    {"LerpAtZeroIsTheFirst", "Lerp", {2.0f, 5.0f, 0.0f}, 2.0f},
    {"LerpAtOneIsTheSecond", "Lerp", {0.1f, 0.7f, 1.0f}, 0.7f},
    {"LerpHalfway", "Lerp", {-1.0f, 3.0f, 0.5f}, 1.0f},
    {"LerpExtrapolatesBeyondOne", "Lerp", {1.0f, 2.0f, 2.0f}, 3.0f},
    {"LerpExtrapolatesBelowZero", "Lerp", {1.0f, 2.0f, -1.0f}, 0.0f},
    {"LerpOfEqualEndsIsThatEnd", "Lerp", {0.3f, 0.3f, 0.7f}, 0.3f},
    {"LerpTowardsInfinity", "Lerp", {0.0f, SfInf, 0.5f}, SfInf},
    {"LerpAtOneIsTheSecondEvenFromInfinity", "Lerp", {SfInf, 1.0f, 1.0f}, 1.0f},
    {"LerpBetweenInfinityAndANumberIsNaN", "Lerp", {SfInf, 1.0f, 0.5f}, SfNaN},
    {"LerpWithNaNWeightIsNaN", "Lerp", {0.0f, 1.0f, SfNaN}, SfNaN},
    {"LerpWithInfiniteWeight", "Lerp", {1.0f, 2.0f, SfInf}, SfInf},
    // Between the ends an infinite end follows a + (b - a) t.
    {"LerpFromMinusInfinityToAPositiveIsNaN", "Lerp", {-SfInf, 0.1f, 0.5f}, SfNaN},
    {"LerpFromInfinityToZeroIsNaN", "Lerp", {SfInf, 0.0f, 0.5f}, SfNaN},
    {"LerpFromInfinityToMinusInfinityIsNaN", "Lerp", {SfInf, -SfInf, 0.5f}, SfNaN},
    {"LerpFromAPositiveTowardsMinusInfinity", "Lerp", {0.1f, -SfInf, 0.5f}, -SfInf},
    {"LerpBelowZeroTowardsInfinityIsMinusInfinity", "Lerp", {-0.1f, SfInf, -0.5f}, -SfInf},
};
} // namespace

class VdfnArithmeticNodeTest : public testing::TestWithParam<ArithmeticCase> {};

// Through the node's ports, as a graph runs it.
TEST_P(VdfnArithmeticNodeTest, ComputesInFloatFollowingIEEE) {
    const ArithmeticCase& rCase = GetParam();
    const VdfnArithmeticNode::Operation& rOperation = FindOperation(rCase.pcType);
    // The loop below indexes vecInPorts by the operand count, so a mismatch has to stop the test
    // before it reads past the end.
    ASSERT_EQ(rOperation.vecInPorts.size(), rCase.vecIn.size());
    std::unique_ptr<IVdfnNode> pNode(
        VdfnArithmeticNodeCreate(rOperation).CreateNode(VistaPropertyList()));
    // The node is handed raw pointers, so the sources must live until it has been evaluated.
    // Holding them by unique_ptr keeps their addresses fixed while the vector grows.
    std::vector<std::unique_ptr<TVdfnPort<float>>> vecSources;
    for (std::size_t n = 0; n < rCase.vecIn.size(); ++n) {
        vecSources.push_back(std::make_unique<TVdfnPort<float>>(rCase.vecIn[n]));
        ASSERT_TRUE(pNode->SetInPort(rOperation.vecInPorts[n], vecSources.back().get()));
    }
    ASSERT_TRUE(pNode->PrepareEvaluationRun());
    // Set before the evaluation, because this is the stamp the out-port is expected to carry
    // afterwards.
    pNode->SetUpdateTimeStamp(2.5);
    ASSERT_TRUE(pNode->EvalNode());

    // The cast yields null for a port of another type, so the assertion below checks the port's
    // type as well as its presence.
    const auto* pOut = dynamic_cast<TVdfnPort<float>*>(pNode->GetOutPort("out"));
    ASSERT_NE(pOut, nullptr);
    EXPECT_TRUE(SameFloat(pOut->GetValue(), rCase.fExpected))
        << pOut->GetValue() << " instead of " << rCase.fExpected;
    // One evaluation makes exactly one write, stamped with the node's time.
    EXPECT_EQ(pOut->GetUpdateCounter(), 1u);
    EXPECT_EQ(pOut->GetUpdateTimeStamp(), 2.5);
}

// Names come out like
// Operations/VdfnArithmeticNodeTest.ComputesInFloatFollowingIEEE/AddsTwoNumbers.
INSTANTIATE_TEST_SUITE_P(Operations, VdfnArithmeticNodeTest, testing::ValuesIn(SaCases), CaseName);

// Flattens each operation into one string, so Lerp with in-ports a, b and t becomes "Lerp: a b t".
// Comparing whole vectors makes a renamed, added or reordered operation or port fail.
TEST(VdfnArithmeticNodeOperationsTest, DeclareTheirTypesAndInPortsInOrder) {
    std::vector<std::string> vecDeclared;
    for (const VdfnArithmeticNode::Operation& rOperation : VdfnArithmeticNode::GetOperations()) {
        std::string strPorts;
        for (const char* pcInPort : rOperation.vecInPorts)
            strPorts += std::string(" ") + pcInPort;
        vecDeclared.push_back(std::string(rOperation.pcType) + ":" + strPorts);
    }
    EXPECT_EQ(vecDeclared,
              (std::vector<std::string>{"Add: a b", "Subtract: a b", "Multiply: a b", "Divide: a b",
                                        "Clamp: x min max", "Lerp: a b t"}));
}

TEST(VdfnArithmeticNodeOperationsTest, TakeNoParameters) {
    for (const VdfnArithmeticNode::Operation& rOperation : VdfnArithmeticNode::GetOperations()) {
        const auto oSpecs = VdfnArithmeticNodeCreate(rOperation).GetParameters();
        // The creator has to return a list, even though an empty one; the assertion also guards
        // the dereference that follows.
        ASSERT_TRUE(oSpecs.has_value()) << rOperation.pcType;
        EXPECT_TRUE(oSpecs->empty()) << rOperation.pcType;
    }
}

TEST(VdfnArithmeticNodeOperationsTest, IsValidOnlyOnceEveryInPortIsBound) {
    for (const VdfnArithmeticNode::Operation& rOperation : VdfnArithmeticNode::GetOperations()) {
        SCOPED_TRACE(rOperation.pcType);
        VdfnArithmeticNode oNode(rOperation);
        EXPECT_EQ(oNode.GetInPortNames(), std::vector<std::string>(rOperation.vecInPorts.begin(),
                                                                   rOperation.vecInPorts.end()));
        // With no in-port bound, both the preparation and the evaluation must report failure.
        EXPECT_FALSE(oNode.PrepareEvaluationRun());
        EXPECT_FALSE(oNode.EvalNode());
        TVdfnPort<float> oSource(1.0f);
        // Validity is checked before each binding, so Clamp is tried with 0, 1 and 2 ports bound.
        // One source may feed several in-ports.
        for (std::size_t n = 0; n < rOperation.vecInPorts.size(); ++n) {
            EXPECT_FALSE(oNode.PrepareEvaluationRun()) << n << " of the in-ports bound";
            ASSERT_TRUE(oNode.SetInPort(rOperation.vecInPorts[n], &oSource));
        }
        EXPECT_TRUE(oNode.PrepareEvaluationRun());
        // Binding and preparing alone do not raise the evaluation flag.
        EXPECT_FALSE(oNode.GetEvaluationFlag());
        // An int port is not a float port.
        TVdfnPort<int> oIntSource(1);
        EXPECT_FALSE(oNode.SetInPort(rOperation.vecInPorts[0], &oIntSource));
    }
}

TEST(VdfnArithmeticNodeOperationsTest, LerpIsMonotonicWhereRoundingCouldOvershoot) {
    // a + (b - a) t rounds past b for these; the result must neither pass b nor fall back.
    const float fA = 0.1f;
    const float fB = 0.3f;
    // Starting at a makes the first step also check that no value falls below a.
    float fPrevious = fA;
    for (int n = 0; n <= 1000; ++n) {
        const float fT = static_cast<float>(n) / 1000.0f;
        const float fValue = VdfnArithmeticNode::Lerp(fA, fB, fT);
        EXPECT_GE(fValue, fPrevious) << "t = " << fT;
        EXPECT_LE(fValue, fB) << "t = " << fT;
        fPrevious = fValue;
    }
    // The last step has n = 1000, so t is exactly 1 and the result must be b itself, not merely
    // close to it.
    EXPECT_EQ(fPrevious, fB);
}

namespace {
// Ends of every sign, zeros of both signs and the infinities.
struct LerpEnd {
    const char* pcName;
    float fValue;
};

// Combined with itself below, this gives 6 x 6 = 36 pairs, equal ends included.
const LerpEnd SaLerpEnds[] = {{"MinusInfinity", -SfInf}, {"MinusTenth", -0.1f},
                              {"MinusZero", -0.0f},      {"Zero", 0.0f},
                              {"Tenth", 0.1f},           {"Infinity", SfInf}};

void PrintTo(const LerpEnd& rEnd, std::ostream* pStream) {
    *pStream << rEnd.pcName;
}

// The first element of the tuple is a, the second b.
class VdfnArithmeticNodeLerpEndsTest : public testing::TestWithParam<std::tuple<LerpEnd, LerpEnd>> {
};

// Builds names such as MinusTenthToInfinity.
std::string LerpEndsName(const testing::TestParamInfo<std::tuple<LerpEnd, LerpEnd>>& rInfo) {
    return std::string(std::get<0>(rInfo.param).pcName) + "To" + std::get<1>(rInfo.param).pcName;
}
} // namespace

// The plain formula fails here: from 0.1 to infinity at t = 0 it multiplies infinity by 0 and
// gives NaN, and from -0 to 0 it would lose the sign of a. SameFloat is needed to notice the
// latter.
TEST_P(VdfnArithmeticNodeLerpEndsTest, IsExactlyAAtZeroAndBAtOneWhateverTheOtherEnd) {
    const float fA = std::get<0>(GetParam()).fValue;
    const float fB = std::get<1>(GetParam()).fValue;
    EXPECT_TRUE(SameFloat(VdfnArithmeticNode::Lerp(fA, fB, 0.0f), fA))
        << VdfnArithmeticNode::Lerp(fA, fB, 0.0f) << " instead of " << fA;
    // A weight of -0 compares equal to 0 and must select a in the same way.
    EXPECT_TRUE(SameFloat(VdfnArithmeticNode::Lerp(fA, fB, -0.0f), fA))
        << VdfnArithmeticNode::Lerp(fA, fB, -0.0f) << " instead of " << fA;
    EXPECT_TRUE(SameFloat(VdfnArithmeticNode::Lerp(fA, fB, 1.0f), fB))
        << VdfnArithmeticNode::Lerp(fA, fB, 1.0f) << " instead of " << fB;
}

INSTANTIATE_TEST_SUITE_P(SignsZerosAndInfinities, VdfnArithmeticNodeLerpEndsTest,
                         testing::Combine(testing::ValuesIn(SaLerpEnds),
                                          testing::ValuesIn(SaLerpEnds)),
                         LerpEndsName);

// The expected ends are finite and non-zero, so EXPECT_EQ is enough: a NaN leaking from the other
// end would compare unequal.
TEST(VdfnArithmeticNodeOperationsTest, LerpIsExactlyAAtZeroAndBAtOneWhenTheOtherEndIsNaN) {
    EXPECT_EQ(VdfnArithmeticNode::Lerp(0.1f, SfNaN, 0.0f), 0.1f);
    EXPECT_EQ(VdfnArithmeticNode::Lerp(SfNaN, -0.1f, 1.0f), -0.1f);
}
