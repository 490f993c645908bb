#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

// The base of a row in a table of named test cases. GoogleTest prints a row by its name (through
// the operator below, found because the row derives from this), and CaseName() makes the name
// the test's:
//     struct BoundsCase : NamedCase { const char* pcMin; ... };
//     INSTANTIATE_TEST_SUITE_P(Bounds, BoundsTest, testing::ValuesIn(SaBounds), CaseName());
struct NamedCase {
    const char* pcName;
};

inline std::ostream& operator<<(std::ostream& rStream, const NamedCase& rCase) {
    return rStream << rCase.pcName;
}

// The name generator for INSTANTIATE_TEST_SUITE_P.
struct CaseName {
    template <class Case> std::string operator()(const testing::TestParamInfo<Case>& rInfo) const {
        return rInfo.param.pcName;
    }
};
