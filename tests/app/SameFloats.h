#pragma once

#include <VistaBase/VistaVector3D.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

// Float equality for tests that must tell -0 from 0 and must accept NaN where NaN is expected:
// both NaN, or the same bits.
inline bool SameFloat(float fA, float fB) {
    if (std::isnan(fA) || std::isnan(fB))
        return std::isnan(fA) && std::isnan(fB);
    return std::memcmp(&fA, &fB, sizeof(float)) == 0;
}

inline testing::AssertionResult SameVector(const VistaVector3D& v3Actual,
                                           const VistaVector3D& v3Expected) {
    for (int i = 0; i < 4; ++i)
        if (!SameFloat(v3Actual[i], v3Expected[i]))
            return testing::AssertionFailure()
                   << v3Actual << " differs from " << v3Expected << " in component " << i
                   << " (sign bits " << std::signbit(v3Actual[i]) << " and "
                   << std::signbit(v3Expected[i]) << ")";
    return testing::AssertionSuccess();
}
