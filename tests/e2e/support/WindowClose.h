#pragma once

#include <string>

// Asks windows on the test process's Xvfb to close as a window manager's close button does:
// a WM_DELETE_WINDOW message, which the window's program answers by closing it. Xvfb has no
// window manager, and xdotool's windowclose destroys the window instead.
class WindowClose {
public:
    // Sends the message to every top-level window titled strTitle; empty when at least one was
    // found, otherwise what went wrong.
    static std::string Request(const std::string& strTitle);
};
