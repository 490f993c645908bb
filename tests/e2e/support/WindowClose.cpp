/*
 * Connects to the test's X display, searches the root window's direct children for an exact title
 * and sends each match a close request. The unique_ptr closes the connection on every return path.
 */
#include "WindowClose.h"

#include "XvfbServer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

std::string WindowClose::Request(const std::string& strTitle) {
    const std::unique_ptr<Display, int (*)(Display*)> pDisplay(
        XOpenDisplay(XvfbServer::GetDisplay().c_str()), &XCloseDisplay);
    if (pDisplay == nullptr)
        return "cannot open X display \"" + XvfbServer::GetDisplay() + "\"";
    const Window nRoot = DefaultRootWindow(pDisplay.get());
    Window nRootReturn = 0;
    Window nParent = 0;
    Window* pChildren = nullptr;
    unsigned int nChildren = 0;
    if (XQueryTree(pDisplay.get(), nRoot, &nRootReturn, &nParent, &pChildren, &nChildren) == 0)
        return "cannot list the windows";
    const Atom nProtocols = XInternAtom(pDisplay.get(), "WM_PROTOCOLS", False);
    const Atom nDelete = XInternAtom(pDisplay.get(), "WM_DELETE_WINDOW", False);
    int nFound = 0;
    for (unsigned int n = 0; n < nChildren; ++n) {
        char* pcName = nullptr;
        if (XFetchName(pDisplay.get(), pChildren[n], &pcName) == 0 || pcName == nullptr)
            continue;
        // The result is kept so that the name can be freed before the loop skips or goes on.
        const bool bMatches = strTitle == pcName;
        XFree(pcName);
        if (!bMatches)
            continue;
        XEvent oEvent = {};
        oEvent.xclient.type = ClientMessage;
        oEvent.xclient.window = pChildren[n];
        oEvent.xclient.message_type = nProtocols;
        oEvent.xclient.format = 32;
        // By the window manager protocol convention, the first long names the request and the
        // second carries its time.
        oEvent.xclient.data.l[0] = static_cast<long>(nDelete);
        oEvent.xclient.data.l[1] = CurrentTime;
        XSendEvent(pDisplay.get(), pChildren[n], False, NoEventMask, &oEvent);
        ++nFound;
    }
    if (pChildren != nullptr)
        XFree(pChildren);
    // XSendEvent only queues the message; XSync flushes it and waits until the server has
    // processed it. The program may still have its window open when this returns.
    XSync(pDisplay.get(), False);
    return nFound > 0 ? "" : "no window titled \"" + strTitle + "\"";
}
