#pragma once

#include <string>
#include <vector>

// The lines of a captured output, without their line ends.
std::vector<std::string> SplitLines(const std::string& strText);
