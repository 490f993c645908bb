#pragma once

#include <csignal>

// Turns SIGINT, SIGTERM and SIGHUP into one request to end the run. The first signal is noted
// (and handed to the interrupt hook, which may stop code that is running, such as a script); a
// signal within one second of it is the same request, as when `timeout` signals the process and
// then its group; a signal after that grace ends the process at once with status 128 + its
// number, removing the temporaries of outputs not yet in place. Processes forked while the watch is
// in place start with the default dispositions of these signals. One watch at a time; it puts the
// previous handlers back when it is destroyed, unless a signal arrived: its handlers then stay
// until the process ends, so that a later signal is still taken as above, or until a next watch,
// which then puts back the handlers found before the first.
class VistaSignalWatch {
public:
    // Called in the signal handler for the first signal only; it must be async-signal-safe.
    using InterruptHook = void (*)(int nSignal);

    // Installs the handlers and unblocks the signals, so that one that arrived while a parent
    // held them blocked is handled now.
    VistaSignalWatch();
    VistaSignalWatch(const VistaSignalWatch&) = delete;
    VistaSignalWatch& operator=(const VistaSignalWatch&) = delete;
    ~VistaSignalWatch();

    // The first signal that arrived, or 0.
    static int GetSignal();

    // Null for none.
    static void SetInterruptHook(InterruptHook pHook);

    // With a delay above 0 the hook is not called at the signal: only when code that it may
    // interrupt (see Interruptible) still runs after the delay, counted from the signal for code
    // that ran then and from its start for code that began after it; a thread of the watch's
    // own calls it once, and sends the thread that first set a delay the signal again to wake a
    // blocking call.
    // 0, the default, calls it at the signal. On a rank of a cluster the
    // master's frame decides when the run ends: a script interrupted at once would lose a frame
    // that the other ranks keep, while one stuck in a loop still has to be stopped.
    static void SetInterruptDelay(double dSeconds);

    // Marks, for as long as it lives, the code that a delayed interruption stops (building and
    // evaluating graphs); not nested.
    class Interruptible {
    public:
        Interruptible();
        Interruptible(const Interruptible&) = delete;
        Interruptible& operator=(const Interruptible&) = delete;
        ~Interruptible();
    };

    // Installs the handlers again, after other code (an embedded interpreter) replaced them.
    static void Reinstall();

    // Holds the signals back while code runs that must not see them half-done, such as replacing
    // the handlers; what arrived meanwhile is delivered when the block ends.
    class Block {
    public:
        Block();
        Block(const Block&) = delete;
        Block& operator=(const Block&) = delete;
        ~Block();

    private:
        sigset_t m_oPrevious;
    };

private:
    struct sigaction m_aPrevious[3];
};
