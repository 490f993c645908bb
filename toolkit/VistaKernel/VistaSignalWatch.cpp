#include <VistaKernel/VistaSignalWatch.h>

namespace {
volatile std::sig_atomic_t SnSignal = 0;

void OnSignal(int nSignal) {
    SnSignal = nSignal;
    // sigaction is async-signal-safe; the default action of the next signal ends the process.
    struct sigaction oDefault = {};
    oDefault.sa_handler = SIG_DFL;
    sigemptyset(&oDefault.sa_mask);
    sigaction(SIGINT, &oDefault, nullptr);
    sigaction(SIGTERM, &oDefault, nullptr);
}
} // namespace

VistaSignalWatch::VistaSignalWatch() {
    SnSignal = 0;
    struct sigaction oAction = {};
    oAction.sa_handler = &OnSignal;
    sigemptyset(&oAction.sa_mask);
    // Restarted system calls keep a signal in the middle of a frame from failing X or file I/O.
    oAction.sa_flags = SA_RESTART;
    sigaction(SIGINT, &oAction, &m_oPreviousInt);
    sigaction(SIGTERM, &oAction, &m_oPreviousTerm);
}

VistaSignalWatch::~VistaSignalWatch() {
    sigaction(SIGINT, &m_oPreviousInt, nullptr);
    sigaction(SIGTERM, &m_oPreviousTerm, nullptr);
}

int VistaSignalWatch::GetSignal() const {
    return SnSignal;
}
