#pragma once

#include <sys/types.h>

#include <string>

// Begins every line written to standard error with a prefix such as "rank 2: ", whoever writes
// it: C++ streams, C stdio, the Python interpreter, OpenSceneGraph or MPI. File descriptor 2
// becomes a pipe, which a process of its own (forked by the constructor) copies, line by line and
// prefixed, to the stream standard error was before, each line in one write, however many pieces
// it was written in: the output of processes that share that stream (the ranks under mpirun) then
// never splits a line. With an empty prefix that alone is what it does. What was written is never
// lost: the copier reads the pipe to its end, which comes when this process ends, however it ends
// (an _exit(), a signal, MPI's abort); the destructor, and an exit() or a return from main()
// while the object lives, wait until it has copied everything. Make it before MPI is started:
// a process that started MPI must not fork. One object at a time.
class VistaRankPrefixedStderr {
public:
    explicit VistaRankPrefixedStderr(const std::string& strPrefix);
    VistaRankPrefixedStderr(const VistaRankPrefixedStderr&) = delete;
    VistaRankPrefixedStderr& operator=(const VistaRankPrefixedStderr&) = delete;
    // Puts standard error back.
    ~VistaRankPrefixedStderr();

private:
    void Restore();
    static void RestoreAtExit();

    int m_nOriginal = -1;
    pid_t m_nCopier = -1;
};
