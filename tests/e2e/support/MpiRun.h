#pragma once

#include "DfnsphereProcess.h"

#include <string>
#include <vector>

// dfnsphere as the ranks of one mpirun job on this machine, all drawing on the test process's
// Xvfb. As root, Open MPI's own consent settings are given; the ranks get what dfnsphere would
// get when run directly (the sanitizer runtime preloaded in sanitizer builds), mpirun itself
// does not.
//
// In sanitizer builds a process that started MPI runs without the leak check: Open MPI leaves
// thousands of allocations behind when it is finalised, most of them from components it has
// unloaded by then, whose frames the leak checker can no longer name (and the slow unwinder that
// could deadlocks with Mesa's JIT). Every other check of the sanitizers stays on; the cluster's
// own code is leak-checked by its unit tests.
struct MpiRun {
    // One program for every rank: "mpirun -np N dfnsphere ARGS". vecMpirunArgs come before -np,
    // such as "--enable-recovery".
    static DfnsphereOptions Options(int nRanks, const std::vector<std::string>& vecMpirunArgs = {});
    // The first nFirstRanks ranks run dfnsphere with vecFirstArgs, the others with the arguments
    // handed to DfnsphereProcess::Run(): "mpirun -np A dfnsphere FIRST : -np B dfnsphere ARGS".
    static DfnsphereOptions
    SplitOptions(int nFirstRanks, const std::vector<std::string>& vecFirstArgs, int nOtherRanks);
    // A run of dfnsphere --cluster without mpirun, a cluster of one.
    static DfnsphereOptions AloneOptions();
    // Whether a line of the captured text is exactly strLine, and how often.
    static int CountLines(const std::string& strText, const std::string& strLine);
};
