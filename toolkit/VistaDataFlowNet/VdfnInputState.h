#pragma once

#include <map>
#include <string>

// What the user does in the window, as the input nodes ("Keyboard", "Mouse") read it: which keys
// and buttons are down, how often each key was pressed, where the pointer is, how far the wheel
// turned. The kernel fills it from the window's events between frames, so a graph run sees every
// event that arrived before its frame; without a window nothing changes and the nodes stay at
// rest. A key or button pressed and released again between two frames reads as down for one
// frame, so that no press goes unseen.
class VdfnInputState {
public:
    // Keys are their character (letters in lower case, so that Shift does not matter) or one of
    // these.
    enum eKey { KEY_RETURN = 0x100, KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN };
    enum eButton { BUTTON_LEFT, BUTTON_MIDDLE, BUTTON_RIGHT, BUTTON_COUNT };

    // The key a "Keyboard" node's parameter names: one character, or space, return, left, right,
    // up or down. False with a message for anything else.
    static bool ParseKeyName(const std::string& strName, int& rnKey, std::string& rstrError);
    // A character as a key: letters in lower case.
    static int KeyOfCharacter(int nCharacter);

    // Called by the kernel before it hands over the events of a frame: presses of the frame
    // before no longer count as down.
    void StartFrame();
    // A press of a key that is down already (auto-repeat) is no new press.
    void PressKey(int nKey);
    void ReleaseKey(int nKey);
    // x and y from -1 to 1 across the viewport, y up.
    void MovePointer(float fX, float fY);
    void PressButton(eButton eWhich);
    void ReleaseButton(eButton eWhich);
    // Steps of the wheel: positive away from the user.
    void Scroll(float fSteps);

    bool GetIsKeyDown(int nKey) const;
    // Presses since the start.
    int GetKeyPresses(int nKey) const;
    float GetPointerX() const { return m_fPointerX; }
    float GetPointerY() const { return m_fPointerY; }
    bool GetIsButtonDown(eButton eWhich) const;
    float GetWheel() const { return m_fWheel; }

private:
    struct Switch {
        bool bHeld = false;
        // Pressed since the frame started.
        bool bPressedInFrame = false;
        int nPresses = 0;
        void Press();
        bool GetIsDown() const { return bHeld || bPressedInFrame; }
    };

    std::map<int, Switch> m_mapKeys;
    Switch m_aButtons[BUTTON_COUNT];
    float m_fPointerX = 0.0f;
    float m_fPointerY = 0.0f;
    float m_fWheel = 0.0f;
};
