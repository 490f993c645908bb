/*
 * Forks and execs dfnsphere with its output streams on pipes, then gathers what it prints and how
 * it ended. The constructor launches; the waiting methods all go through Pump, which polls both
 * pipes, appends to m_oResult and reaps the child. No thread reads in the background, so the
 * captured text grows only while a caller is inside one of those methods. m_bEnded means there is
 * no child left to signal or reap, and a descriptor of -1 means that stream is closed.
 */
#include "DfnsphereProcess.h"

#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
using Clock = std::chrono::steady_clock;

Clock::time_point Deadline(double dSeconds) {
    return Clock::now() +
           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(dSeconds));
}

// Clamped at 0 because poll takes a negative timeout as "wait forever".
int MillisecondsLeft(Clock::time_point oDeadline) {
    const auto oLeft =
        std::chrono::duration_cast<std::chrono::milliseconds>(oDeadline - Clock::now()).count();
    return oLeft > 0 ? static_cast<int>(oLeft) : 0;
}

} // namespace

const std::string& DfnsphereProcess::GetBinary() {
    static const std::string SstrBinary = DFNSPHERE_BINARY;
    return SstrBinary;
}

const std::string& DfnsphereProcess::GetExamplesDirectory() {
    static const std::string SstrFolder = DFNSPHERE_EXAMPLES_DIR;
    return SstrFolder;
}

const std::string& DfnsphereProcess::GetDataDirectory() {
    static const std::string SstrFolder = DFNSPHERE_E2E_DATA_DIR;
    return SstrFolder;
}

double DfnsphereProcess::GetTimeScale() {
#ifdef DFNSPHERE_E2E_TIME_SCALE
    return DFNSPHERE_E2E_TIME_SCALE;
#else
    return 1.0;
#endif
}

DfnsphereResult DfnsphereProcess::Run(const std::vector<std::string>& vecArgs,
                                      const DfnsphereOptions& oOptions) {
    return DfnsphereProcess(vecArgs, oOptions).Wait();
}

DfnsphereProcess::DfnsphereProcess(const std::vector<std::string>& vecArgs,
                                   const DfnsphereOptions& oOptions) {
    // Asked before the fork: the server belongs to the test process.
    const std::string strDisplay = oOptions.bDisplay ? XvfbServer::GetDisplay() : "";
    std::vector<std::string> vecArgv = oOptions.vecWrapper;
    vecArgv.push_back(GetBinary());
    vecArgv.insert(vecArgv.end(), vecArgs.begin(), vecArgs.end());

    int anOut[2];
    int anErr[2];
    // Close-on-exec leaves the new program only the copies dup2 makes, which lose the flag. A
    // stray write end inherited by another child would hold back end of file.
    if (pipe2(anOut, O_CLOEXEC) != 0 || pipe2(anErr, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        // With no descriptors and no child, Pump answers true, so Wait() returns the default
        // result (exit code -1) instead of looping.
        m_bEnded = true;
        return;
    }
    // Blocked before the fork, so that a signal sent as soon as the process exists waits for it.
    sigset_t oBlocked;
    sigset_t oPrevious;
    sigemptyset(&oBlocked);
    for (const int nSignal : oOptions.vecBlockedSignals)
        sigaddset(&oBlocked, nSignal);
    // The child inherits this mask through fork and keeps it across execv; only the parent puts
    // the old one back.
    pthread_sigmask(SIG_BLOCK, &oBlocked, &oPrevious);
    m_nPid = fork();
    if (m_nPid != 0)
        pthread_sigmask(SIG_SETMASK, &oPrevious, nullptr);
    if (m_nPid == 0) {
        // The kernel kills the child if the thread that forked it dies, so a crashed test leaves
        // no process behind. The setting survives execv.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int nNull = open("/dev/null", O_RDONLY);
        const int nFileFlags = O_WRONLY | O_CREAT | (oOptions.bAppendToFiles ? O_APPEND : 0);
        dup2(nNull, STDIN_FILENO);
        int anGone[2];
        if (oOptions.bCloseStandardOutput) {
            close(STDOUT_FILENO);
        } else if (oOptions.bStandardOutputReaderGone && pipe(anGone) == 0) {
            // This pipe lacks O_CLOEXEC, so the read end must be closed by hand: while it stayed
            // open, writes would succeed.
            close(anGone[0]);
            dup2(anGone[1], STDOUT_FILENO);
            close(anGone[1]);
        } else if (oOptions.strStandardOutput.empty()) {
            dup2(anOut[1], STDOUT_FILENO);
        } else {
            dup2(open(oOptions.strStandardOutput.c_str(), nFileFlags, 0644), STDOUT_FILENO);
        }
        if (oOptions.nFileSizeLimit > 0) {
            // An ignored signal stays ignored across execv, so writing past the limit gives an
            // error instead of killing the process.
            signal(SIGXFSZ, SIG_IGN);
            const rlimit oLimit = {static_cast<rlim_t>(oOptions.nFileSizeLimit),
                                   static_cast<rlim_t>(oOptions.nFileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &oLimit);
        }
        if (oOptions.strStandardError.empty())
            dup2(anErr[1], STDERR_FILENO);
        else
            dup2(open(oOptions.strStandardError.c_str(), nFileFlags, 0644), STDERR_FILENO);
        // Done after the output files are opened, so their relative paths start from the test's
        // directory. _exit skips the exit handlers and stdio buffers copied from the test process;
        // 126 tells this failure from execv's 127.
        if (!oOptions.strWorkingDirectory.empty() &&
            chdir(oOptions.strWorkingDirectory.c_str()) != 0)
            _exit(126);
        if (oOptions.bDisplay)
            setenv("DISPLAY", strDisplay.c_str(), 1);
        else
            unsetenv("DISPLAY");
#ifdef DFNSPHERE_E2E_PRELOAD
        setenv("LD_PRELOAD", DFNSPHERE_E2E_PRELOAD, 1);
#endif
        // Applied last, so an entry here overrides DISPLAY or LD_PRELOAD set above. putenv keeps
        // the pointer, which stays valid until execv.
        for (const std::string& strVariable : oOptions.vecEnvironment)
            putenv(const_cast<char*>(strVariable.c_str()));
        std::vector<char*> vecPointers;
        for (std::string& strArg : vecArgv)
            vecPointers.push_back(strArg.data());
        vecPointers.push_back(nullptr);
        execv(vecPointers[0], vecPointers.data());
        _exit(127);
    }
    // While the parent held a write end, read would never report end of file and Pump would never
    // answer true.
    close(anOut[1]);
    close(anErr[1]);
    m_nOut = anOut[0];
    m_nErr = anErr[0];
    if (m_nPid < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        m_bEnded = true;
    }
}

DfnsphereProcess::~DfnsphereProcess() {
    if (!m_bEnded && m_nPid > 0) {
        kill(m_nPid, SIGKILL);
        waitpid(m_nPid, nullptr, 0);
    }
    if (m_nOut >= 0)
        close(m_nOut);
    if (m_nErr >= 0)
        close(m_nErr);
}

bool DfnsphereProcess::Pump(int nTimeoutMs) {
    const Clock::time_point oDeadline = Clock::now() + std::chrono::milliseconds(nTimeoutMs);
    for (;;) {
        // poll skips negative descriptors, so a closed stream drops out. revents starts at 0, so
        // nothing is read after EINTR.
        pollfd aPoll[2] = {{m_nOut, POLLIN, 0}, {m_nErr, POLLIN, 0}};
        // Slices of at most 20 ms, since the child's exit alone need not wake poll.
        const int nReady = poll(aPoll, 2, std::min(MillisecondsLeft(oDeadline), 20));
        if (nReady < 0 && errno != EINTR)
            return false;
        for (int i = 0; i < 2; ++i) {
            // POLLHUP can come with data still buffered; reading goes on until read returns 0.
            if (aPoll[i].fd < 0 || (aPoll[i].revents & (POLLIN | POLLHUP)) == 0)
                continue;
            char acBuffer[65536];
            const ssize_t nRead = read(aPoll[i].fd, acBuffer, sizeof(acBuffer));
            if (nRead > 0) {
                (i == 0 ? m_oResult.strOut : m_oResult.strErr)
                    .append(acBuffer, static_cast<std::size_t>(nRead));
            } else {
                close(aPoll[i].fd);
                (i == 0 ? m_nOut : m_nErr) = -1;
            }
        }
        if (!m_bEnded) {
            int nStatus = 0;
            if (waitpid(m_nPid, &nStatus, WNOHANG) == m_nPid) {
                m_bEnded = true;
                // Exit status 3 gives nExitCode 3 and nSignal 0; death by SIGKILL gives -1 and 9.
                m_oResult.nExitCode = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
                m_oResult.nSignal = WIFSIGNALED(nStatus) ? WTERMSIG(nStatus) : 0;
            }
        }
        // Exit alone is not enough: the last output may still sit in the pipes.
        if (m_bEnded && m_nOut < 0 && m_nErr < 0)
            return true;
        if (Clock::now() >= oDeadline)
            return false;
    }
}

bool DfnsphereProcess::WaitForOutput(const std::string& strText, double dSeconds) {
    return WaitForText(m_oResult.strOut, strText, dSeconds);
}

bool DfnsphereProcess::WaitForError(const std::string& strText, double dSeconds) {
    return WaitForText(m_oResult.strErr, strText, dSeconds);
}

bool DfnsphereProcess::WaitForText(const std::string& rstrStream, const std::string& strText,
                                   double dSeconds) {
    return WaitForStream(
        rstrStream,
        [&strText](const std::string& strSoFar) {
            return strSoFar.find(strText) != std::string::npos;
        },
        dSeconds);
}

bool DfnsphereProcess::WaitForOutputWhere(const std::function<bool(const std::string&)>& fnIsReady,
                                          double dSeconds) {
    return WaitForStream(m_oResult.strOut, fnIsReady, dSeconds);
}

bool DfnsphereProcess::WaitForStream(const std::string& rstrStream,
                                     const std::function<bool(const std::string&)>& fnIsReady,
                                     double dSeconds) {
    const Clock::time_point oDeadline = Deadline(dSeconds);
    for (;;) {
        // rstrStream refers to a string in m_oResult that Pump extends. The whole text is tested
        // each time, so a match split over two reads is found.
        if (fnIsReady(rstrStream))
            return true;
        // Pump does not return early for new output, hence the short slices. The last check counts
        // text that arrived in the final one.
        if (Pump(std::min(MillisecondsLeft(oDeadline), 20)) || Clock::now() >= oDeadline)
            return fnIsReady(rstrStream);
    }
}

void DfnsphereProcess::SendSignal(int nSignal) {
    // After reaping, the pid may belong to another process.
    if (!m_bEnded)
        kill(m_nPid, nSignal);
}

const std::string& DfnsphereProcess::ReadAvailableOutput() {
    // Pump(0) reads one chunk per stream; a pipe holds more than one chunk when it is full.
    for (std::size_t nBefore = ~std::size_t{0};
         nBefore != m_oResult.strOut.size() + m_oResult.strErr.size();) {
        // The starting value matches no real size, so at least one pass runs; a pass that adds
        // nothing ends the loop.
        nBefore = m_oResult.strOut.size() + m_oResult.strErr.size();
        if (Pump(0))
            break;
    }
    return m_oResult.strOut;
}

bool DfnsphereProcess::WaitFor(double dSeconds, DfnsphereResult& rResult) {
    // On false, rResult is untouched and the caller may wait again.
    if (!Pump(MillisecondsLeft(Deadline(dSeconds))))
        return false;
    rResult = m_oResult;
    return true;
}

DfnsphereResult DfnsphereProcess::Wait() {
    while (!Pump(1000)) {
    }
    return m_oResult;
}
