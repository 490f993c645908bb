#pragma once

#include <cstdint>

// The main loop's clock: the run time of frame F in seconds, measured from the start of the loop,
// so frame 0 runs at 0. With a fixed step S it is exactly F * S, whatever the wall clock does,
// which makes runs reproducible; without one it follows a monotonic wall clock.
class VistaFrameClock {
public:
    // A monotonic time in seconds; the default reads std::chrono::steady_clock.
    using TimeSource = double (*)();

    explicit VistaFrameClock(double dFixedStep = 0.0, TimeSource pfNow = nullptr);

    // Frames are asked for in order; frame 0 restarts the clock.
    double GetFrameTime(std::uint64_t nFrame);

private:
    double m_dFixedStep;
    TimeSource m_pfNow;
    double m_dStart = 0.0;
};
