/*
 * Checks the state that key, button, wheel and pointer events leave behind, and the parsing of key
 * names. StartFrame separates one frame's events from the next: a press released within its frame
 * still counts as down until the next StartFrame, while the press counts run on across frames. The
 * parameterized suite feeds ParseKeyName accepted and refused names and compares the key or the
 * error text.
 */
#include "common/TestCases.h"

#include <VistaDataFlowNet/VdfnInputState.h>

#include <gtest/gtest.h>

#include <string>

TEST(VdfnInputStateTest, AtRestNothingIsDown) {
    const VdfnInputState oState;
    EXPECT_FALSE(oState.GetIsKeyDown('a'));
    EXPECT_EQ(oState.GetKeyPresses('a'), 0);
    EXPECT_EQ(oState.GetPointerX(), 0.0f);
    EXPECT_EQ(oState.GetPointerY(), 0.0f);
    EXPECT_FALSE(oState.GetIsButtonDown(VdfnInputState::BUTTON_LEFT));
    EXPECT_EQ(oState.GetWheel(), 0.0f);
}

TEST(VdfnInputStateTest, AKeyIsDownWhileHeldAndCountsPresses) {
    VdfnInputState oState;
    oState.StartFrame();
    oState.PressKey(VdfnInputState::KEY_LEFT);
    EXPECT_TRUE(oState.GetIsKeyDown(VdfnInputState::KEY_LEFT));
    EXPECT_FALSE(oState.GetIsKeyDown(VdfnInputState::KEY_RIGHT));
    // Auto-repeat sends more presses while the key is held.
    oState.StartFrame();
    oState.PressKey(VdfnInputState::KEY_LEFT);
    EXPECT_TRUE(oState.GetIsKeyDown(VdfnInputState::KEY_LEFT));
    // Two PressKey calls but one press, because the key was not released between them.
    EXPECT_EQ(oState.GetKeyPresses(VdfnInputState::KEY_LEFT), 1);
    oState.StartFrame();
    oState.ReleaseKey(VdfnInputState::KEY_LEFT);
    // The press came in an earlier frame, so the release takes effect at once, without waiting for
    // the next StartFrame.
    EXPECT_FALSE(oState.GetIsKeyDown(VdfnInputState::KEY_LEFT));
    oState.PressKey(VdfnInputState::KEY_LEFT);
    // After a release the next PressKey is a new press, even within the same frame.
    EXPECT_EQ(oState.GetKeyPresses(VdfnInputState::KEY_LEFT), 2);
}

TEST(VdfnInputStateTest, APressReleasedInTheSameFrameIsDownForThatFrame) {
    VdfnInputState oState;
    oState.StartFrame();
    oState.PressKey('x');
    oState.ReleaseKey('x');
    oState.PressButton(VdfnInputState::BUTTON_RIGHT);
    oState.ReleaseButton(VdfnInputState::BUTTON_RIGHT);
    EXPECT_TRUE(oState.GetIsKeyDown('x'));
    EXPECT_TRUE(oState.GetIsButtonDown(VdfnInputState::BUTTON_RIGHT));
    EXPECT_EQ(oState.GetKeyPresses('x'), 1);
    oState.StartFrame();
    EXPECT_FALSE(oState.GetIsKeyDown('x'));
    EXPECT_FALSE(oState.GetIsButtonDown(VdfnInputState::BUTTON_RIGHT));
    // The count is not reset by StartFrame, so a reader can compare it with an earlier value to
    // find new presses.
    EXPECT_EQ(oState.GetKeyPresses('x'), 1);
}

TEST(VdfnInputStateTest, ButtonsAreApartAndTheWheelSumsItsSteps) {
    VdfnInputState oState;
    oState.PressButton(VdfnInputState::BUTTON_MIDDLE);
    EXPECT_TRUE(oState.GetIsButtonDown(VdfnInputState::BUTTON_MIDDLE));
    EXPECT_FALSE(oState.GetIsButtonDown(VdfnInputState::BUTTON_LEFT));
    EXPECT_FALSE(oState.GetIsButtonDown(VdfnInputState::BUTTON_RIGHT));
    oState.Scroll(1.0f);
    oState.Scroll(1.0f);
    oState.Scroll(-1.0f);
    // 1 + 1 - 1 = 1. The values here are exact in a float, so plain equality is enough.
    EXPECT_EQ(oState.GetWheel(), 1.0f);
    oState.MovePointer(-0.5f, 0.75f);
    EXPECT_EQ(oState.GetPointerX(), -0.5f);
    EXPECT_EQ(oState.GetPointerY(), 0.75f);
}

namespace {
// For a refused name nKey is not compared; the 0 in those rows means nothing.
struct KeyNameCase : NamedCase {
    const char* pcKey;
    int nKey;
    // Empty when the name is a key.
    const char* pcError;
};
} // namespace

class VdfnInputStateKeyNameTest : public testing::TestWithParam<KeyNameCase> {};

TEST_P(VdfnInputStateKeyNameTest, NamesAKeyOrSaysWhyNot) {
    const KeyNameCase& rCase = GetParam();
    int nKey = -1;
    std::string strError;
    const bool bKey = VdfnInputState::ParseKeyName(rCase.pcKey, nKey, strError);
    EXPECT_EQ(strError, rCase.pcError);
    // Result and message must agree: true goes with no message, false with one.
    EXPECT_EQ(bKey, *rCase.pcError == '\0');
    if (bKey) {
        EXPECT_EQ(nKey, rCase.nKey);
    }
}

// A single capital letter is folded, so "A" gives 'a', but the longer names are not: "Left" is
// refused. The blank key is reached by "space" alone, not by a blank itself.
INSTANTIATE_TEST_SUITE_P(
    Names, VdfnInputStateKeyNameTest,
    testing::Values(
        KeyNameCase{"Letter", "a", 'a', ""}, KeyNameCase{"CapitalLetterIsTheSameKey", "A", 'a', ""},
        KeyNameCase{"Digit", "7", '7', ""}, KeyNameCase{"Punctuation", "+", '+', ""},
        KeyNameCase{"Space", "space", ' ', ""},
        KeyNameCase{"Return", "return", VdfnInputState::KEY_RETURN, ""},
        KeyNameCase{"Left", "left", VdfnInputState::KEY_LEFT, ""},
        KeyNameCase{"Right", "right", VdfnInputState::KEY_RIGHT, ""},
        KeyNameCase{"Up", "up", VdfnInputState::KEY_UP, ""},
        KeyNameCase{"Down", "down", VdfnInputState::KEY_DOWN, ""},
        KeyNameCase{"EscapeIsTheViewers", "escape", 0,
                    "'escape' is taken by the viewer: it ends the main loop"},
        KeyNameCase{"NamesAreLowerCase", "Left", 0,
                    "'Left' is not a key: use one character or space, return, left, right, up "
                    "or down"},
        KeyNameCase{"Empty", "", 0,
                    "'' is not a key: use one character or space, return, left, right, up or "
                    "down"},
        KeyNameCase{"ABlankIsNoCharacterKey", " ", 0,
                    "' ' is not a key: use one character or space, return, left, right, up or "
                    "down"},
        KeyNameCase{"TwoCharacters", "ab", 0,
                    "'ab' is not a key: use one character or space, return, left, right, up or "
                    "down"},
        // Quoted escaped, so that the message stays one line and sends the terminal nothing.
        KeyNameCase{"AControlCharacter", "\x1b", 0,
                    "'\\x1b' is not a key: use one character or space, return, left, right, up "
                    "or down"}),
    CaseName());
