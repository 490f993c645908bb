#include "PyDfnNode.h"

#include "PyInterpreter.h"
#include "PyInterpreterLock.h"

#include <boost/python/class.hpp>
#include <boost/python/errors.hpp>
#include <boost/python/extract.hpp>
#include <boost/python/handle.hpp>
#include <boost/python/import.hpp>
#include <boost/python/object/instance.hpp>
#include <boost/python/object/make_ptr_instance.hpp>

#include <VistaBase/VistaDiagnostic.h>
#include <VistaBase/VistaExceptionBase.h>
#include <VistaBase/VistaFileReader.h>
#include <VistaBase/VistaStartFolder.h>
#include <VistaDataFlowNet/VdfnPort.h>
#include <VistaDataFlowNet/VdfnPortTypeCompare.h>
#include <VistaDataFlowNet/VdfnWaitTime.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {
// The interpreter is never finalised, so nothing else would flush what scripts wrote to a
// block-buffered sys.stdout (a pipe or a file) before the process ends.
void FlushInterpreterStreams() {
    // A script's sys.exit() finalises the interpreter inside PyErr_Print() before exiting.
    if (!Py_IsInitialized())
        return;
    const PyGILState_STATE eState = PyGILState_Ensure();
    for (const char* pcStream : {"stdout", "stderr", "__stdout__", "__stderr__"}) {
        PyObject* pStream = PySys_GetObject(pcStream);
        if (pStream == nullptr || pStream == Py_None)
            continue;
        PyObject* pResult = PyObject_CallMethod(pStream, "flush", nullptr);
        if (pResult == nullptr)
            PyErr_Clear();
        else
            Py_DECREF(pResult);
    }
    PyGILState_Release(eState);
}

void InstallStreamFlushAtExit() {
    static const bool SbInstalled = std::atexit(&FlushInterpreterStreams) == 0;
    static_cast<void>(SbInstalled);
}

// Holds the interpreter's lock for a scope; a VistaRunEnd thrown from inside releases it. On
// the thread that holds it already as the evaluation lock (in every graph run of the main loop)
// there is nothing to take or give back.
class InterpreterLock {
public:
    InterpreterLock() : m_bEnsures(!PyInterpreterLock::GetIsHeldByThisThread()) {
        if (m_bEnsures)
            m_eState = Acquire();
    }
    InterpreterLock(const InterpreterLock&) = delete;
    InterpreterLock& operator=(const InterpreterLock&) = delete;
    ~InterpreterLock() {
        if (m_bEnsures)
            PyGILState_Release(m_eState);
    }

private:
    // Only timed runs (statistics, the inspector) measure the wait for the lock.
    static PyGILState_STATE Acquire() {
        const std::uint64_t nWaitStart = VdfnWaitTime::IsMeasuring() ? VdfnWaitTime::Now() : 0;
        const PyGILState_STATE eState = PyGILState_Ensure();
        if (nWaitStart != 0)
            VdfnWaitTime::Add(VdfnWaitTime::Now() - nWaitStart);
        return eState;
    }

    bool m_bEnsures;
    PyGILState_STATE m_eState = PyGILState_LOCKED;
};
// Set for a run that reloads graphs.
bool SbReloading = false;
// Set for a check.
bool SbChecking = false;

// What PyErr_Print() would write for the pending Python exception, without its last line end;
// the exception is cleared.
std::string TakePythonError() {
    PyObject* pType = nullptr;
    PyObject* pValue = nullptr;
    PyObject* pTraceback = nullptr;
    PyErr_Fetch(&pType, &pValue, &pTraceback);
    PyErr_NormalizeException(&pType, &pValue, &pTraceback);
    if (pTraceback != nullptr && pValue != nullptr)
        PyException_SetTraceback(pValue, pTraceback);
    std::string strText;
    try {
        const boost::python::object oFormat =
            boost::python::import("traceback").attr("format_exception");
        const boost::python::object oLines =
            oFormat(boost::python::object(boost::python::handle<>(
                        boost::python::borrowed(pType != nullptr ? pType : Py_None))),
                    boost::python::object(boost::python::handle<>(
                        boost::python::borrowed(pValue != nullptr ? pValue : Py_None))),
                    boost::python::object(boost::python::handle<>(
                        boost::python::borrowed(pTraceback != nullptr ? pTraceback : Py_None))));
        for (long n = 0; n < boost::python::len(oLines); ++n)
            strText += boost::python::extract<std::string>(oLines[n])();
    } catch (const boost::python::error_already_set&) {
        PyErr_Clear();
        strText = "the script raised an exception that cannot be shown";
    }
    Py_XDECREF(pType);
    Py_XDECREF(pValue);
    Py_XDECREF(pTraceback);
    while (!strText.empty() && strText.back() == '\n')
        strText.pop_back();
    return strText;
}

// Keeps the script's text in linecache under the name it was compiled with, for the tracebacks
// that the traceback module makes: the name is meant from the start folder, which a script's
// os.chdir may have left, and the text is the one that ran, whatever was saved since. An entry
// without a time is one that linecache.checkcache() never drops.
void RememberSourceLines(const std::string& strPath, const std::string& strScript) {
    PyObject* pLinecache = PyImport_ImportModule("linecache");
    PyObject* pCache =
        pLinecache != nullptr ? PyObject_GetAttrString(pLinecache, "cache") : nullptr;
    PyObject* pText = PyUnicode_DecodeUTF8(strScript.data(),
                                           static_cast<Py_ssize_t>(strScript.size()), "replace");
    PyObject* pLines = pText != nullptr ? PyUnicode_Splitlines(pText, 1) : nullptr;
    PyObject* pEntry = pLines != nullptr
                           ? Py_BuildValue("(nOOs)", static_cast<Py_ssize_t>(strScript.size()),
                                           Py_None, pLines, strPath.c_str())
                           : nullptr;
    PyObject* pName = PyUnicode_FromString(strPath.c_str());
    if (pCache == nullptr || pEntry == nullptr || pName == nullptr ||
        PyObject_SetItem(pCache, pName, pEntry) != 0)
        PyErr_Clear();
    Py_XDECREF(pName);
    Py_XDECREF(pEntry);
    Py_XDECREF(pLines);
    Py_XDECREF(pText);
    Py_XDECREF(pCache);
    Py_XDECREF(pLinecache);
}

// Prints the pending Python exception as PyErr_Print() does, to sys.stderr, but with its source
// lines from linecache (see above), which Python's own hook does not read. A hook of the
// script's own is left to PyErr_Print().
void PrintPythonError() {
    PyObject* pStderr = PySys_GetObject("stderr");
    if (PySys_GetObject("excepthook") != PySys_GetObject("__excepthook__") || pStderr == nullptr ||
        pStderr == Py_None) {
        PyErr_Print();
        return;
    }
    const std::string strText = TakePythonError() + "\n";
    if (PyFile_WriteString(strText.c_str(), pStderr) != 0)
        PyErr_Clear();
    PyObject* pResult = PyObject_CallMethod(pStderr, "flush", nullptr);
    if (pResult == nullptr)
        PyErr_Clear();
    Py_XDECREF(pResult);
}

// The interned str of a port name: the very object a script's literal of that name is. None for a
// name that is no UTF-8 text (given as bytes), which is then found by its text alone.
boost::python::object InternedName(const std::string& strName) {
    PyObject* pName =
        PyUnicode_DecodeUTF8(strName.data(), static_cast<Py_ssize_t>(strName.size()), nullptr);
    if (pName == nullptr) {
        PyErr_Clear();
        return boost::python::object();
    }
    PyUnicode_InternInPlace(&pName);
    return boost::python::object(boost::python::handle<>(pName));
}

// The text of a str as the binding converts it to a std::string.
std::string_view NameText(PyObject* pName) {
    Py_ssize_t nSize = 0;
    const char* pcText = PyUnicode_AsUTF8AndSize(pName, &nSize);
    if (pcText == nullptr)
        boost::python::throw_error_already_set();
    return std::string_view(pcText, static_cast<std::size_t>(nSize));
}

} // namespace

template <class Key> Key* PyDfnNode::PortKeys<Key>::Find(PyObject* pName) {
    if (m_vecKeys.size() <= SnListedKeys) {
        for (Key& rKey : m_vecKeys)
            if (rKey.oName.ptr() == pName || rKey.oAlias.ptr() == pName)
                return &rKey;
        const std::string_view svName = NameText(pName);
        for (std::size_t n = 0; n < m_vecKeys.size(); ++n)
            if (m_vecKeys[n].strName == svName) {
                SetAlias(n, pName);
                return &m_vecKeys[n];
            }
        return nullptr;
    }
    UpdateIndex();
    if (const auto itObject = m_mapByObject.find(pName); itObject != m_mapByObject.end())
        return &m_vecKeys[itObject->second];
    const auto itText = m_mapByText.find(std::string(NameText(pName)));
    if (itText == m_mapByText.end())
        return nullptr;
    SetAlias(itText->second, pName);
    return &m_vecKeys[itText->second];
}

template <class Key> void PyDfnNode::PortKeys<Key>::UpdateIndex() {
    // Keys are only ever added, and each once under its text.
    for (std::size_t n = m_mapByText.size(); n < m_vecKeys.size(); ++n) {
        const Key& rKey = m_vecKeys[n];
        m_mapByText.emplace(rKey.strName, n);
        m_mapByObject.emplace(rKey.oName.ptr(), n);
        if (!rKey.oAlias.is_none())
            m_mapByObject.emplace(rKey.oAlias.ptr(), n);
    }
}

template <class Key> void PyDfnNode::PortKeys<Key>::SetAlias(std::size_t nKey, PyObject* pName) {
    Key& rKey = m_vecKeys[nKey];
    // The index holds no str that its key no longer holds: a freed one's address may come again.
    if (!m_mapByText.empty() && !rKey.oAlias.is_none())
        m_mapByObject.erase(rKey.oAlias.ptr());
    rKey.oAlias = boost::python::object(boost::python::handle<>(boost::python::borrowed(pName)));
    if (!m_mapByText.empty())
        m_mapByObject.emplace(pName, nKey);
}

namespace {
// What a cache entry of the fast methods holds: an in-port's bound port by its type, or an
// out-port.
enum PortKind { PORT_FLOAT = 1, PORT_INT };

// Exact floats and ints convert as the binding converts them (through a double); every other
// value takes the binding's conversion.
bool IsPlainNumber(PyObject* pValue) {
    return PyFloat_CheckExact(pValue) || PyLong_CheckExact(pValue);
}

// False with the Python error set when the int is too large for a double; the port is then not
// written.
bool WritePlainNumber(TVdfnPort<float>* pPort, PyObject* pValue, double dTimeStamp) {
    const double dValue =
        PyFloat_CheckExact(pValue) ? PyFloat_AS_DOUBLE(pValue) : PyLong_AsDouble(pValue);
    if (dValue == -1.0 && PyErr_Occurred() != nullptr)
        return false;
    pPort->SetValue(static_cast<float>(dValue), dTimeStamp);
    return true;
}
// Whether a candidate that failed to open so has nothing to run, so that the search goes on.
bool GetIsNothingThere(const std::string& strProblem) {
    return strProblem == std::strerror(ENOENT) || strProblem == std::strerror(ENOTDIR) ||
           strProblem == std::strerror(EISDIR);
}

// A relative path is tried in the working folder first, so that setups made for it keep
// working, then beside the graph file; strFound is the path opened. Otherwise rstrTried holds
// one line per folder tried, with the reason. Only where no file is found does the search go on:
// a file that is there but cannot be read is the answer.
VistaFileReader::FilePtr FindScript(const std::string& strPath, const std::string& strGraphFile,
                                    std::string& rstrFound, std::string& rstrTried) {
    struct Candidate {
        std::string strPath;
        std::string strFolder;
    };
    std::vector<Candidate> vecCandidates;
    using FilePtr = VistaFileReader::FilePtr;
    const std::vector<std::string> vecPaths = PyDfnNode::GetScriptCandidates(strPath, strGraphFile);
    vecCandidates.push_back(
        {vecPaths[0], std::filesystem::path(strPath).is_absolute()
                          ? std::string("the absolute path")
                          : VistaStartFolder::GetPath() + " (the folder dfnsphere runs in)"});
    if (vecPaths.size() > 1)
        vecCandidates.push_back(
            {vecPaths[1], std::filesystem::path(strGraphFile).parent_path().string() +
                              " (the graph file's folder)"});
    for (const Candidate& rCandidate : vecCandidates) {
        // Neither a directory (it would run as an empty script) nor a FIFO (its open would wait
        // for a writer for ever) is a script.
        std::string strProblem;
        FilePtr pFile = VistaFileReader::Open(rCandidate.strPath, strProblem);
        if (pFile != nullptr) {
            rstrFound = rCandidate.strPath;
            return pFile;
        }
        rstrTried += "\n  tried " + rCandidate.strFolder + ": " + strProblem;
        if (!GetIsNothingThere(strProblem))
            break;
    }
    return FilePtr(nullptr, &std::fclose);
}
} // namespace

void PyDfnNode::SetReloading(bool bReloading) {
    SbReloading = bReloading;
}

bool PyDfnNode::GetReloading() {
    return SbReloading;
}

void PyDfnNode::SetChecking(bool bChecking) {
    SbChecking = bChecking;
}

void PyDfnNode::endCheckOnExit() const {
    if (!SbChecking || !PyErr_ExceptionMatches(PyExc_SystemExit))
        return;
    PyErr_Clear();
    ExitFatal("PyDfnNode: the script called sys.exit(), which ends a check before it has "
              "checked everything");
}

PyDfnNode::PyDfnNode(const std::string& strPath) : PyDfnNode(strPath, Context()) {}

PyDfnNode::PyDfnNode(const std::string& strPath, const Context& rContext)
    : m_oEvalCallback(), m_oContext(rContext), m_strGivenPath(strPath), m_strPath(strPath) {
    std::string strFound;
    std::string strTried;
    VistaFileReader::FilePtr pFile =
        FindScript(strPath, m_oContext.strGraphFile, strFound, strTried);
    if (pFile == nullptr) {
        // With the folders tried and why each failed, also in a reload.
        const std::string strMessage = "PyDfnNode::PyDfnNode(): Unable to open script file " +
                                       VistaDiagnostic::Printable(strPath) + strTried;
        if (!SbReloading)
            ExitFatal(strMessage);
        VISTA_THROW(strMessage);
    }
    m_strPath = strFound;
    InstallStreamFlushAtExit();
    runScript(pFile.get());
    SetEvaluationFlag(true);
}

void PyDfnNode::runScript(std::FILE* pFile) {
    const std::optional<std::string> oScript = VistaFileReader::ReadAll(pFile);
    if (!oScript) {
        const std::string strMessage = "PyDfnNode::PyDfnNode(): Unable to read script file " +
                                       VistaDiagnostic::Printable(m_strPath);
        if (!SbReloading)
            ExitFatal(strMessage);
        VISTA_THROW(strMessage);
    }
    m_strScript = *oScript;
    m_bRunningScript = true;
    try {
        boost::python::object oNamespace = makeNamespace();
        // The compiler reads the text only up to its first NUL byte; as Python does with such a
        // file, the script is refused rather than cut short.
        if (m_strScript.find('\0') != std::string::npos) {
            PyErr_SetString(PyExc_SyntaxError, "source code cannot contain null bytes");
            boost::python::throw_error_already_set();
        }
        const boost::python::object oCode(boost::python::handle<>(
            Py_CompileString(m_strScript.c_str(), m_strPath.c_str(), Py_file_input)));
        RememberSourceLines(m_strPath, m_strScript);
        const boost::python::object oResult(boost::python::handle<>(
            PyEval_EvalCode(oCode.ptr(), oNamespace.ptr(), oNamespace.ptr())));
    } catch (const boost::python::error_already_set&) {
        // The node is not made: its DfnNode instance must not reach it any more.
        detachScriptInstance();
        endCheckOnExit();
        PyInterpreter::EndRunIfRequested();
        if (!SbReloading)
            ExitFatal("");
        std::string strMessage = TakePythonError();
        if (!m_strFailure.empty())
            strMessage = m_strFailure;
        m_strFailure = strMessage;
    }
    m_bRunningScript = false;
    if (!m_strFailure.empty()) {
        // The node is not made: its DfnNode instance must not reach it any more.
        detachScriptInstance();
        VISTA_THROW(m_strFailure);
    }
}

PyDfnNode::~PyDfnNode() {
    // First, so that Python code run by releasing the callback cannot reach the node either.
    detachScriptInstance();
}

void PyDfnNode::detachScriptInstance() {
    // DfnNode instances that outlive the node fail from now on.
    if (m_oScriptInstance.is_none())
        return;
    const InterpreterLock oLock;
    auto* pInstance =
        reinterpret_cast<boost::python::objects::instance<>*>(m_oScriptInstance.ptr());
    static_cast<ScriptHolder*>(pInstance->objects)->m_oHandle.m_pNode = nullptr;
    m_oInPortCache.Clear();
    m_oOutPortCache.Clear();
    // A Python error being handled stays as it is; releasing the callback may run Python code.
    PyObject* pType = nullptr;
    PyObject* pValue = nullptr;
    PyObject* pTraceback = nullptr;
    PyErr_Fetch(&pType, &pValue, &pTraceback);
    // The shared namespace names the instance of the node whose script ran last; in a run that
    // reloads graphs a node that is gone leaves nothing of itself there.
    PyObject* pMain = PyImport_AddModule("__main__");
    PyObject* pNamespace = pMain != nullptr ? PyModule_GetDict(pMain) : nullptr;
    if (SbReloading && pNamespace != nullptr &&
        PyDict_GetItemString(pNamespace, "dfnNode") == m_oScriptInstance.ptr())
        PyDict_DelItemString(pNamespace, "dfnNode");
    m_oEvalCallback = boost::python::object();
    // What a script stored on its node (a callback, an object that holds the node) closes a
    // cycle through the instance's dict, which the collector cannot see into on a Boost.Python
    // instance; emptied, the node's objects go with it.
    if (SbReloading && pInstance->dict != nullptr)
        PyDict_Clear(pInstance->dict);
    PyErr_Clear();
    PyErr_Restore(pType, pValue, pTraceback);
}

void PyDfnNode::fail(const std::string& strMessage) {
    if (!SbReloading)
        ExitFatal(strMessage);
    if (m_strFailure.empty()) {
        m_strFailure = strMessage;
        if (!m_bRunningScript)
            std::cerr << strMessage << std::endl;
    }
    stop();
    PyErr_SetString(PyExc_RuntimeError, strMessage.c_str());
    throw boost::python::error_already_set();
}

bool PyDfnNode::GetMayBeKept() const {
    if (m_bStopped ||
        GetScriptCandidatesLookedAt(m_strGivenPath, m_oContext.strGraphFile).back() != m_strPath)
        return false;
    std::string strProblem;
    VistaFileReader::FilePtr pFile = VistaFileReader::Open(m_strPath, strProblem);
    if (pFile == nullptr)
        return false;
    const std::optional<std::string> oScript = VistaFileReader::ReadAll(pFile.get());
    return oScript && *oScript == m_strScript;
}

bool PyDfnNode::PrepareEvaluationRun() {
    return true;
}

bool PyDfnNode::GetIsMasterSim() const {
    return false;
}

namespace {
// The cache lines of nBytes from pStart on.
void AppendLines(std::vector<const void*>& rvecAddresses, const void* pStart, std::size_t nBytes) {
    constexpr std::size_t SnLine = 64;
    const char* pcStart = static_cast<const char*>(pStart);
    for (std::size_t nOffset = 0; nOffset < nBytes; nOffset += SnLine)
        rvecAddresses.push_back(pcStart + nOffset);
}

// What calling a Python function reads of it: the function, its code with the bytecode, the
// constants, and the cells it closes over with their contents. True when the code calls a
// method by one of the port methods' names.
bool AppendFunction(std::vector<const void*>& rvecAddresses, PyObject* pCallable) {
    AppendLines(rvecAddresses, pCallable, sizeof(PyFunctionObject));
    if (!PyFunction_Check(pCallable))
        return false;
    const auto* pCode = reinterpret_cast<const PyCodeObject*>(PyFunction_GET_CODE(pCallable));
    AppendLines(rvecAddresses, pCode,
                offsetof(PyCodeObject, co_code_adaptive) +
                    static_cast<std::size_t>(_PyCode_NBYTES(pCode)));
    rvecAddresses.push_back(pCode->co_consts);
    if (PyObject* pClosure = PyFunction_GET_CLOSURE(pCallable);
        pClosure != nullptr && PyTuple_Check(pClosure)) {
        rvecAddresses.push_back(pClosure);
        for (Py_ssize_t n = 0; n < PyTuple_GET_SIZE(pClosure); ++n) {
            PyObject* pCell = PyTuple_GET_ITEM(pClosure, n);
            rvecAddresses.push_back(pCell);
            if (PyCell_Check(pCell) && PyCell_GET(pCell) != nullptr)
                rvecAddresses.push_back(PyCell_GET(pCell));
        }
    }
    for (Py_ssize_t n = 0; n < PyTuple_GET_SIZE(pCode->co_names); ++n) {
        PyObject* pName = PyTuple_GET_ITEM(pCode->co_names, n);
        if (PyUnicode_CompareWithASCIIString(pName, "getInPortValue") == 0 ||
            PyUnicode_CompareWithASCIIString(pName, "setOutPortValue") == 0)
            return true;
    }
    return false;
}
} // namespace

void PyDfnNode::AppendEvaluationFootprint(std::vector<const void*>& rvecAddresses) const {
    // The node's first bytes, where a call finds its evaluation entry and the callback, and the
    // members the evaluation and the port methods read first.
    rvecAddresses.insert(rvecAddresses.end(),
                         {this, &m_bStopped, &m_oInPortCache, &m_oOutPortCache});
    for (const auto& [strName, pPort] : m_mapOutPorts)
        rvecAddresses.push_back(pPort);
    for (const InPortKey& rKey : m_oInPortKeys.GetKeys())
        if (const IVdfnPort* pPort = GetInPort(rKey.strName))
            rvecAddresses.push_back(pPort);
    if (m_bStopped || m_oEvalCallback.is_none())
        return;
    const InterpreterLock oLock;
    if (!AppendFunction(rvecAddresses, m_oEvalCallback.ptr()))
        return;
    // What a port method called on the instance reads: the instance, the class's version and
    // the method object, then the node the instance holds.
    PyObject* pInstance = m_oScriptInstance.ptr();
    if (pInstance == Py_None)
        return;
    const auto* pBoostInstance =
        reinterpret_cast<const boost::python::objects::instance<>*>(pInstance);
    rvecAddresses.insert(rvecAddresses.end(), {pInstance, pBoostInstance->objects});
    if (pBoostInstance->dict != nullptr)
        rvecAddresses.insert(
            rvecAddresses.end(),
            {pBoostInstance->dict,
             reinterpret_cast<const PyDictObject*>(pBoostInstance->dict)->ma_keys});
    PyTypeObject* pClass = Py_TYPE(pInstance);
    rvecAddresses.insert(rvecAddresses.end(), {&pClass->tp_dictoffset, &pClass->tp_version_tag});
    for (const char* pcMethod : {"getInPortValue", "setOutPortValue"})
        if (PyObject* pMethod = PyDict_GetItemString(pClass->tp_dict, pcMethod))
            rvecAddresses.push_back(pMethod);
}

// The base binds; the fast read forgets the ports it remembered, so that it need not ask the
// base whether bindings changed in every call.
bool PyDfnNode::SetInPort(const std::string& strName, IVdfnPort* pPort) {
    m_oInPortCache.ForgetValues();
    return IVdfnNode::SetInPort(strName, pPort);
}

bool PyDfnNode::RemInPort(const std::string& strName) {
    m_oInPortCache.ForgetValues();
    return IVdfnNode::RemInPort(strName);
}

bool PyDfnNode::DoEvalNode() {
    if (m_bStopped)
        return true;
    const InterpreterLock oLock;
    if (m_oEvalCallback.is_none()) {
        const char* pcMessage = "PyDfnNode::DoEvalNode(): Evaluation callback not registered!";
        if (!SbReloading)
            ExitFatal(pcMessage);
        std::cerr << pcMessage << std::endl;
        reportStopped();
        return true;
    }
    PyObject* pResult = PyObject_CallNoArgs(m_oEvalCallback.ptr());
    if (pResult == nullptr) {
        endCheckOnExit();
        PyInterpreter::EndRunIfRequested();
        if (!SbReloading)
            ExitFatal("");
        // A failure of the node's own calls was printed when it happened.
        if (m_strFailure.empty())
            PrintPythonError();
        else
            PyErr_Clear();
    } else {
        Py_DECREF(pResult);
    }
    // Also when the callback caught the exception raised for a failure of the node's own calls.
    if (pResult == nullptr || m_bStopped)
        reportStopped();
    return true;
}

std::vector<std::string> PyDfnNode::GetScriptCandidates(const std::string& strPath,
                                                        const std::string& strGraphFile) {
    std::vector<std::string> vecPaths{strPath};
    const std::filesystem::path oGraphFolder = std::filesystem::path(strGraphFile).parent_path();
    if (std::filesystem::path(strPath).is_relative() && !strPath.empty() && !oGraphFolder.empty())
        vecPaths.push_back((oGraphFolder / strPath).string());
    return vecPaths;
}

std::vector<std::string> PyDfnNode::GetScriptCandidatesLookedAt(const std::string& strPath,
                                                                const std::string& strGraphFile) {
    std::vector<std::string> vecCandidates = GetScriptCandidates(strPath, strGraphFile);
    for (std::size_t n = 0; n < vecCandidates.size(); ++n) {
        std::string strProblem;
        if (VistaFileReader::Open(vecCandidates[n], strProblem) != nullptr ||
            !GetIsNothingThere(strProblem)) {
            vecCandidates.resize(n + 1);
            break;
        }
    }
    return vecCandidates;
}

std::vector<std::string> PyDfnNode::GetCheckWarnings() const {
    std::vector<std::string> vecWarnings;
    if (m_oEvalCallback.is_none())
        vecWarnings.push_back("its script registered no evaluation callback");
    for (const std::string& strInPort : GetInPortNames())
        if (GetInPort(strInPort) == nullptr)
            vecWarnings.push_back("no edge feeds its in-port " +
                                  VistaDiagnostic::Quoted(strInPort));
    return vecWarnings;
}

void PyDfnNode::ExitFatal(const std::string& strMessage, const Context& rContext,
                          const std::string& strScript) {
    if (strMessage.empty()) {
        // An interruption by a signal or a SystemExit ends the run its own way.
        PyInterpreter::EndRunIfRequested();
        // The traceback reads its source lines by the scripts' names, which are meant from
        // where the run started; a script may have changed the current folder since. The
        // process ends after this, so the folder need not be restored.
        std::error_code oError;
        if (!VistaStartFolder::GetPath().empty())
            std::filesystem::current_path(VistaStartFolder::GetPath(), oError);
        PyErr_Print();
    } else {
        std::cerr << strMessage << '\n';
    }
    PrintContextLine(rContext, strScript);
    std::exit(-1);
}

void PyDfnNode::PrintContextLine(const Context& rContext, const std::string& strScript) {
    // One line, as the graph's own messages name the node, whatever the graph file named it.
    const std::string strType = VistaDiagnostic::Printable(rContext.strType);
    std::cerr << "  in ";
    if (rContext.strName.empty())
        std::cerr << "an unnamed node (" << strType << ")";
    else
        std::cerr << "node " << VistaDiagnostic::Quoted(rContext.strName) << " (" << strType << ")";
    if (!rContext.strGraphFile.empty())
        std::cerr << " at " << rContext.strGraphFile << ":" << rContext.nLine;
    if (!strScript.empty())
        std::cerr << ", script " << VistaDiagnostic::Printable(strScript);
    std::cerr << std::endl;
}

void PyDfnNode::ExitFatal(const std::string& strMessage) const {
    ExitFatal(strMessage, m_oContext, m_strPath);
}

void PyDfnNode::stop() {
    m_bStopped = true;
    NoteStopped();
}

void PyDfnNode::reportStopped() {
    stop();
    // Where the error just printed happened, as the fatal line says it without --watch.
    PrintContextLine(m_oContext, m_strPath);
    std::cerr << "PyDfnNode: node " << VistaDiagnostic::Quoted(GetNameForNameable())
              << " stopped; saving its script makes it anew" << std::endl;
}

void PyDfnNode::pyRegisterEvalCallback(boost::python::object oCallback) {
    m_oEvalCallback = oCallback;
}

void PyDfnNode::pyRegisterOutPortFloat(const std::string& strName) {
    auto pPort = std::make_unique<TVdfnPort<float>>(0.0f);
    TVdfnPort<float>* pFloatPort = pPort.get();
    // The first port under a name stays; the base frees a second one of the same name.
    const bool bFirst = m_mapOutPorts.try_emplace(strName, pFloatPort).second;
    RegisterOutPort(strName, pPort.release());
    if (bFirst) {
        OutPortKey oKey;
        oKey.oName = InternedName(strName);
        oKey.strName = strName;
        oKey.pFloatPort = pFloatPort;
        m_oOutPortKeys.Add(std::move(oKey));
    }
}

void PyDfnNode::pySetOutPortValue(const std::string& strName, boost::python::object oValue) {
    const auto itPort = m_mapOutPorts.find(strName);
    if (itPort == m_mapOutPorts.end()) {
        fail("PyDfnNode::pySetOutPortValue(): Port name \"" + strName + "\" not registered!");
    }
    boost::python::extract<float> oFloat(oValue);
    if (!oFloat.check()) {
        fail("PyDfnNode::pySetOutPortValue(): Unsupported python value type for port " + strName);
    }
    auto* pPort = dynamic_cast<TVdfnPort<float>*>(itPort->second);
    if (pPort == nullptr) {
        fail("PyDfnNode::pySetOutPortValue(): Type mismatch in setting value for port " + strName);
    }
    const double dTimeStamp = GetUpdateTimeStamp();
    pPort->SetValue(oFloat(), dTimeStamp);
}

void PyDfnNode::pyRegisterInPortFloat(const std::string& strName) {
    registerInPort(strName, new TVdfnPortTypeCompare<TVdfnPort<float>>);
}

void PyDfnNode::pyRegisterInPortInt(const std::string& strName) {
    registerInPort(strName, new TVdfnPortTypeCompare<TVdfnPort<int>>);
}

boost::python::object PyDfnNode::pyGetInPortValue(const std::string& strName) {
    if (m_mapInPortPrototypes.find(strName) == m_mapInPortPrototypes.end()) {
        fail("PyDfnNode::pyGetInPortValue(): Port name \"" + strName + "\" not registered!");
    }
    IVdfnPort* pPort = GetInPort(strName);
    if (pPort == nullptr) {
        fail("PyDfnNode::pyGetInPortValue(): Port " + strName + " not found!");
    }
    // The port that is set decides the type of the answer, not the prototype.
    if (const auto* pFloat = dynamic_cast<const TVdfnPort<float>*>(pPort))
        return boost::python::object(
            boost::python::handle<>(PyFloat_FromDouble(pFloat->GetValue())));
    if (const auto* pInt = dynamic_cast<const TVdfnPort<int>*>(pPort))
        return boost::python::object(boost::python::handle<>(PyLong_FromLong(pInt->GetValue())));
    fail("PyDfnNode::pyGetInPortValue(): Unsupported port type for port " + strName);
}

boost::python::object PyDfnNode::makeNamespace() {
    PyObject* pMain = PyImport_AddModule("__main__");
    if (pMain == nullptr)
        boost::python::throw_error_already_set();
    const boost::python::object oMain(boost::python::handle<>(boost::python::borrowed(pMain)));
    boost::python::object oNamespace = boost::python::getattr(oMain, "__dict__");
    injectClassDefinitionAndInstance(oNamespace);
    return oNamespace;
}

void PyDfnNode::injectClassDefinitionAndInstance(boost::python::object oNamespace) {
    try {
        // Defined anew for every node, except in a run that reloads graphs, which defines it once:
        // every definition registers converters with the binding that are never freed. Never
        // freed either, as the interpreter is never finalised. The instance is built here rather
        // than through a registered to-Python converter for its holder, which the binding would
        // complain about registering again with every definition.
        static boost::python::object* SpKeptClass = nullptr;
        if (SpKeptClass != nullptr && SbReloading) {
            oNamespace["DfnNode"] = *SpKeptClass;
        } else {
            const boost::python::object oClass =
                boost::python::class_<PyDfnNode, boost::noncopyable>("DfnNode",
                                                                     boost::python::no_init)
                    .def("registerEvalCallback", &PyDfnNode::pyRegisterEvalCallback)
                    .def("registerOutPortFloat", &PyDfnNode::pyRegisterOutPortFloat)
                    .def("setOutPortValue", &PyDfnNode::pySetOutPortValue)
                    .def("registerInPortFloat", &PyDfnNode::pyRegisterInPortFloat)
                    .def("registerInPortInt", &PyDfnNode::pyRegisterInPortInt)
                    .def("getInPortValue", &PyDfnNode::pyGetInPortValue);
            bindFastMethods(oClass);
            if (SbReloading)
                SpKeptClass = new boost::python::object(oClass);
            oNamespace["DfnNode"] = oClass;
        }
        ScriptHandle oHandle{this};
        using MakeInstance = boost::python::objects::make_ptr_instance<PyDfnNode, ScriptHolder>;
        m_oScriptInstance =
            boost::python::object(boost::python::handle<>(MakeInstance::execute(oHandle)));
        // The interpreter specialises a method look-up on an instance with a dict slot (skipping
        // the class's attribute search in later calls) only once the dict exists.
        boost::python::getattr(m_oScriptInstance, "__dict__");
        oNamespace["dfnNode"] = m_oScriptInstance;
    } catch (const boost::python::error_already_set&) {
        ExitFatal("");
    }
}

void PyDfnNode::registerInPort(const std::string& strName, IVdfnPortTypeCompare* pPrototype) {
    // The base keeps the first prototype under a name and frees a later one; the map keeps its
    // first entry too. Its pointers are never followed: it only answers which names are in-ports.
    RegisterInPortPrototype(strName, pPrototype);
    if (m_mapInPortPrototypes.try_emplace(strName, pPrototype).second) {
        InPortKey oKey;
        oKey.oName = InternedName(strName);
        oKey.strName = strName;
        m_oInPortKeys.Add(std::move(oKey));
    }
}

void* PyDfnNode::ScriptHolder::holds(boost::python::type_info oType, bool) {
    return oType == boost::python::type_id<PyDfnNode>() ? m_oHandle.m_pNode : nullptr;
}

void* PyDfnNode::nodeOfInstance(PyObject* pInstance) {
    // Only the node's own code makes exact instances of a DfnNode class, each with a ScriptHolder.
    const boost::python::instance_holder* pHolder =
        reinterpret_cast<boost::python::objects::instance<>*>(pInstance)->objects;
    return pHolder == nullptr ? nullptr
                              : static_cast<const ScriptHolder*>(pHolder)->m_oHandle.m_pNode;
}

PyObject* PyDfnNode::fastGetInPortValue(void* pNode, PyObject* const* ppArgs) {
    PyDfnNode* pThis = static_cast<PyDfnNode*>(pNode);
    const PyFastMethod::Cache::Entry* pEntry = pThis->m_oInPortCache.Find(ppArgs[0]);
    if (pEntry != nullptr && pEntry->pValue != nullptr) {
        if (pEntry->nKind == PORT_FLOAT)
            return PyFloat_FromDouble(
                static_cast<const TVdfnPort<float>*>(pEntry->pValue)->GetValue());
        return PyLong_FromLong(static_cast<const TVdfnPort<int>*>(pEntry->pValue)->GetValue());
    }
    return pThis->getInPortValueByKey(ppArgs[0]);
}

PyObject* PyDfnNode::fastSetOutPortValue(void* pNode, PyObject* const* ppArgs) {
    PyDfnNode* pThis = static_cast<PyDfnNode*>(pNode);
    const PyFastMethod::Cache::Entry* pEntry = pThis->m_oOutPortCache.Find(ppArgs[0]);
    if (pEntry != nullptr && IsPlainNumber(ppArgs[1])) {
        if (!WritePlainNumber(static_cast<TVdfnPort<float>*>(pEntry->pValue), ppArgs[1],
                              pThis->GetUpdateTimeStamp()))
            return nullptr;
        Py_RETURN_NONE;
    }
    return pThis->setOutPortValueByKey(ppArgs[0], ppArgs[1]);
}

PyObject* PyDfnNode::getInPortValueByKey(PyObject* pName) {
    if (InPortKey* pKey = m_oInPortKeys.Find(pName)) {
        // The bound port is asked for by name only after the bindings changed.
        const unsigned int nRevision = GetInPortBindingRevision();
        if (!pKey->bBindingKnown || pKey->nBindingRevision != nRevision) {
            const IVdfnPort* pPort = GetInPort(pKey->strName);
            pKey->pFloatPort = dynamic_cast<const TVdfnPort<float>*>(pPort);
            pKey->pIntPort = dynamic_cast<const TVdfnPort<int>*>(pPort);
            pKey->nBindingRevision = nRevision;
            pKey->bBindingKnown = true;
        }
        if (pKey->pFloatPort != nullptr) {
            PyFastMethod::Cache::Entry& rEntry = m_oInPortCache.Add(pName);
            rEntry = {rEntry.pName, const_cast<TVdfnPort<float>*>(pKey->pFloatPort), PORT_FLOAT};
            return PyFloat_FromDouble(pKey->pFloatPort->GetValue());
        }
        if (pKey->pIntPort != nullptr) {
            PyFastMethod::Cache::Entry& rEntry = m_oInPortCache.Add(pName);
            rEntry = {rEntry.pName, const_cast<TVdfnPort<int>*>(pKey->pIntPort), PORT_INT};
            return PyLong_FromLong(pKey->pIntPort->GetValue());
        }
    }
    // Not registered, not bound, or of another type: the full checks, with their messages.
    return boost::python::incref(pyGetInPortValue(std::string(NameText(pName))).ptr());
}

PyObject* PyDfnNode::setOutPortValueByKey(PyObject* pName, PyObject* pValue) {
    OutPortKey* pKey = m_oOutPortKeys.Find(pName);
    if (pKey != nullptr && pKey->pFloatPort != nullptr) {
        m_oOutPortCache.Add(pName).pValue = pKey->pFloatPort;
        if (IsPlainNumber(pValue)) {
            if (!WritePlainNumber(pKey->pFloatPort, pValue, GetUpdateTimeStamp()))
                return nullptr;
            Py_RETURN_NONE;
        }
    }
    // Not registered, of another type, or a value of another type: the full checks.
    pySetOutPortValue(std::string(NameText(pName)), boost::python::object(boost::python::handle<>(
                                                        boost::python::borrowed(pValue))));
    Py_RETURN_NONE;
}

void PyDfnNode::bindFastMethods(const boost::python::object& oClass) {
    PyFastMethod::Bind<&PyDfnNode::nodeOfInstance, &PyDfnNode::fastGetInPortValue, 1>(
        oClass, "getInPortValue");
    PyFastMethod::Bind<&PyDfnNode::nodeOfInstance, &PyDfnNode::fastSetOutPortValue, 2>(
        oClass, "setOutPortValue");
}
