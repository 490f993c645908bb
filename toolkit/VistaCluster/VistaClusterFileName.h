#pragma once

#include <string>

// The name of rank nRank's copy of an output file: the rank goes before the extension, so that
// "t.jsonl" becomes "t.rank0.jsonl" and "out/shot" "out/shot.rank2". "-" (standard output) stays,
// and so does a name that names a folder ("out/", "out/.", a folder that exists), so that opening
// it fails with the message one machine gives. Without strExtension the extension is the one
// std::filesystem sees, which a name that is all extension (".trace") has not: the rank then goes
// at the end. With the extension that the output's writer chooses its format by (without the dot,
// as the name ends in it), the rank goes before that one: ".png" with "png" becomes ".rank0.png".
std::string VistaClusterFileName(const std::string& strFile, int nRank,
                                 const std::string& strExtension = std::string());
