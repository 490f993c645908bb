#pragma once

#include <string>

// The name of rank nRank's copy of an output file: the rank goes before the extension, so that
// "t.jsonl" becomes "t.rank0.jsonl" and "out/shot" "out/shot.rank2". "-" (standard output) stays,
// and so does a name that names a folder ("out/", "out/.", a folder that exists), so that opening
// it fails with the message one machine gives.
std::string VistaClusterFileName(const std::string& strFile, int nRank);
