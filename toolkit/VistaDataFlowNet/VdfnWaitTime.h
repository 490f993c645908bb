#pragma once

#include <chrono>
#include <cstdint>

// Lets a node tell a timed graph run how long its evaluation waited, for example for the Python
// interpreter's lock. Outside a timed evaluation IsMeasuring() is false and nothing is recorded,
// so a node can afford to ask on every evaluation. Used on the thread that runs the graphs only.
class VdfnWaitTime {
public:
    static bool IsMeasuring() { return SpWaitNanoseconds != nullptr; }
    static std::uint64_t Now() {
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                              std::chrono::steady_clock::now().time_since_epoch())
                                              .count());
    }
    static void Add(std::uint64_t nNanoseconds) {
        if (SpWaitNanoseconds != nullptr)
            *SpWaitNanoseconds += nNanoseconds;
    }

    // The graph's timed run brackets each evaluation with one: waits go to *pWaitNanoseconds
    // while it lives, and its end stops the measuring even when the evaluation threw.
    class Measurement {
    public:
        explicit Measurement(std::uint64_t* pWaitNanoseconds) {
            SpWaitNanoseconds = pWaitNanoseconds;
        }
        ~Measurement() { SpWaitNanoseconds = nullptr; }
        Measurement(const Measurement&) = delete;
        Measurement& operator=(const Measurement&) = delete;
    };

private:
    static inline std::uint64_t* SpWaitNanoseconds = nullptr;
};
