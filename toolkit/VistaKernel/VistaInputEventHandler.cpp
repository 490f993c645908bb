#include <VistaKernel/VistaInputEventHandler.h>

#include <VistaDataFlowNet/VdfnInputState.h>

#include <algorithm>
#include <iterator>

namespace {
// A drag that leaves the window goes on reporting the pointer beyond its edges.
void MovePointer(VdfnInputState* pInput, const osgGA::GUIEventAdapter& rEvent) {
    // Normalized coordinates run from -1 to 1 across the window, so a drag reported at 1.3 is
    // passed on as 1.
    pInput->MovePointer(std::clamp(rEvent.getXnormalized(), -1.0f, 1.0f),
                        std::clamp(rEvent.getYnormalized(), -1.0f, 1.0f));
}
} // namespace

VistaInputEventHandler::VistaInputEventHandler(VdfnInputState* pInput) : m_pInput(pInput) {}

int VistaInputEventHandler::TranslateKey(int nSymbol) {
    using Event = osgGA::GUIEventAdapter;
    switch (nSymbol) {
    // Both Enter keys share one key. The symbols listed here lie outside the character range
    // tested below, so they need cases of their own.
    case Event::KEY_Return:
    case Event::KEY_KP_Enter:
        return VdfnInputState::KEY_RETURN;
    case Event::KEY_Left:
        return VdfnInputState::KEY_LEFT;
    case Event::KEY_Right:
        return VdfnInputState::KEY_RIGHT;
    case Event::KEY_Up:
        return VdfnInputState::KEY_UP;
    case Event::KEY_Down:
        return VdfnInputState::KEY_DOWN;
    // 'a' (0x61) goes to KeyOfCharacter(); a control code, or 0x7f and above, gives -1.
    default:
        // Printable characters are their own symbols.
        return nSymbol > ' ' - 1 && nSymbol < 0x7f ? VdfnInputState::KeyOfCharacter(nSymbol) : -1;
    }
}

bool VistaInputEventHandler::handle(const osgGA::GUIEventAdapter& rEvent,
                                    osgGA::GUIActionAdapter&) {
    using Event = osgGA::GUIEventAdapter;
    const auto ButtonOf = [](int nButton) {
        return nButton == Event::LEFT_MOUSE_BUTTON     ? VdfnInputState::BUTTON_LEFT
               : nButton == Event::MIDDLE_MOUSE_BUTTON ? VdfnInputState::BUTTON_MIDDLE
               : nButton == Event::RIGHT_MOUSE_BUTTON  ? VdfnInputState::BUTTON_RIGHT
                                                       : VdfnInputState::BUTTON_COUNT;
    };
    switch (rEvent.getEventType()) {
    case Event::KEYDOWN: {
        int nKey = TranslateKey(rEvent.getKey());
        if (nKey < 0)
            break;
        // A physical key held already, pressed again by auto-repeat, stays the key it was
        // pressed as, whatever Shift did meanwhile.
        if (const int nPhysical = rEvent.getUnmodifiedKey(); nPhysical != 0)
            nKey = m_mapHeldKeys.emplace(nPhysical, nKey).first->second;
        m_pInput->PressKey(nKey);
        break;
    }
    case Event::KEYUP: {
        // Released as the key it was pressed as: with Shift let go first, the release of "+"
        // comes as one of "=".
        int nKey = TranslateKey(rEvent.getKey());
        if (const auto itHeld = m_mapHeldKeys.find(rEvent.getUnmodifiedKey());
            rEvent.getUnmodifiedKey() != 0 && itHeld != m_mapHeldKeys.end()) {
            nKey = itHeld->second;
            m_mapHeldKeys.erase(itHeld);
        } else {
            // A release that names no physical key releases the key wherever it was held.
            for (auto it = m_mapHeldKeys.begin(); it != m_mapHeldKeys.end();)
                it = it->second == nKey ? m_mapHeldKeys.erase(it) : std::next(it);
        }
        if (nKey >= 0)
            m_pInput->ReleaseKey(nKey);
        break;
    }
    case Event::PUSH:
    case Event::RELEASE: {
        const VdfnInputState::eButton eButton = ButtonOf(rEvent.getButton());
        if (eButton != VdfnInputState::BUTTON_COUNT) {
            if (rEvent.getEventType() == Event::PUSH)
                m_pInput->PressButton(eButton);
            else
                m_pInput->ReleaseButton(eButton);
        }
        MovePointer(m_pInput, rEvent);
        break;
    }
    case Event::MOVE:
    case Event::DRAG:
        MovePointer(m_pInput, rEvent);
        break;
    case Event::SCROLL:
        if (rEvent.getScrollingMotion() == Event::SCROLL_UP)
            m_pInput->Scroll(1.0f);
        else if (rEvent.getScrollingMotion() == Event::SCROLL_DOWN)
            m_pInput->Scroll(-1.0f);
        break;
    default:
        break;
    }
    return false;
}
