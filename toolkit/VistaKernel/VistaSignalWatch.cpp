#include <VistaKernel/VistaSignalWatch.h>

#include <VistaKernel/VistaOutputFile.h>

#include <pthread.h>
#include <semaphore.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

namespace {
constexpr int SanSignals[] = {SIGINT, SIGTERM, SIGHUP};
// Signals within this many nanoseconds of the first belong to the same request.
constexpr long long SnGraceNanoseconds = 1000000000LL;

// The handler can run in several threads at once (it masks the three signals only in the thread
// that runs it), so the first signal is the one whose handler sets its time first, in one atomic
// exchange; lock-free atomics are async-signal-safe.
std::atomic<long long> SnFirstNanoseconds{0};
std::atomic<int> SnSignal{0};
static_assert(std::atomic<long long>::is_always_lock_free && std::atomic<int>::is_always_lock_free);
std::atomic<VistaSignalWatch::InterruptHook> SpInterruptHook{nullptr};

// A delayed interruption: the delay in nanoseconds (0 interrupts at the signal), a count that
// is odd while code runs that it may interrupt, its value when the first signal came, the
// semaphore that hands that moment to the thread that interrupts, and the thread it wakes.
std::atomic<long long> SnInterruptDelay{0};
std::atomic<unsigned> SnInterruptible{0};
std::atomic<unsigned> SnInterruptibleAtSignal{0};
std::atomic<bool> SbWaking{false};
static_assert(std::atomic<unsigned>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);
sem_t SoSignalled;
pthread_t SoInterruptedThread;

long long Now() {
    timespec oTime;
    clock_gettime(CLOCK_MONOTONIC, &oTime);
    return static_cast<long long>(oTime.tv_sec) * 1000000000LL + oTime.tv_nsec;
}

void OnSignal(int nSignal) {
    // Everything here is async-signal-safe: clock_gettime, sem_post, unlink, _exit and the
    // hook's contract. The monotonic clock is never 0.
    if (SbWaking.exchange(false)) {
        if (const VistaSignalWatch::InterruptHook pHook = SpInterruptHook.load())
            pHook(nSignal);
        return;
    }
    const long long nNow = Now();
    long long nFirst = 0;
    if (SnFirstNanoseconds.compare_exchange_strong(nFirst, nNow)) {
        SnSignal.store(nSignal);
        if (SnInterruptDelay.load() != 0) {
            SnInterruptibleAtSignal.store(SnInterruptible.load());
            sem_post(&SoSignalled);
        } else if (const VistaSignalWatch::InterruptHook pHook = SpInterruptHook.load()) {
            pHook(nSignal);
        }
        return;
    }
    if (nNow - nFirst >= SnGraceNanoseconds) {
        // _exit skips the exit handlers, which would remove the outputs' temporaries.
        VistaOutputFile::RemoveTemporaries();
        _exit(128 + nSignal);
    }
}

// The thread of delayed interruptions: from the first signal on, code that may be interrupted and
// runs for the delay, counted from the signal for code that ran then, from its start for code
// that began later (a rank still runs the frames the master sends), has the hook called in the
// thread that runs it, once.
void* InterruptWhenStillRunning(void*) {
    while (sem_wait(&SoSignalled) != 0) {
    }
    const timespec oPause = {0, 1000000};
    for (;;) {
        unsigned nSection = SnInterruptible.load();
        while (nSection % 2 == 0) {
            nanosleep(&oPause, nullptr);
            nSection = SnInterruptible.load();
        }
        const long long nStart =
            nSection == SnInterruptibleAtSignal.load() ? SnFirstNanoseconds.load() : Now();
        const long long nDeadline = nStart + SnInterruptDelay.load();
        while (SnInterruptible.load() == nSection && Now() < nDeadline)
            nanosleep(&oPause, nullptr);
        if (SnInterruptible.load() != nSection)
            continue;
        // The interpreter takes an interruption from the thread it runs in alone; the signal
        // also wakes a blocking call there (a sleep), which then sees it.
        SbWaking.store(true);
        pthread_kill(SoInterruptedThread, SnSignal.load());
        return nullptr;
    }
}

void Install(struct sigaction* pPrevious) {
    struct sigaction oAction = {};
    oAction.sa_handler = &OnSignal;
    sigemptyset(&oAction.sa_mask);
    for (const int nSignal : SanSignals)
        sigaddset(&oAction.sa_mask, nSignal);
    // Restarted system calls keep a signal in the middle of a frame from failing X or file I/O.
    oAction.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i)
        sigaction(SanSignals[i], &oAction, pPrevious == nullptr ? nullptr : &pPrevious[i]);
}

// A forked process is not the run: it must end when it is told to, as any process does.
void DefaultsInChild() {
    struct sigaction oDefault = {};
    oDefault.sa_handler = SIG_DFL;
    sigemptyset(&oDefault.sa_mask);
    for (const int nSignal : SanSignals)
        sigaction(nSignal, &oDefault, nullptr);
}

bool SbWatching = false;
// The handlers found by a watch that left its own in place for the end of the run: the next
// watch would otherwise take those left for the ones to put back.
bool SbLeftInPlace = false;
struct sigaction SaFoundBeforeLeft[3];

sigset_t Signals() {
    sigset_t oSet;
    sigemptyset(&oSet);
    for (const int nSignal : SanSignals)
        sigaddset(&oSet, nSignal);
    return oSet;
}

// The mask of the thread that forks, from before the fork.
thread_local sigset_t SoMaskBeforeFork;

void BlockForFork() {
    const sigset_t oSet = Signals();
    pthread_sigmask(SIG_BLOCK, &oSet, &SoMaskBeforeFork);
}

void UnblockAfterFork() {
    pthread_sigmask(SIG_SETMASK, &SoMaskBeforeFork, nullptr);
}
} // namespace

VistaSignalWatch::VistaSignalWatch() {
    SnSignal.store(0);
    SnFirstNanoseconds.store(0);
    SbWatching = true;
    // The signals are blocked across the fork: one sent to the child before its dispositions
    // are the defaults then waits for them, instead of being noted by a handler the child no
    // longer runs for.
    static const bool SbForkHandler = pthread_atfork(&BlockForFork, &UnblockAfterFork, [] {
                                          if (SbWatching)
                                              DefaultsInChild();
                                          UnblockAfterFork();
                                      }) == 0;
    static_cast<void>(SbForkHandler);
    Install(m_aPrevious);
    if (SbLeftInPlace) {
        for (int i = 0; i < 3; ++i)
            m_aPrevious[i] = SaFoundBeforeLeft[i];
        SbLeftInPlace = false;
    }
    const sigset_t oSet = Signals();
    pthread_sigmask(SIG_UNBLOCK, &oSet, nullptr);
}

VistaSignalWatch::~VistaSignalWatch() {
    SpInterruptHook.store(nullptr);
    // Once a signal asked the run to end, the process is ending: the kernel goes before the
    // interpreter's exit handlers run, and a second signal within the grace must still be the
    // same request rather than end the process by the previous disposition.
    if (SnSignal.load() != 0) {
        for (int i = 0; i < 3; ++i)
            SaFoundBeforeLeft[i] = m_aPrevious[i];
        SbLeftInPlace = true;
        return;
    }
    SbWatching = false;
    for (int i = 0; i < 3; ++i)
        sigaction(SanSignals[i], &m_aPrevious[i], nullptr);
}

int VistaSignalWatch::GetSignal() {
    return SnSignal.load();
}

void VistaSignalWatch::SetInterruptHook(InterruptHook pHook) {
    SpInterruptHook.store(pHook);
}

void VistaSignalWatch::SetInterruptDelay(double dSeconds) {
    SnInterruptDelay.store(dSeconds > 0.0 ? static_cast<long long>(dSeconds * 1e9) : 0);
    static bool SbStarted = false;
    if (dSeconds <= 0.0 || SbStarted)
        return;
    // Written once, before the thread that reads it starts.
    SoInterruptedThread = pthread_self();
    SbStarted = sem_init(&SoSignalled, 0, 0) == 0;
    // The thread takes none of the signals: they stay with the threads that run the program.
    const sigset_t oSet = Signals();
    sigset_t oPrevious;
    pthread_sigmask(SIG_BLOCK, &oSet, &oPrevious);
    pthread_t oThread;
    if (SbStarted && pthread_create(&oThread, nullptr, &InterruptWhenStillRunning, nullptr) == 0)
        pthread_detach(oThread);
    pthread_sigmask(SIG_SETMASK, &oPrevious, nullptr);
}

VistaSignalWatch::Interruptible::Interruptible() {
    SnInterruptible.fetch_add(1);
}

VistaSignalWatch::Interruptible::~Interruptible() {
    SnInterruptible.fetch_add(1);
}

void VistaSignalWatch::Reinstall() {
    if (SbWatching)
        Install(nullptr);
}

VistaSignalWatch::Block::Block() {
    const sigset_t oSet = Signals();
    pthread_sigmask(SIG_BLOCK, &oSet, &m_oPrevious);
}

VistaSignalWatch::Block::~Block() {
    pthread_sigmask(SIG_SETMASK, &m_oPrevious, nullptr);
}
