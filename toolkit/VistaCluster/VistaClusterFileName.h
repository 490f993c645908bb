#pragma once

#include <string>

// The name of rank nRank's copy of an output file: the rank goes before the extension, so that
// "t.jsonl" becomes "t.rank0.jsonl" and "out/shot" "out/shot.rank2". "-" (standard output) stays.
std::string VistaClusterFileName(const std::string& strFile, int nRank);
