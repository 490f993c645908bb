#pragma once

#include <cstdint>
#include <random>

// The process-wide source of pseudo-random numbers: a 64-bit Mersenne Twister, seeded from
// std::random_device unless SetSeed() says otherwise. Every node that draws shares it, so draws
// interleave in evaluation order and a seed reproduces a whole run.
class VistaRandomNumberGenerator {
public:
    static VistaRandomNumberGenerator* GetSingleton();

    // Installs a generator in place of the current one and returns the one it replaces. Nothing
    // changes hands: the caller keeps its generator alive while installed and puts the previous
    // one back afterwards. Tests use it to control the draws; nodes fetch the singleton when built.
    static VistaRandomNumberGenerator* ReplaceSingleton(VistaRandomNumberGenerator* pGenerator);

    VistaRandomNumberGenerator();
    virtual ~VistaRandomNumberGenerator() = default;

    void SetSeed(std::uint64_t nSeed) { m_oEngine.seed(nSeed); }

    // A double in [0, 1) with the full 53 bits of resolution.
    virtual double GenerateDouble1();

private:
    std::mt19937_64 m_oEngine;
};
