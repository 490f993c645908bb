#pragma once

#include <osgGA/GUIEventHandler>

#include <map>

class VdfnInputState;

// Hands the window's keyboard and mouse events to the input state that the "Keyboard" and
// "Mouse" nodes read. It never marks an event handled, so the viewer's own keys and the camera
// manipulator still see every event.
class VistaInputEventHandler : public osgGA::GUIEventHandler {
public:
    // The state is shared, not owned.
    explicit VistaInputEventHandler(VdfnInputState* pInput);

    bool handle(const osgGA::GUIEventAdapter& rEvent, osgGA::GUIActionAdapter& rAction) override;
    using osgGA::GUIEventHandler::handle;

    // The input state's key for an OpenSceneGraph key symbol, or -1 for a key it does not know.
    static int TranslateKey(int nSymbol);

private:
    VdfnInputState* m_pInput;
    // The keys held down, by the physical key's symbol without modifiers.
    std::map<int, int> m_mapHeldKeys;
};
