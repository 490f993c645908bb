#pragma once

#include <cstddef>

// Where nodes and ports live: the objects of one kind and size come from blocks of their own,
// one after another in the order they were made, instead of from the general heap between their
// names and port tables. A graph run that walks thousands of nodes and ports then reads memory
// front to back, which the processor fetches ahead, rather than a line here and a line there.
// Freed objects go back to their pool for the next one of that size; the blocks stay with the
// process. Thread-safe. Under AddressSanitizer the pools pass every request to the general heap,
// so that leaks and uses after free of nodes and ports are still found.
class VdfnBlockPool {
public:
    // The pool of each kind, made on first use and kept to the end of the process, since nodes and
    // ports may be freed during static destruction.
    static VdfnBlockPool& ForNodes();
    static VdfnBlockPool& ForPorts();

    // Objects up to SnMaxPooledBytes come from the pool, larger ones from the general heap. The
    // memory suits any object of that size whose alignment is at most operator new's (16 here);
    // a failure throws std::bad_alloc.
    void* Allocate(std::size_t nBytes);
    // nBytes must be what was given to Allocate() for pMemory; null is ignored.
    void Free(void* pMemory, std::size_t nBytes);

    static constexpr std::size_t SnMaxPooledBytes = 1024;
    // False when the pools pass every request to the general heap (under AddressSanitizer).
    static bool GetIsPooling();

private:
    VdfnBlockPool();
    ~VdfnBlockPool() = delete;
    struct Impl;
    Impl* m_pImpl;
};
