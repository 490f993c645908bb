/*
 * Tests how VdfnConstantNodeCreate turns the "value" parameter into a constant node's float.
 * ParamsWithValue builds the nested property list that CreateNode reads; one table holds accepted
 * texts, another refused ones with their exact messages.
 */
#include <VistaAspects/VistaPropertyList.h>
#include <VistaBase/VistaExceptionBase.h>
#include <VistaDataFlowNet/VdfnConstantNode.h>
#include <VistaDataFlowNet/VdfnConstantNodeCreate.h>

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace {
// A null pcValue leaves the key out altogether, which is the missing-parameter case.
VistaPropertyList ParamsWithValue(const char* pcValue) {
    VistaPropertyList oParams;
    oParams.SetValue("name", "k");
    oParams.SetValue("type", "Constant");
    VistaPropertyList oSub;
    if (pcValue != nullptr)
        oSub.SetValue("value", pcValue);
    // An extra key that must not disturb the reading of "value".
    oSub.SetValue("unused", "x");
    oParams.SetPropertyListValue("param", oSub);
    return oParams;
}
} // namespace

TEST(VdfnConstantNodeCreateTest, ReadsTheValueParameter) {
    // Surrounding blanks and "-inf" are accepted. 1e-50 is below the smallest positive float,
    // about 1.4e-45, and becomes 0 rather than an error.
    const struct {
        const char* pcValue;
        float fExpected;
    } aCases[] = {{"1.5", 1.5f},
                  {" -2 ", -2.0f},
                  {"1e2", 100.0f},
                  {nullptr, 0.0f},
                  {"3.4e38", 3.4e38f},
                  {"-inf", -std::numeric_limits<float>::infinity()},
                  {"3.40282347e+38", std::numeric_limits<float>::max()},
                  {"1e-50", 0.0f}};
    for (const auto& oCase : aCases) {
        std::unique_ptr<IVdfnNode> pNode(
            VdfnConstantNodeCreate().CreateNode(ParamsWithValue(oCase.pcValue)));
        auto* pConstant = dynamic_cast<VdfnConstantNode*>(pNode.get());
        ASSERT_NE(pConstant, nullptr);
        EXPECT_EQ(pConstant->GetValue(), oCase.fExpected)
            << (oCase.pcValue != nullptr ? oCase.pcValue : "(missing)");
    }
}

// Here even the "param" sublist is absent, unlike the null case above, which still has one.
TEST(VdfnConstantNodeCreateTest, WithoutParametersTheValueIsZero) {
    std::unique_ptr<IVdfnNode> pNode(VdfnConstantNodeCreate().CreateNode(VistaPropertyList()));
    EXPECT_EQ(dynamic_cast<VdfnConstantNode*>(pNode.get())->GetValue(), 0.0f);
}

TEST(VdfnConstantNodeCreateTest, RefusesAValueThatIsNotAFloat) {
    // The messages tell text that is no number from a number too large: -3.5e38 parses, but the
    // lowest finite float is about -3.403e38.
    const struct {
        const char* pcValue;
        const char* pcMessage;
    } aCases[] = {{"abc", "parameter 'value': 'abc' is not a number"},
                  {"", "parameter 'value': '' is not a number"},
                  {"1.5x", "parameter 'value': '1.5x' is not a number"},
                  {"1e40", "parameter 'value': '1e40' lies beyond float range"},
                  {"-3.5e38", "parameter 'value': '-3.5e38' lies beyond float range"}};
    for (const auto& oCase : aCases) {
        try {
            std::unique_ptr<IVdfnNode> pNode(
                VdfnConstantNodeCreate().CreateNode(ParamsWithValue(oCase.pcValue)));
            // Reached only if CreateNode returned instead of throwing.
            ADD_FAILURE() << oCase.pcValue << ": no error";
        } catch (const VistaExceptionBase& oException) {
            EXPECT_EQ(oException.GetExceptionText(), oCase.pcMessage);
        }
    }
}
