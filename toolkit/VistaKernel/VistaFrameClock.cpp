#include <VistaKernel/VistaFrameClock.h>

#include <chrono>

namespace {
double SteadyNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

VistaFrameClock::VistaFrameClock(double dFixedStep, TimeSource pfNow)
    : m_dFixedStep(dFixedStep), m_pfNow(pfNow != nullptr ? pfNow : &SteadyNow) {}

double VistaFrameClock::GetFrameTime(std::uint64_t nFrame) {
    // Multiplying, not adding up, keeps frame F at F * S without accumulated rounding.
    if (m_dFixedStep > 0.0)
        return static_cast<double>(nFrame) * m_dFixedStep;
    const double dNow = m_pfNow();
    if (nFrame == 0)
        m_dStart = dNow;
    return nFrame == 0 ? 0.0 : dNow - m_dStart;
}
