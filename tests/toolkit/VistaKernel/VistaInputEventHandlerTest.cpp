#include <VistaDataFlowNet/VdfnInputState.h>
#include <VistaKernel/VistaInputEventHandler.h>

#include <osgGA/GUIActionAdapter>
#include <osgGA/GUIEventAdapter>

#include <gtest/gtest.h>

namespace {
using Event = osgGA::GUIEventAdapter;

// handle() needs an action adapter, and these functions are pure virtual in the base; with no
// viewer behind the test they have nothing to do.
class NoActions : public osgGA::GUIActionAdapter {
public:
    void requestRedraw() override {}
    void requestContinuousUpdate(bool) override {}
    void requestWarpPointer(float, float) override {}
};

// A pointer event in a 201 x 101 window, y counted downwards from the top as X does.
osg::ref_ptr<Event> PointerEvent(Event::EventType eType, float fX, float fY, int nButton = 0) {
    osg::ref_ptr<Event> pEvent = new Event;
    pEvent->setEventType(eType);
    // The range holds the first and last pixel, so 201 pixels run from 0 to 200 and (100, 50) is
    // the exact centre.
    pEvent->setInputRange(0, 0, 200, 100);
    pEvent->setMouseYOrientation(Event::Y_INCREASING_DOWNWARDS);
    pEvent->setX(fX);
    pEvent->setY(fY);
    pEvent->setButton(nButton);
    return pEvent;
}

// nUnmodified: the symbol of the physical key without modifiers, as the window system gives it.
osg::ref_ptr<Event> KeyEvent(Event::EventType eType, int nSymbol, int nUnmodified = 0) {
    osg::ref_ptr<Event> pEvent = new Event;
    pEvent->setEventType(eType);
    pEvent->setKey(nSymbol);
    pEvent->setUnmodifiedKey(nUnmodified);
    return pEvent;
}

class VistaInputEventHandlerTest : public testing::Test {
protected:
    // Handled as the viewer does; the handler must leave every event to the others.
    void Handle(const osg::ref_ptr<Event>& pEvent) {
        EXPECT_FALSE(m_pHandler->handle(*pEvent, m_oActions));
    }

    // Must be declared before the handler, whose initializer takes its address; it also outlives
    // the fixture's reference to the handler.
    VdfnInputState m_oState;
    osg::ref_ptr<VistaInputEventHandler> m_pHandler = new VistaInputEventHandler(&m_oState);
    NoActions m_oActions;
};
} // namespace

TEST_F(VistaInputEventHandlerTest, TranslatesTheKeysGraphsCanName) {
    const struct {
        int nSymbol;
        // -1 means that the symbol has no key a graph can name. Letters fold to lower case, and
        // the keypad's Enter counts as Return.
        int nKey;
    } aKeys[] = {{'a', 'a'},
                 {'A', 'a'},
                 {'+', '+'},
                 {Event::KEY_Space, ' '},
                 {Event::KEY_Return, VdfnInputState::KEY_RETURN},
                 {Event::KEY_KP_Enter, VdfnInputState::KEY_RETURN},
                 {Event::KEY_Left, VdfnInputState::KEY_LEFT},
                 {Event::KEY_Right, VdfnInputState::KEY_RIGHT},
                 {Event::KEY_Up, VdfnInputState::KEY_UP},
                 {Event::KEY_Down, VdfnInputState::KEY_DOWN},
                 {Event::KEY_Escape, -1},
                 {Event::KEY_F1, -1},
                 {Event::KEY_Shift_L, -1}};
    for (const auto& oKey : aKeys)
        EXPECT_EQ(VistaInputEventHandler::TranslateKey(oKey.nSymbol), oKey.nKey) << oKey.nSymbol;
}

TEST_F(VistaInputEventHandlerTest, KeyPressAndReleaseReachTheState) {
    Handle(KeyEvent(Event::KEYDOWN, Event::KEY_Up));
    EXPECT_TRUE(m_oState.GetIsKeyDown(VdfnInputState::KEY_UP));
    m_oState.StartFrame();
    // Shift released before the letter: the release still names the same key.
    Handle(KeyEvent(Event::KEYDOWN, 'G'));
    Handle(KeyEvent(Event::KEYUP, 'g'));
    Handle(KeyEvent(Event::KEYUP, Event::KEY_Up));
    // G went down and up within one frame; the keys are checked as up once the next frame has
    // started.
    m_oState.StartFrame();
    EXPECT_FALSE(m_oState.GetIsKeyDown(VdfnInputState::KEY_UP));
    EXPECT_FALSE(m_oState.GetIsKeyDown('g'));
    EXPECT_EQ(m_oState.GetKeyPresses('g'), 1);
    // Up was pressed before the first of the two StartFrame() calls and must still be counted
    // here, so starting a frame does not clear the presses.
    EXPECT_EQ(m_oState.GetKeyPresses(VdfnInputState::KEY_UP), 1);
}

// Shift let go before the key: the window system releases "=" where "+" was pressed.
TEST_F(VistaInputEventHandlerTest, AKeyIsReleasedAsTheKeyItWasPressedAs) {
    Handle(KeyEvent(Event::KEYDOWN, '+', '='));
    // Auto-repeat after Shift was let go.
    Handle(KeyEvent(Event::KEYDOWN, '=', '='));
    Handle(KeyEvent(Event::KEYUP, '=', '='));
    m_oState.StartFrame();
    EXPECT_FALSE(m_oState.GetIsKeyDown('+'));
    EXPECT_FALSE(m_oState.GetIsKeyDown('='));
    EXPECT_EQ(m_oState.GetKeyPresses('+'), 1);
    EXPECT_EQ(m_oState.GetKeyPresses('='), 0);

    // The next press is the key as it is pressed then.
    Handle(KeyEvent(Event::KEYDOWN, '=', '='));
    EXPECT_TRUE(m_oState.GetIsKeyDown('='));
    Handle(KeyEvent(Event::KEYUP, '+', '='));
    m_oState.StartFrame();
    EXPECT_FALSE(m_oState.GetIsKeyDown('='));

    // A release without the physical key forgets the press all the same.
    Handle(KeyEvent(Event::KEYDOWN, '+', '='));
    Handle(KeyEvent(Event::KEYUP, '+'));
    Handle(KeyEvent(Event::KEYDOWN, '=', '='));
    m_oState.StartFrame();
    EXPECT_FALSE(m_oState.GetIsKeyDown('+'));
    EXPECT_TRUE(m_oState.GetIsKeyDown('='));
}

TEST_F(VistaInputEventHandlerTest, PointerIsInTheViewportWithYUp) {
    Handle(PointerEvent(Event::MOVE, 0, 0));
    EXPECT_EQ(m_oState.GetPointerX(), -1.0f);
    EXPECT_EQ(m_oState.GetPointerY(), 1.0f);
    // x: 2 * 150 / 200 - 1 = 0.5. y is flipped: 1 - 2 * 75 / 100 = -0.5. These values are exact in
    // a float, so EXPECT_EQ is enough.
    Handle(PointerEvent(Event::MOVE, 150, 75));
    EXPECT_EQ(m_oState.GetPointerX(), 0.5f);
    EXPECT_EQ(m_oState.GetPointerY(), -0.5f);
    // A drag beyond the window's edge stays on the edge.
    Handle(PointerEvent(Event::DRAG, 500, -50, Event::LEFT_MOUSE_BUTTON));
    // Without the clamp, x = 500 would give 4 and y = -50 would give 2.
    EXPECT_EQ(m_oState.GetPointerX(), 1.0f);
    EXPECT_EQ(m_oState.GetPointerY(), 1.0f);
}

TEST_F(VistaInputEventHandlerTest, ButtonsAndWheelReachTheState) {
    Handle(PointerEvent(Event::PUSH, 100, 50, Event::LEFT_MOUSE_BUTTON));
    Handle(PointerEvent(Event::PUSH, 100, 50, Event::RIGHT_MOUSE_BUTTON));
    EXPECT_TRUE(m_oState.GetIsButtonDown(VdfnInputState::BUTTON_LEFT));
    EXPECT_TRUE(m_oState.GetIsButtonDown(VdfnInputState::BUTTON_RIGHT));
    EXPECT_FALSE(m_oState.GetIsButtonDown(VdfnInputState::BUTTON_MIDDLE));
    m_oState.StartFrame();
    // The left button is released a frame after its press, and the right one must stay down: each
    // button is tracked by itself.
    Handle(PointerEvent(Event::RELEASE, 100, 50, Event::LEFT_MOUSE_BUTTON));
    EXPECT_FALSE(m_oState.GetIsButtonDown(VdfnInputState::BUTTON_LEFT));
    EXPECT_TRUE(m_oState.GetIsButtonDown(VdfnInputState::BUTTON_RIGHT));

    osg::ref_ptr<Event> pScroll = PointerEvent(Event::SCROLL, 100, 50);
    pScroll->setScrollingMotion(Event::SCROLL_UP);
    Handle(pScroll);
    // The same event object is sent repeatedly, and each pass counts as a new step.
    Handle(pScroll);
    pScroll->setScrollingMotion(Event::SCROLL_DOWN);
    Handle(pScroll);
    pScroll->setScrollingMotion(Event::SCROLL_LEFT);
    Handle(pScroll);
    // Two steps up and one down leave 2 - 1 = 1; the sideways scroll adds nothing.
    EXPECT_EQ(m_oState.GetWheel(), 1.0f);
}
