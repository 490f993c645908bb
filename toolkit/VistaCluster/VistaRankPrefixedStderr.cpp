#include <VistaCluster/VistaRankPrefixedStderr.h>

#include <fcntl.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <stdexcept>

namespace {
std::atomic<VistaRankPrefixedStderr*> SpActive{nullptr};

// The copier's file descriptors: the pipe's read end and the stream standard error was.
constexpr int SnCopierInput = 3;
constexpr int SnCopierOutput = STDERR_FILENO;

// Longer lines leave in pieces of this size, each with the prefix.
constexpr std::size_t SnLineBytes = 64 * 1024;
constexpr std::size_t SnPrefixBytes = 256;

void WriteAll(int nFile, const char* pcText, std::size_t nBytes) {
    while (nBytes > 0) {
        const ssize_t nWritten = write(nFile, pcText, nBytes);
        if (nWritten < 0 && errno == EINTR)
            continue;
        if (nWritten <= 0)
            return;
        pcText += nWritten;
        nBytes -= static_cast<std::size_t>(nWritten);
    }
}

// The prefix and the line in one write where the stream takes it whole.
void WriteLine(const char* pcPrefix, std::size_t nPrefix, const char* pcLine, std::size_t nLine) {
    static char SacOut[SnPrefixBytes + SnLineBytes];
    std::memcpy(SacOut, pcPrefix, nPrefix);
    std::memcpy(SacOut + nPrefix, pcLine, nLine);
    WriteAll(SnCopierOutput, SacOut, nPrefix + nLine);
}

// The forked copier: no allocation (the parent may have had threads holding the allocator's
// locks), and deaf to the signals that end the rank, so that it copies to the end.
[[noreturn]] void CopyUntilTheEnd(const char* pcPrefix, std::size_t nPrefix) {
    for (const int nSignal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2})
        std::signal(nSignal, SIG_IGN);
    static char SacLine[SnLineBytes];
    std::size_t nLine = 0;
    char acBuffer[4096];
    for (;;) {
        const ssize_t nRead = read(SnCopierInput, acBuffer, sizeof acBuffer);
        if (nRead < 0 && errno == EINTR)
            continue;
        if (nRead <= 0)
            break;
        for (ssize_t n = 0; n < nRead; ++n) {
            SacLine[nLine++] = acBuffer[n];
            if (acBuffer[n] == '\n' || nLine == SnLineBytes) {
                WriteLine(pcPrefix, nPrefix, SacLine, nLine);
                nLine = 0;
            }
        }
    }
    // A last line without its line end.
    if (nLine > 0)
        WriteLine(pcPrefix, nPrefix, SacLine, nLine);
    _exit(0);
}
} // namespace

VistaRankPrefixedStderr::VistaRankPrefixedStderr(const std::string& strPrefix) {
    if (strPrefix.size() > SnPrefixBytes)
        throw std::invalid_argument("cluster: the prefix of standard error is too long");
    int anPipe[2];
    if (pipe2(anPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("cluster: cannot make a pipe for standard error");
    std::cerr.flush();
    std::fflush(stderr);
    char acPrefix[SnPrefixBytes];
    std::memcpy(acPrefix, strPrefix.data(), strPrefix.size());
    m_nCopier = fork();
    if (m_nCopier == 0) {
        // Only the pipe's read end and the old standard error stay open: a copy of another
        // descriptor (the write end, standard output) would keep its reader waiting for the end.
        if (dup2(anPipe[0], SnCopierInput) < 0)
            _exit(1);
        close_range(SnCopierInput + 1, ~0U, 0);
        close(STDIN_FILENO);
        close(STDOUT_FILENO);
        CopyUntilTheEnd(acPrefix, strPrefix.size());
    }
    close(anPipe[0]);
    if (m_nCopier < 0) {
        close(anPipe[1]);
        throw std::runtime_error("cluster: cannot start the copier of standard error");
    }
    m_nOriginal = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    dup2(anPipe[1], STDERR_FILENO);
    close(anPipe[1]);
    // Registered once per process: it acts on whichever object is active.
    static const bool SbRegistered = std::atexit(&VistaRankPrefixedStderr::RestoreAtExit) == 0;
    (void)SbRegistered;
    SpActive = this;
}

VistaRankPrefixedStderr::~VistaRankPrefixedStderr() {
    Restore();
}

void VistaRankPrefixedStderr::Restore() {
    if (m_nCopier <= 0)
        return;
    SpActive = nullptr;
    std::cerr.flush();
    std::fflush(stderr);
    // The pipe's write end goes with this, so the copier reads to the end and stops.
    dup2(m_nOriginal, STDERR_FILENO);
    close(m_nOriginal);
    while (waitpid(m_nCopier, nullptr, 0) < 0 && errno == EINTR) {
    }
    m_nCopier = -1;
}

void VistaRankPrefixedStderr::RestoreAtExit() {
    if (VistaRankPrefixedStderr* pActive = SpActive.load())
        pActive->Restore();
}
