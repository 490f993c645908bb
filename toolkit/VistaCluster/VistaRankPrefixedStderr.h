#pragma once

#include <string>
#include <thread>

// Begins every line written to standard error with a prefix such as "rank 2: ", whoever writes
// it: C++ streams, C stdio, the Python interpreter, OpenSceneGraph or MPI. File descriptor 2
// becomes a pipe, which a thread of its own copies, line by line and prefixed, to the stream
// standard error was before, each line in one write, however many pieces it was written in: the
// output of processes that share that stream (the ranks under mpirun) then never splits a line.
// With an empty prefix that alone is what it does. What was written is never lost: the destructor,
// and an exit() or a return from main() while the object lives, copy everything still in the pipe
// first. One object at a time.
class VistaRankPrefixedStderr {
public:
    explicit VistaRankPrefixedStderr(std::string strPrefix);
    VistaRankPrefixedStderr(const VistaRankPrefixedStderr&) = delete;
    VistaRankPrefixedStderr& operator=(const VistaRankPrefixedStderr&) = delete;
    // Puts standard error back.
    ~VistaRankPrefixedStderr();

private:
    void Copy();
    void Restore();
    static void RestoreAtExit();

    std::string m_strPrefix;
    int m_nOriginal = -1;
    int m_nReadEnd = -1;
    std::thread m_oCopier;
};
