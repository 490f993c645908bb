#include "PyInterpreter.h"

#include <VistaKernel/VistaRunEnd.h>
#include <VistaKernel/VistaSignalWatch.h>
#include <VistaKernel/VistaStandardDescriptors.h>
#include <VistaKernel/VistaSystem.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <vector>

namespace {
// Async-signal-safe: it only trips the interpreter's flag, which the eval loop checks.
void InterruptPython(int) {
    PyErr_SetInterruptEx(SIGINT);
}

// Holds back what is written to standard error (file descriptor 2) until Release() or the end.
class StandardErrorHold {
public:
    StandardErrorHold() : m_pHeld(std::tmpfile(), &std::fclose) {
        if (m_pHeld == nullptr)
            return;
        std::fflush(stderr);
        m_nSaved = dup(STDERR_FILENO);
        if (m_nSaved >= 0)
            dup2(fileno(m_pHeld.get()), STDERR_FILENO);
    }
    StandardErrorHold(const StandardErrorHold&) = delete;
    StandardErrorHold& operator=(const StandardErrorHold&) = delete;
    ~StandardErrorHold() { Restore(); }

    // Puts standard error back; with bReplay what was held is written to it.
    void Restore(bool bReplay = false) {
        if (m_nSaved < 0)
            return;
        std::fflush(stderr);
        dup2(m_nSaved, STDERR_FILENO);
        close(m_nSaved);
        m_nSaved = -1;
        if (!bReplay)
            return;
        std::rewind(m_pHeld.get());
        char acBuffer[4096];
        for (std::size_t nRead;
             (nRead = std::fread(acBuffer, 1, sizeof acBuffer, m_pHeld.get())) > 0;)
            std::fwrite(acBuffer, 1, nRead, stderr);
        std::fflush(stderr);
    }

private:
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> m_pHeld;
    int m_nSaved = -1;
};

// Calls module.function() and drops the result; false with the Python error set.
bool CallModuleFunction(const char* pcModule, const char* pcFunction) {
    PyObject* pModule = PyImport_ImportModule(pcModule);
    if (pModule == nullptr)
        return false;
    PyObject* pResult = PyObject_CallMethod(pModule, pcFunction, nullptr);
    Py_DECREF(pModule);
    Py_XDECREF(pResult);
    return pResult != nullptr;
}

// Flushes every open file object but standard output, which Finish() checks by itself. Run in
// a namespace of its own, so that the scripts' shared __main__ stays as they left it.
const char* const SpcFlushOpenFiles = R"(
def flush_open_files():
    import gc, io, sys
    for stream in gc.get_objects():
        if isinstance(stream, io.IOBase) and stream is not sys.stdout and stream is not sys.__stdout__:
            try:
                if not stream.closed:
                    stream.flush()
            except Exception:
                pass
flush_open_files()
)";

// Drops the KeyboardInterrupt that a signal left pending when no Python code ran since: once
// the run ends, it would only break the next code that runs, such as a stream's flush() or an
// atexit handler.
void DropPendingInterrupt() {
    if (PyErr_CheckSignals() != 0)
        PyErr_Clear();
}

// The errno of an OSError, 0 when it has none.
int GetErrno(PyObject* pError) {
    int nError = 0;
    if (PyObject* pErrno = PyObject_GetAttrString(pError, "errno")) {
        if (PyLong_Check(pErrno))
            nError = static_cast<int>(PyLong_AsLong(pErrno));
        Py_DECREF(pErrno);
    }
    PyErr_Clear();
    return nError;
}

// As python3 tells at exit: a stream whose "closed" cannot be read counts as open.
bool IsClosed(PyObject* pStream) {
    PyObject* pClosed = PyObject_GetAttrString(pStream, "closed");
    const int nClosed = pClosed == nullptr ? 0 : PyObject_IsTrue(pClosed);
    Py_XDECREF(pClosed);
    PyErr_Clear();
    return nClosed > 0;
}

// The streams whose flush failed otherwise than by writing (a sys.stdout a script made without
// flush()): reported once, as python3 reports one at exit, and not flushed again. Each is held,
// so that no later object can take its address.
std::vector<PyObject*>& GetUnflushableStreams() {
    static std::vector<PyObject*> SvecStreams;
    return SvecStreams;
}

bool IsUnflushable(PyObject* pStream) {
    const std::vector<PyObject*>& rvecStreams = GetUnflushableStreams();
    return std::find(rvecStreams.begin(), rvecStreams.end(), pStream) != rvecStreams.end();
}

// Flushes sys.stdout and sys.__stdout__, but not a closed one, as python3 does at exit; false
// with the errno when a flush could not write (an OSError). Another error of a flush, such as
// one of a stream a script put there, is no failure of standard output: it is written as
// python3 writes it at exit. An interruption says nothing about the stream, which is flushed
// again next time. Needs the interpreter's lock.
bool FlushStandardOutputLocked(int& rnError) {
    for (const char* pcName : {"stdout", "__stdout__"}) {
        PyObject* pStream = PySys_GetObject(pcName);
        if (pStream == nullptr || pStream == Py_None || IsClosed(pStream) || IsUnflushable(pStream))
            continue;
        // The flush may run a script's code, which could rebind the name.
        Py_INCREF(pStream);
        PyObject* pResult = PyObject_CallMethod(pStream, "flush", nullptr);
        Py_XDECREF(pResult);
        bool bWriteFailed = false;
        if (pResult == nullptr && PyErr_ExceptionMatches(PyExc_OSError)) {
            PyObject *pType, *pValue, *pTraceback;
            PyErr_Fetch(&pType, &pValue, &pTraceback);
            PyErr_NormalizeException(&pType, &pValue, &pTraceback);
            const int nError = GetErrno(pValue);
            rnError = nError != 0 ? nError : EIO;
            bWriteFailed = true;
            Py_XDECREF(pType);
            Py_XDECREF(pValue);
            Py_XDECREF(pTraceback);
        } else if (pResult == nullptr) {
            if (!PyErr_ExceptionMatches(PyExc_KeyboardInterrupt)) {
                Py_INCREF(pStream);
                GetUnflushableStreams().push_back(pStream);
            }
            PyErr_WriteUnraisable(pStream);
        }
        Py_DECREF(pStream);
        if (bWriteFailed)
            return false;
    }
    return true;
}

// The errno a write to standard output would fail with now, found without writing anything;
// 0 when it looks writable. An empty write still fails on some outputs, such as /dev/full; to a
// pipe whose reader went away it succeeds, but such a pipe polls as an error. To a regular file
// it succeeds too: the file is then asked whether it stands at the size limit, or at the end of
// its last full block on a file system with no block left for the process.
int GetStandardOutputErrno() {
    if (write(STDOUT_FILENO, "", 0) < 0)
        return errno;
    struct stat oStat;
    if (fstat(STDOUT_FILENO, &oStat) != 0)
        return 0;
    pollfd oPoll = {STDOUT_FILENO, POLLOUT, 0};
    if (S_ISFIFO(oStat.st_mode) && poll(&oPoll, 1, 0) == 1 && (oPoll.revents & POLLERR) != 0)
        return EPIPE;
    if (!S_ISREG(oStat.st_mode))
        return 0;
    rlimit oLimit;
    const off_t nOffset = (fcntl(STDOUT_FILENO, F_GETFL) & O_APPEND) != 0
                              ? oStat.st_size
                              : lseek(STDOUT_FILENO, 0, SEEK_CUR);
    if (getrlimit(RLIMIT_FSIZE, &oLimit) == 0 && oLimit.rlim_cur != RLIM_INFINITY && nOffset >= 0 &&
        static_cast<rlim_t>(nOffset) >= oLimit.rlim_cur)
        return EFBIG;
    // A full file system refuses a write only where it needs a new block: at the end of a file
    // whose last block is full. Elsewhere a script's own ENOSPC is no failure of standard output.
    struct statvfs oSystem;
    if (fstatvfs(STDOUT_FILENO, &oSystem) != 0 || oSystem.f_blocks == 0)
        return 0;
    const unsigned long nBlock = oSystem.f_frsize != 0 ? oSystem.f_frsize : oSystem.f_bsize;
    if ((geteuid() == 0 ? oSystem.f_bfree : oSystem.f_bavail) == 0 && nBlock != 0 &&
        nOffset >= oStat.st_size && nOffset % static_cast<off_t>(nBlock) == 0)
        return ENOSPC;
    return 0;
}

// Whether the OSError came from writing standard output (a full disk, a closed pipe), as
// print() or os.write(1, ...) raise it, rather than from the script's own files and pipes: it
// names no file, and standard output fails now with the same errno. A buffered stream still
// holds what it could not write, so a flush tells; otherwise standard output itself is asked.
bool IsStandardOutputFailure(PyObject* pError, int& rnError) {
    const int nRaised = GetErrno(pError);
    PyObject* pFileName = PyObject_GetAttrString(pError, "filename");
    const bool bNamesAFile = pFileName != nullptr && pFileName != Py_None;
    Py_XDECREF(pFileName);
    PyErr_Clear();
    if (nRaised == 0 || bNamesAFile)
        return false;
    rnError = 0;
    if (FlushStandardOutputLocked(rnError))
        rnError = GetStandardOutputErrno();
    return rnError == nRaised;
}
} // namespace

bool PyInterpreter::Start(std::string& rstrError) {
    PyConfig oConfig;
    PyConfig_InitPythonConfig(&oConfig);
    // The program's own command line is not Python's, and its standard streams stay as they are.
    oConfig.parse_argv = 0;
    oConfig.configure_c_stdio = 0;
    PyStatus oStatus;
    {
        StandardErrorHold oHold;
        oStatus = Py_InitializeFromConfig(&oConfig);
        oHold.Restore(!PyStatus_Exception(oStatus));
    }
    PyConfig_Clear(&oConfig);
    if (PyStatus_Exception(oStatus)) {
        rstrError = std::string("cannot start the embedded Python interpreter: ") +
                    (oStatus.err_msg != nullptr ? oStatus.err_msg : "unknown error") +
                    ": check PYTHONHOME and PYTHONPATH";
        return false;
    }
    // Python's KeyboardInterrupt handler is set for SIGINT only to be tripped by the kernel's
    // watch, which keeps the signals themselves: a signal must end the run, not only the call.
    const VistaSignalWatch::Block oBlock;
    PyObject* pSignal = PyImport_ImportModule("signal");
    PyObject* pHandler =
        pSignal == nullptr ? nullptr : PyObject_GetAttrString(pSignal, "default_int_handler");
    PyObject* pResult = pHandler == nullptr
                            ? nullptr
                            : PyObject_CallMethod(pSignal, "signal", "iO", SIGINT, pHandler);
    Py_XDECREF(pResult);
    Py_XDECREF(pHandler);
    Py_XDECREF(pSignal);
    if (pResult == nullptr) {
        PyErr_Print();
        rstrError = "cannot start the embedded Python interpreter: its signal module failed";
        return false;
    }
    VistaSignalWatch::Reinstall();
    VistaSignalWatch::SetInterruptHook(&InterruptPython);
    // A standard stream the process was started without is None, as in python3; the kernel
    // keeps its number taken, so Python would have found a stream there.
    const struct {
        int nDescriptor;
        const char* pcName;
        const char* pcOriginalName;
    } aStreams[] = {{STDIN_FILENO, "stdin", "__stdin__"},
                    {STDOUT_FILENO, "stdout", "__stdout__"},
                    {STDERR_FILENO, "stderr", "__stderr__"}};
    for (const auto& rStream : aStreams)
        if (VistaStandardDescriptors::GetWasClosed(rStream.nDescriptor) &&
            (PySys_SetObject(rStream.pcName, Py_None) != 0 ||
             PySys_SetObject(rStream.pcOriginalName, Py_None) != 0))
            PyErr_Clear();
    return true;
}

void PyInterpreter::EndRunIfRequested() {
    if (PyErr_ExceptionMatches(PyExc_OSError)) {
        // A script's write to a standard output that fails is reported as every failed write
        // to it is; any other OSError takes the way of the script's other exceptions.
        PyObject *pType, *pValue, *pTraceback;
        PyErr_Fetch(&pType, &pValue, &pTraceback);
        PyErr_NormalizeException(&pType, &pValue, &pTraceback);
        int nError = 0;
        if (IsStandardOutputFailure(pValue, nError)) {
            std::cerr << VistaSystem::GetStandardOutputError(nError) << std::endl;
            std::exit(-1);
        }
        PyErr_Restore(pType, pValue, pTraceback);
    }
    if (PyErr_ExceptionMatches(PyExc_KeyboardInterrupt) && VistaSignalWatch::GetSignal() != 0) {
        PyErr_Clear();
        throw VistaRunEnd::Interrupted();
    }
    if (!PyErr_ExceptionMatches(PyExc_SystemExit))
        return;
    PyObject *pType, *pValue, *pTraceback;
    PyErr_Fetch(&pType, &pValue, &pTraceback);
    PyErr_NormalizeException(&pType, &pValue, &pTraceback);
    PyObject* pCode = pValue == nullptr ? nullptr : PyObject_GetAttrString(pValue, "code");
    PyErr_Clear();
    const int nStatus = GetExitStatus(pCode);
    Py_XDECREF(pCode);
    Py_XDECREF(pType);
    Py_XDECREF(pValue);
    Py_XDECREF(pTraceback);
    throw VistaRunEnd::WithStatus(nStatus);
}

int PyInterpreter::GetExitStatus(PyObject* pCode) {
    if (pCode == nullptr || pCode == Py_None)
        return 0;
    if (PyLong_Check(pCode)) {
        int nOverflow = 0;
        const long nCode = PyLong_AsLongAndOverflow(pCode, &nOverflow);
        return nOverflow == 0 && nCode >= 0 && nCode <= 255 ? static_cast<int>(nCode) : 255;
    }
    PyObject* pStream = PySys_GetObject("stderr");
    if (pStream != nullptr && pStream != Py_None &&
        PyFile_WriteObject(pCode, pStream, Py_PRINT_RAW) == 0)
        PyFile_WriteString("\n", pStream);
    PyErr_Clear();
    return 1;
}

bool PyInterpreter::FlushStandardOutput(int& rnError) {
    if (!Py_IsInitialized())
        return true;
    const PyGILState_STATE eState = PyGILState_Ensure();
    // A signal ends the run whatever the interpreter was told.
    if (VistaSignalWatch::GetSignal() != 0)
        DropPendingInterrupt();
    const bool bWritten = FlushStandardOutputLocked(rnError);
    PyGILState_Release(eState);
    return bWritten;
}

bool PyInterpreter::Finish(std::string& rstrError) {
    VistaSignalWatch::SetInterruptHook(nullptr);
    if (!Py_IsInitialized())
        return true;
    const PyGILState_STATE eState = PyGILState_Ensure();
    DropPendingInterrupt();
    // The handlers report their own errors, as under python3.
    if (!CallModuleFunction("atexit", "_run_exitfuncs"))
        PyErr_Clear();
    PyObject* pGlobals = PyDict_New();
    PyDict_SetItemString(pGlobals, "__builtins__", PyEval_GetBuiltins());
    PyObject* pResult = PyRun_String(SpcFlushOpenFiles, Py_file_input, pGlobals, pGlobals);
    if (pResult == nullptr)
        PyErr_Clear();
    Py_XDECREF(pResult);
    Py_DECREF(pGlobals);
    int nError = 0;
    const bool bWritten = FlushStandardOutputLocked(nError);
    PyGILState_Release(eState);
    if (!bWritten)
        rstrError = VistaSystem::GetStandardOutputError(nError);
    return bWritten;
}
