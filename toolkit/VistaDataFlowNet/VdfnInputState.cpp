/*
 * Turns window events into state that holds still while a frame reads it. Keys get a map entry at
 * their first press, buttons sit in a fixed array, and both record a press through
 * Switch::Press(). A release clears only bHeld and StartFrame() only bPressedInFrame, so
 * StartFrame() has to come before the events of its frame: called after them, it would wipe out
 * short presses.
 */
#include <VistaDataFlowNet/VdfnInputState.h>

#include <VistaBase/VistaDiagnostic.h>

#include <cctype>

namespace {
const struct {
    const char* pcName;
    int nKey;
} SaKeyNames[] = {
    {"space", ' '},
    {"return", VdfnInputState::KEY_RETURN},
    {"left", VdfnInputState::KEY_LEFT},
    {"right", VdfnInputState::KEY_RIGHT},
    {"up", VdfnInputState::KEY_UP},
    {"down", VdfnInputState::KEY_DOWN},
};
} // namespace

// Writes rnKey only on success and rstrError only on failure.
bool VdfnInputState::ParseKeyName(const std::string& strName, int& rnKey, std::string& rstrError) {
    // A lone blank is no graph character, so it must be spelled "space". The cast matters because
    // isgraph() is undefined for negative values.
    if (strName.size() == 1 && std::isgraph(static_cast<unsigned char>(strName[0]))) {
        rnKey = KeyOfCharacter(static_cast<unsigned char>(strName[0]));
        return true;
    }
    for (const auto& oKey : SaKeyNames) {
        if (strName == oKey.pcName) {
            rnKey = oKey.nKey;
            return true;
        }
    }
    if (strName == "escape")
        rstrError = "'escape' is taken by the viewer: it ends the main loop";
    else
        rstrError = VistaDiagnostic::Quoted(strName) +
                    " is not a key: use one character or space, return, left, right, up or down";
    return false;
}

// 'Q' (81) becomes 81 - 65 + 97 = 113, 'q'; PressKey() does not fold case itself.
int VdfnInputState::KeyOfCharacter(int nCharacter) {
    return nCharacter >= 'A' && nCharacter <= 'Z' ? nCharacter - 'A' + 'a' : nCharacter;
}

void VdfnInputState::Switch::Press() {
    // Press, release and press within one frame count as two, since the release cleared bHeld.
    if (bHeld)
        return;
    bHeld = true;
    bPressedInFrame = true;
    ++nPresses;
}

void VdfnInputState::StartFrame() {
    for (auto& [nKey, rKey] : m_mapKeys)
        rKey.bPressedInFrame = false;
    for (Switch& rButton : m_aButtons)
        rButton.bPressedInFrame = false;
}

void VdfnInputState::PressKey(int nKey) {
    m_mapKeys[nKey].Press();
}

void VdfnInputState::ReleaseKey(int nKey) {
    // Looked up with find(), so releasing a key never pressed adds no entry.
    auto it = m_mapKeys.find(nKey);
    if (it != m_mapKeys.end())
        it->second.bHeld = false;
}

void VdfnInputState::MovePointer(float fX, float fY) {
    m_fPointerX = fX;
    m_fPointerY = fY;
}

void VdfnInputState::PressButton(eButton eWhich) {
    m_aButtons[eWhich].Press();
}

void VdfnInputState::ReleaseButton(eButton eWhich) {
    m_aButtons[eWhich].bHeld = false;
}

void VdfnInputState::Scroll(float fSteps) {
    m_fWheel += fSteps;
}

bool VdfnInputState::GetIsKeyDown(int nKey) const {
    auto it = m_mapKeys.find(nKey);
    return it != m_mapKeys.end() && it->second.GetIsDown();
}

int VdfnInputState::GetKeyPresses(int nKey) const {
    auto it = m_mapKeys.find(nKey);
    return it == m_mapKeys.end() ? 0 : it->second.nPresses;
}

bool VdfnInputState::GetIsButtonDown(eButton eWhich) const {
    return m_aButtons[eWhich].GetIsDown();
}
