#pragma once

#include <string>
#include <vector>

// The lines of a captured output, without their line ends.
std::vector<std::string> SplitLines(const std::string& strText);

// The text with every '@' replaced by strFolder: expected messages name folders that differ from
// machine to machine.
std::string InFolder(const std::string& strText, const std::string& strFolder);
