#pragma once

#include <string>

// The folder the process started in. Scripts may change the current folder (os.chdir) while the
// program runs; the files named on the command line and in graph files are still meant from
// where the program was started, so every file opened after start-up is resolved here.
struct VistaStartFolder {
    // Notes the current folder, at the first call only; the kernel calls it first thing.
    static void Remember();
    // A relative name taken from the start folder; an absolute or empty name as it is.
    static std::string Resolve(const std::string& strFile);
    // The folder itself; empty when it could not be found out.
    static std::string GetPath();
};
