#include <VistaBase/VistaRandomNumberGenerator.h>

#include <memory>

namespace {
VistaRandomNumberGenerator*& CurrentSingleton() {
    static auto SpDefault = std::make_unique<VistaRandomNumberGenerator>();
    static VistaRandomNumberGenerator* SpCurrent = SpDefault.get();
    return SpCurrent;
}
} // namespace

VistaRandomNumberGenerator* VistaRandomNumberGenerator::GetSingleton() {
    return CurrentSingleton();
}

VistaRandomNumberGenerator*
VistaRandomNumberGenerator::ReplaceSingleton(VistaRandomNumberGenerator* pGenerator) {
    VistaRandomNumberGenerator* pPrevious = CurrentSingleton();
    CurrentSingleton() = pGenerator;
    return pPrevious;
}

VistaRandomNumberGenerator::VistaRandomNumberGenerator() {
    std::random_device oDevice;
    m_oEngine.seed((static_cast<std::uint64_t>(oDevice()) << 32) | oDevice());
}

double VistaRandomNumberGenerator::GenerateDouble1() {
    // The top 53 bits scaled by 2^-53: every double the result can take is equally likely, and 1
    // itself is never reached (std::generate_canonical may round up to 1).
    return static_cast<double>(m_oEngine() >> 11) * 0x1.0p-53;
}
