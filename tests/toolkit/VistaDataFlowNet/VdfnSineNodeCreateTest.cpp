/*
 * Checks the creator that turns a property list into a sine node. ParamsOf builds the list as a
 * node description would hold it, with the wave's values as text under "param", and WaveOf runs
 * the creator and returns the wave the node ended up with. The tests cover defaults, all four
 * values, refused texts and the declared parameter list.
 */
#include <VistaAspects/VistaPropertyList.h>
#include <VistaBase/VistaExceptionBase.h>
#include <VistaDataFlowNet/VdfnSineNode.h>
#include <VistaDataFlowNet/VdfnSineNodeCreate.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {
VistaPropertyList ParamsOf(const std::vector<std::pair<const char*, const char*>>& vecParams) {
    VistaPropertyList oParams;
    oParams.SetValue("name", "wave");
    oParams.SetValue("type", "Sine");
    VistaPropertyList oSub;
    for (const auto& [pcKey, pcValue] : vecParams)
        oSub.SetValue(pcKey, pcValue);
    oParams.SetPropertyListValue("param", oSub);
    return oParams;
}

VdfnSineNode::Wave WaveOf(const std::vector<std::pair<const char*, const char*>>& vecParams) {
    // The node is freed when this function returns, so the wave is handed back by value.
    std::unique_ptr<IVdfnNode> pNode(VdfnSineNodeCreate().CreateNode(ParamsOf(vecParams)));
    const auto* pSine = dynamic_cast<const VdfnSineNode*>(pNode.get());
    EXPECT_NE(pSine, nullptr);
    // EXPECT_NE does not stop the function, so the null case needs a fallback of its own.
    return pSine != nullptr ? pSine->GetWave() : VdfnSineNode::Wave{};
}
} // namespace

TEST(VdfnSineNodeCreateTest, WithoutParametersMakesTheUnitWave) {
    const VdfnSineNode::Wave oWave = WaveOf({});
    EXPECT_EQ(oWave.fAmplitude, 1.0f);
    EXPECT_EQ(oWave.fFrequency, 1.0f);
    EXPECT_EQ(oWave.fPhase, 0.0f);
    EXPECT_EQ(oWave.fOffset, 0.0f);
}

TEST(VdfnSineNodeCreateTest, ReadsEveryParameter) {
    // The four values differ from each other and from the defaults, so two swapped or ignored
    // parameters would fail the test.
    const VdfnSineNode::Wave oWave =
        WaveOf({{"amplitude", "0.5"}, {"frequency", " 2 "}, {"phase", "-1.5"}, {"offset", "+3"}});
    EXPECT_EQ(oWave.fAmplitude, 0.5f);
    EXPECT_EQ(oWave.fFrequency, 2.0f);
    EXPECT_EQ(oWave.fPhase, -1.5f);
    EXPECT_EQ(oWave.fOffset, 3.0f);
}

TEST(VdfnSineNodeCreateTest, RefusesAValueThatIsNotAFiniteFloat) {
    const struct {
        const char* pcKey;
        const char* pcValue;
        const char* pcMessage;
    } aCases[] = {
        {"amplitude", "big", "parameter 'amplitude': 'big' is not a number"},
        {"frequency", "", "parameter 'frequency': '' is not a number"},
        {"phase", "1e39", "parameter 'phase': '1e39' lies beyond float range"},
        {"offset", "-inf", "parameter 'offset': '-inf' is not a finite number"},
        {"amplitude", "nan", "parameter 'amplitude': 'nan' is not a finite number"},
        {"frequency", "1e400", "parameter 'frequency': '1e400' lies beyond float range"},
    };
    for (const auto& oCase : aCases) {
        SCOPED_TRACE(std::string(oCase.pcKey) + "=" + oCase.pcValue);
        try {
            // Holding the result in a unique_ptr frees the node should creation succeed against
            // expectation.
            std::unique_ptr<IVdfnNode> pNode(
                VdfnSineNodeCreate().CreateNode(ParamsOf({{oCase.pcKey, oCase.pcValue}})));
            ADD_FAILURE() << "no error";
        } catch (const VistaExceptionBase& e) {
            EXPECT_STREQ(e.what(), oCase.pcMessage);
        }
    }
}

TEST(VdfnSineNodeCreateTest, DeclaresItsParameters) {
    const auto oSpecs = VdfnSineNodeCreate().GetParameters();
    ASSERT_TRUE(oSpecs.has_value());
    std::vector<std::string> vecNames;
    // Joining name and default into one string checks both, and their order, in a single
    // comparison. The defaults match the unit wave expected above.
    for (const VdfnParameterSpec& rSpec : *oSpecs)
        vecNames.push_back(rSpec.strName + "=" + rSpec.strDefault);
    EXPECT_EQ(vecNames,
              (std::vector<std::string>{"amplitude=1", "frequency=1", "phase=0", "offset=0"}));
}
