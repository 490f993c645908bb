#include <VistaCluster/VistaRankPrefixedStderr.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <stdexcept>

namespace {
std::atomic<VistaRankPrefixedStderr*> SpActive{nullptr};

void WriteAll(int nFile, const std::string& strText) {
    std::size_t nDone = 0;
    while (nDone < strText.size()) {
        const ssize_t nWritten = write(nFile, strText.data() + nDone, strText.size() - nDone);
        if (nWritten < 0 && errno == EINTR)
            continue;
        if (nWritten <= 0)
            return;
        nDone += static_cast<std::size_t>(nWritten);
    }
}
} // namespace

VistaRankPrefixedStderr::VistaRankPrefixedStderr(std::string strPrefix)
    : m_strPrefix(std::move(strPrefix)) {
    int anPipe[2];
    if (pipe2(anPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("cluster: cannot make a pipe for standard error");
    std::cerr.flush();
    std::fflush(stderr);
    m_nOriginal = dup(STDERR_FILENO);
    dup2(anPipe[1], STDERR_FILENO);
    close(anPipe[1]);
    m_nReadEnd = anPipe[0];
    m_oCopier = std::thread(&VistaRankPrefixedStderr::Copy, this);
    // Registered once per process: it acts on whichever object is active.
    static const bool SbRegistered = std::atexit(&VistaRankPrefixedStderr::RestoreAtExit) == 0;
    (void)SbRegistered;
    SpActive = this;
}

VistaRankPrefixedStderr::~VistaRankPrefixedStderr() {
    Restore();
}

void VistaRankPrefixedStderr::Copy() {
    std::string strLine;
    char acBuffer[4096];
    for (;;) {
        const ssize_t nRead = read(m_nReadEnd, acBuffer, sizeof acBuffer);
        if (nRead < 0 && errno == EINTR)
            continue;
        if (nRead <= 0)
            break;
        std::string strOut;
        for (ssize_t n = 0; n < nRead; ++n) {
            strLine += acBuffer[n];
            if (acBuffer[n] == '\n') {
                strOut += m_strPrefix + strLine;
                strLine.clear();
            }
        }
        WriteAll(m_nOriginal, strOut);
    }
    // A last line without its line end.
    if (!strLine.empty())
        WriteAll(m_nOriginal, m_strPrefix + strLine);
}

void VistaRankPrefixedStderr::Restore() {
    if (!m_oCopier.joinable())
        return;
    SpActive = nullptr;
    std::cerr.flush();
    std::fflush(stderr);
    // The pipe's write end goes with this, so the copier reads to the end and stops.
    dup2(m_nOriginal, STDERR_FILENO);
    m_oCopier.join();
    close(m_nReadEnd);
    close(m_nOriginal);
}

void VistaRankPrefixedStderr::RestoreAtExit() {
    if (VistaRankPrefixedStderr* pActive = SpActive.load())
        pActive->Restore();
}
