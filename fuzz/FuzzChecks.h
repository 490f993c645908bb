#pragma once

#include <string>

// What both fuzz targets check of the loaders' answers; a failed check aborts, so that libFuzzer
// keeps the input.

// Reports "TARGET: WHAT: DETAIL" on standard error and aborts.
[[noreturn]] void FuzzFault(const char* pcTarget, const std::string& strWhat,
                            const std::string& strDetail);

// Aborts unless strMessage begins with "FILE:LINE: " for strFile and has some text after it.
void FuzzCheckFileAndLine(const char* pcTarget, const std::string& strFile,
                          const std::string& strMessage);
