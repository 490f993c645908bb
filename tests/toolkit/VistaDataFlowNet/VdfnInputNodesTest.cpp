/*
 * Drives the keyboard and mouse nodes through a VdfnInputState that the tests change by direct
 * calls. A creator gets the state's address and turns a property list into a node, which goes on
 * following that state after the creator is gone. The tests then change the state, call EvalNode
 * and read the out-ports: values show what was seen, update counters show whether a port was
 * written at all. The remaining tests cover how creators read, refuse and declare parameters.
 */
#include <VistaAspects/VistaPropertyList.h>
#include <VistaBase/VistaExceptionBase.h>
#include <VistaDataFlowNet/VdfnInputState.h>
#include <VistaDataFlowNet/VdfnKeyboardNode.h>
#include <VistaDataFlowNet/VdfnKeyboardNodeCreate.h>
#include <VistaDataFlowNet/VdfnMouseNode.h>
#include <VistaDataFlowNet/VdfnMouseNodeCreate.h>
#include <VistaDataFlowNet/VdfnPort.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {
// Puts the key one level down, in a sub-list named "param", where the creator looks for it. A null
// pcKey leaves the entry out altogether, which is how the missing-parameter case is made.
VistaPropertyList KeyParams(const char* pcKey) {
    VistaPropertyList oParams;
    VistaPropertyList oSub;
    if (pcKey != nullptr)
        oSub.SetValue("key", pcKey);
    oParams.SetPropertyListValue("param", oSub);
    return oParams;
}

// The cast checks the port's value type as well: a port of another type gives null, so asserting
// non-null also pins the type.
template <class T> const TVdfnPort<T>* OutPort(const IVdfnNode& rNode, const char* pcName) {
    return dynamic_cast<const TVdfnPort<T>*>(rNode.GetOutPort(pcName));
}
} // namespace

// The state is declared before the node here and in the other tests, so it is destroyed after the
// node that reads it.
TEST(VdfnKeyboardNodeTest, FollowsItsKeyAndWritesOnlyChanges) {
    VdfnInputState oState;
    std::unique_ptr<IVdfnNode> pNode(
        VdfnKeyboardNodeCreate(&oState).CreateNode(KeyParams("space")));
    EXPECT_EQ(pNode->GetInPortNames(), std::vector<std::string>{});
    EXPECT_EQ(pNode->GetOutPortNames(), (std::vector<std::string>{"down", "presses"}));
    EXPECT_TRUE(pNode->GetEvaluationFlag());
    ASSERT_TRUE(pNode->PrepareEvaluationRun());
    const TVdfnPort<float>* pDown = OutPort<float>(*pNode, "down");
    const TVdfnPort<int>* pPresses = OutPort<int>(*pNode, "presses");
    ASSERT_NE(pDown, nullptr);
    ASSERT_NE(pPresses, nullptr);

    // At rest, both written once.
    ASSERT_TRUE(pNode->EvalNode());
    // Nothing changed since the first evaluation, so this one must leave both counters at 1.
    ASSERT_TRUE(pNode->EvalNode());
    EXPECT_EQ(pDown->GetValue(), 0.0f);
    EXPECT_EQ(pPresses->GetValue(), 0);
    EXPECT_EQ(pDown->GetUpdateCounter(), 1u);
    EXPECT_EQ(pPresses->GetUpdateCounter(), 1u);

    oState.PressKey('a');
    ASSERT_TRUE(pNode->EvalNode());
    EXPECT_EQ(pDown->GetUpdateCounter(), 1u) << "another key";

    oState.PressKey(' ');
    // The node's time stamp is set before evaluating because a port written in that run is
    // expected to carry it.
    pNode->SetUpdateTimeStamp(3.0);
    ASSERT_TRUE(pNode->EvalNode());
    EXPECT_EQ(pDown->GetValue(), 1.0f);
    EXPECT_EQ(pPresses->GetValue(), 1);
    EXPECT_EQ(pDown->GetUpdateCounter(), 2u);
    EXPECT_EQ(pPresses->GetUpdateTimeStamp(), 3.0);

    // A new frame has to start before the release: a key pressed and released within one frame
    // still reads as down until the next StartFrame.
    oState.StartFrame();
    oState.ReleaseKey(' ');
    ASSERT_TRUE(pNode->EvalNode());
    EXPECT_EQ(pDown->GetValue(), 0.0f);
    // Releasing changes "down" but not the press count, so "presses" keeps both its value and its
    // counter of 2.
    EXPECT_EQ(pPresses->GetValue(), 1);
    EXPECT_EQ(pPresses->GetUpdateCounter(), 2u);
}

// The capital Q comes out as 'q', so either spelling names the same key.
TEST(VdfnKeyboardNodeCreateTest, ReadsTheKey) {
    VdfnInputState oState;
    std::unique_ptr<IVdfnNode> pNode(VdfnKeyboardNodeCreate(&oState).CreateNode(KeyParams("Q")));
    const auto* pKeyboard = dynamic_cast<const VdfnKeyboardNode*>(pNode.get());
    ASSERT_NE(pKeyboard, nullptr);
    EXPECT_EQ(pKeyboard->GetKey(), 'q');
}

// For a bad name the creator puts "parameter 'key': " before the reason; a missing key has a
// message of its own.
TEST(VdfnKeyboardNodeCreateTest, RefusesAMissingOrUnknownKey) {
    const struct {
        const char* pcKey;
        const char* pcMessage;
    } aCases[] = {
        {nullptr, "the parameter 'key' is missing"},
        {"escape", "parameter 'key': 'escape' is taken by the viewer: it ends the main loop"},
        {"enter",
         "parameter 'key': 'enter' is not a key: use one character or space, return, left, right, "
         "up or down"},
    };
    VdfnInputState oState;
    for (const auto& oCase : aCases) {
        SCOPED_TRACE(oCase.pcKey != nullptr ? oCase.pcKey : "(missing)");
        try {
            std::unique_ptr<IVdfnNode> pNode(
                VdfnKeyboardNodeCreate(&oState).CreateNode(KeyParams(oCase.pcKey)));
            // Reached when CreateNode returns instead of throwing. The failure is recorded and the
            // loop goes on to the next case.
            ADD_FAILURE() << "no error";
        } catch (const VistaExceptionBase& e) {
            EXPECT_STREQ(e.what(), oCase.pcMessage);
        }
    }
}

TEST(VdfnMouseNodeTest, FollowsPointerButtonsAndWheelAndWritesOnlyChanges) {
    VdfnInputState oState;
    std::unique_ptr<IVdfnNode> pNode(VdfnMouseNodeCreate(&oState).CreateNode(VistaPropertyList()));
    // This order is the expected port order and also the index order of the value and counter
    // vectors below.
    const std::vector<std::string> vecNames = {"x", "y", "left", "middle", "right", "wheel"};
    EXPECT_EQ(pNode->GetOutPortNames(), vecNames);
    EXPECT_EQ(pNode->GetInPortNames(), std::vector<std::string>{});
    EXPECT_TRUE(pNode->GetEvaluationFlag());
    const auto Values = [&]() {
        std::vector<float> vecValues;
        for (const std::string& strName : vecNames)
            vecValues.push_back(OutPort<float>(*pNode, strName.c_str())->GetValue());
        return vecValues;
    };
    const auto Counters = [&]() {
        std::vector<unsigned int> vecCounters;
        for (const std::string& strName : vecNames)
            vecCounters.push_back(OutPort<float>(*pNode, strName.c_str())->GetUpdateCounter());
        return vecCounters;
    };

    ASSERT_TRUE(pNode->EvalNode());
    ASSERT_TRUE(pNode->EvalNode());
    EXPECT_EQ(Values(), (std::vector<float>{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Counters(), (std::vector<unsigned int>{1, 1, 1, 1, 1, 1}));

    oState.MovePointer(0.5f, -0.25f);
    oState.PressButton(VdfnInputState::BUTTON_RIGHT);
    oState.Scroll(-1.0f);
    ASSERT_TRUE(pNode->EvalNode());
    EXPECT_EQ(Values(), (std::vector<float>{0.5f, -0.25f, 0, 0, 1, -1}));
    // Left and middle were not touched, so they stay at the one write from the first evaluation
    // while the other four go to 2.
    EXPECT_EQ(Counters(), (std::vector<unsigned int>{2, 2, 1, 1, 2, 2}));

    oState.StartFrame();
    oState.MovePointer(0.5f, 1.0f);
    oState.ReleaseButton(VdfnInputState::BUTTON_RIGHT);
    oState.PressButton(VdfnInputState::BUTTON_LEFT);
    oState.PressButton(VdfnInputState::BUTTON_MIDDLE);
    ASSERT_TRUE(pNode->EvalNode());
    EXPECT_EQ(Values(), (std::vector<float>{0.5f, 1, 1, 1, 0, -1}));
    // x was moved to the 0.5 it already had, so it stays at 2. y and right have now changed twice
    // since their first write and reach 3. The wheel keeps its -1 across StartFrame and is not
    // written again.
    EXPECT_EQ(Counters(), (std::vector<unsigned int>{2, 3, 2, 2, 3, 2}));
}

TEST(VdfnInputNodeCreateTest, DeclareTheirParameters) {
    VdfnInputState oState;
    const auto oKeyboard = VdfnKeyboardNodeCreate(&oState).GetParameters();
    ASSERT_TRUE(oKeyboard.has_value());
    ASSERT_EQ(oKeyboard->size(), 1u);
    EXPECT_EQ(oKeyboard->front().strName, "key");
    // An empty default marks a parameter that must be given.
    EXPECT_EQ(oKeyboard->front().strDefault, "");
    // Listings show the ports of a node made without parameters; a Keyboard needs its key.
    EXPECT_EQ(VdfnKeyboardNodeCreate(&oState).GetPortsOrigin(),
              "the same for every key: no in-ports; out-ports down: float, presses: int");
    const auto oMouse = VdfnMouseNodeCreate(&oState).GetParameters();
    ASSERT_TRUE(oMouse.has_value());
    // A present but empty list says that the node takes no parameters, which differs from a
    // creator that declares nothing.
    EXPECT_TRUE(oMouse->empty());
}
