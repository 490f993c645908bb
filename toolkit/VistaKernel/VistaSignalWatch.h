#pragma once

#include <csignal>

// Turns SIGINT and SIGTERM into a request to end the main loop: the first signal is only noted,
// so the loop finishes its frame and the kernel shuts down cleanly; the handlers then step aside,
// so a second signal ends the process at once. One watch at a time; it puts the previous handlers
// back when it is destroyed.
class VistaSignalWatch {
public:
    VistaSignalWatch();
    VistaSignalWatch(const VistaSignalWatch&) = delete;
    VistaSignalWatch& operator=(const VistaSignalWatch&) = delete;
    ~VistaSignalWatch();

    // The signal that arrived, or 0.
    int GetSignal() const;

private:
    struct sigaction m_oPreviousInt;
    struct sigaction m_oPreviousTerm;
};
