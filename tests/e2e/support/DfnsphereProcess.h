#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

// What a finished run of dfnsphere left behind.
struct DfnsphereResult {
    // The exit status, or -1 when a signal ended the process.
    int nExitCode = -1;
    // The signal that ended the process, or 0.
    int nSignal = 0;
    std::string strOut;
    std::string strErr;
};

// How to start dfnsphere.
struct DfnsphereOptions {
    // With the test process's private Xvfb as DISPLAY; without, DISPLAY is unset.
    bool bDisplay = true;
    // More environment, "NAME=value" each.
    std::vector<std::string> vecEnvironment;
    // Empty: the test's own.
    std::string strWorkingDirectory;
    // A program that runs dfnsphere, such as valgrind: its full path and its own arguments,
    // which dfnsphere's path and arguments follow. Empty: dfnsphere runs directly.
    std::vector<std::string> vecWrapper;
    // Signals blocked when dfnsphere starts; one sent right after the start then waits until
    // dfnsphere unblocks it, whatever the moment it was sent at.
    std::vector<int> vecBlockedSignals;
    // A file that standard output goes to, such as /dev/full, instead of the captured pipe.
    std::string strStandardOutput;
    // Whether dfnsphere starts with standard output closed, as after the shell's ">&-".
    bool bCloseStandardOutput = false;
    // Whether standard output is a pipe whose reader went away, as in "| head -1" once head
    // read its line: every write to it fails with EPIPE.
    bool bStandardOutputReaderGone = false;
    // Whether dfnsphere starts with SIGXFSZ ignored and files limited to this many bytes (0: no
    // limit), so that a write beyond fails as on a full disk.
    long long nFileSizeLimit = 0;
    // A file that standard error goes to instead of the captured pipe, as after the shell's "2>".
    std::string strStandardError;
    // Whether the files of strStandardOutput and strStandardError are opened for appending, as by
    // the shell's ">>"; otherwise they are written from their start without being emptied first.
    bool bAppendToFiles = false;
};

// One run of the real build/bin/dfnsphere, standard input from /dev/null, standard output and
// standard error captured. Run() is the usual way; an object is for runs that need to be
// signalled while they go. A process still running when its object goes is killed.
class DfnsphereProcess {
public:
    static const std::string& GetBinary();
    // The repository's examples/ folder.
    static const std::string& GetExamplesDirectory();
    // The folder of the end-to-end tests' own graph files and scripts (tests/e2e/data).
    static const std::string& GetDataDirectory();

    // 1, or more in sanitizer builds, whose checks slow every run down: limits on how long a run
    // may take are multiplied by it.
    static double GetTimeScale();

    // Runs to the end.
    static DfnsphereResult Run(const std::vector<std::string>& vecArgs,
                               const DfnsphereOptions& oOptions = DfnsphereOptions());

    explicit DfnsphereProcess(const std::vector<std::string>& vecArgs,
                              const DfnsphereOptions& oOptions = DfnsphereOptions());
    DfnsphereProcess(const DfnsphereProcess&) = delete;
    DfnsphereProcess& operator=(const DfnsphereProcess&) = delete;
    ~DfnsphereProcess();

    pid_t GetPid() const { return m_nPid; }

    // Waits until standard output contains the text; false when the process ended or the time
    // ran out first.
    bool WaitForOutput(const std::string& strText, double dSeconds);
    // The same, until fnIsReady says yes to standard output so far.
    bool WaitForOutputWhere(const std::function<bool(const std::string&)>& fnIsReady,
                            double dSeconds);
    // The same for standard error.
    bool WaitForError(const std::string& strText, double dSeconds);
    // What the process wrote to standard error so far.
    const std::string& GetError() const { return m_oResult.strErr; }
    // What the process wrote to standard output so far.
    const std::string& GetOutputSoFar() const { return m_oResult.strOut; }
    void SendSignal(int nSignal);
    // Reads everything the process wrote so far without waiting, for instance while it is
    // stopped (SIGSTOP), and answers standard output so far.
    const std::string& ReadAvailableOutput();

    // Waits for the end, at most dSeconds; false when the process is still running then.
    bool WaitFor(double dSeconds, DfnsphereResult& rResult);
    DfnsphereResult Wait();

private:
    // Reads what the process wrote, for at most nTimeoutMs; true once it ended and both streams
    // are drained.
    bool Pump(int nTimeoutMs);
    // Waits until the captured stream holds the text.
    bool WaitForText(const std::string& rstrStream, const std::string& strText, double dSeconds);
    // Until fnIsReady says yes to the stream so far.
    bool WaitForStream(const std::string& rstrStream,
                       const std::function<bool(const std::string&)>& fnIsReady, double dSeconds);

    pid_t m_nPid = -1;
    int m_nOut = -1;
    int m_nErr = -1;
    bool m_bEnded = false;
    DfnsphereResult m_oResult;
};
