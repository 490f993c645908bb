#pragma once

#include <string>

struct VistaSystemConfig;

// Every setting on one line, so that a test compares a whole configuration at once and a
// failure shows which setting differs.
std::string DescribeConfig(const VistaSystemConfig& oConfig);
