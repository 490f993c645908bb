#pragma once

#include "DfnsphereProcess.h"

#include <string>
#include <vector>

// dfnsphere as the ranks of one mpirun job on this machine, all drawing on the test process's
// Xvfb. As root, Open MPI's own consent settings are given; the ranks get what dfnsphere would
// get when run directly (the sanitizer runtime preloaded in sanitizer builds), mpirun itself
// does not.
struct MpiRun {
    // One program for every rank: "mpirun -np N dfnsphere ARGS". vecMpirunArgs come before -np,
    // such as "--enable-recovery".
    static DfnsphereOptions Options(int nRanks, const std::vector<std::string>& vecMpirunArgs = {});
    // The first nFirstRanks ranks run dfnsphere with vecFirstArgs, the others with the arguments
    // handed to DfnsphereProcess::Run(): "mpirun -np A dfnsphere FIRST : -np B dfnsphere ARGS".
    static DfnsphereOptions
    SplitOptions(int nFirstRanks, const std::vector<std::string>& vecFirstArgs, int nOtherRanks);
    // Whether a line of the captured text is exactly strLine, and how often.
    static int CountLines(const std::string& strText, const std::string& strLine);
};
