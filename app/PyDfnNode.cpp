#include "PyDfnNode.h"

#include "PyInterpreter.h"

#include <boost/python/class.hpp>
#include <boost/python/errors.hpp>
#include <boost/python/extract.hpp>
#include <boost/python/handle.hpp>
#include <boost/python/import.hpp>
#include <boost/python/object/make_ptr_instance.hpp>
#include <boost/python/object/pointer_holder.hpp>

#include <VistaBase/VistaExceptionBase.h>
#include <VistaBase/VistaFileReader.h>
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

// Holds the interpreter's lock for a scope; a VistaRunEnd thrown from inside releases it.
class InterpreterLock {
public:
    InterpreterLock() : m_eState(Acquire()) {}
    InterpreterLock(const InterpreterLock&) = delete;
    InterpreterLock& operator=(const InterpreterLock&) = delete;
    ~InterpreterLock() { PyGILState_Release(m_eState); }

private:
    // Only timed runs (statistics, the inspector) measure the wait for the lock.
    static PyGILState_STATE Acquire() {
        const std::uint64_t nWaitStart = VdfnWaitTime::IsMeasuring() ? VdfnWaitTime::Now() : 0;
        const PyGILState_STATE eState = PyGILState_Ensure();
        if (nWaitStart != 0)
            VdfnWaitTime::Add(VdfnWaitTime::Now() - nWaitStart);
        return eState;
    }

    PyGILState_STATE m_eState;
};
// Set for a run that reloads graphs.
bool SbReloading = false;

// The whole file, or nothing when it cannot be read.
std::optional<std::string> ReadScript(std::FILE* pFile) {
    std::string strText;
    char acBuffer[4096];
    std::size_t nRead;
    while ((nRead = std::fread(acBuffer, 1, sizeof(acBuffer), pFile)) > 0)
        strText.append(acBuffer, nRead);
    if (std::ferror(pFile))
        return std::nullopt;
    return strText;
}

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
    std::error_code oError;
    vecCandidates.push_back({vecPaths[0], std::filesystem::current_path(oError).string() +
                                              " (the folder dfnsphere runs in)"});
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
        if (strProblem != std::strerror(ENOENT) && strProblem != std::strerror(ENOTDIR) &&
            strProblem != std::strerror(EISDIR))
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

PyDfnNode::PyDfnNode(const std::string& strPath) : PyDfnNode(strPath, Context()) {}

PyDfnNode::PyDfnNode(const std::string& strPath, const Context& rContext)
    : m_oEvalCallback(), m_oContext(rContext), m_strPath(strPath) {
    std::string strFound;
    std::string strTried;
    VistaFileReader::FilePtr pFile =
        FindScript(strPath, m_oContext.strGraphFile, strFound, strTried);
    if (pFile == nullptr) {
        const std::string strMessage =
            "PyDfnNode::PyDfnNode(): Unable to open script file " + strPath;
        // A reload reports one line per problem; the folders tried come with the fatal line.
        if (!SbReloading)
            ExitFatal(strMessage + strTried);
        VISTA_THROW(strMessage);
    }
    m_strPath = strFound;
    InstallStreamFlushAtExit();
    runScript(pFile.get());
    SetEvaluationFlag(true);
}

void PyDfnNode::runScript(std::FILE* pFile) {
    const std::optional<std::string> oScript = ReadScript(pFile);
    if (!oScript) {
        const std::string strMessage =
            "PyDfnNode::PyDfnNode(): Unable to read script file " + m_strPath;
        if (!SbReloading)
            ExitFatal(strMessage);
        VISTA_THROW(strMessage);
    }
    m_strScript = *oScript;
    m_bRunningScript = true;
    try {
        boost::python::object oNamespace = makeNamespace();
        const boost::python::object oCode(boost::python::handle<>(
            Py_CompileString(m_strScript.c_str(), m_strPath.c_str(), Py_file_input)));
        const boost::python::object oResult(boost::python::handle<>(
            PyEval_EvalCode(oCode.ptr(), oNamespace.ptr(), oNamespace.ptr())));
    } catch (const boost::python::error_already_set&) {
        // The node is not made: its DfnNode instance must not reach it any more.
        detachScriptInstance();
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
    ScriptHandle& rHandle = boost::python::extract<ScriptHandle&>(m_oScriptInstance);
    rHandle.m_pNode = nullptr;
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
    m_bStopped = true;
    PyErr_SetString(PyExc_RuntimeError, strMessage.c_str());
    throw boost::python::error_already_set();
}

bool PyDfnNode::GetMayBeKept() const {
    if (m_bStopped)
        return false;
    std::string strProblem;
    VistaFileReader::FilePtr pFile = VistaFileReader::Open(m_strPath, strProblem);
    if (pFile == nullptr)
        return false;
    const std::optional<std::string> oScript = ReadScript(pFile.get());
    return oScript && *oScript == m_strScript;
}

bool PyDfnNode::PrepareEvaluationRun() {
    return true;
}

bool PyDfnNode::GetIsMasterSim() const {
    return false;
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
        PyInterpreter::EndRunIfRequested();
        if (!SbReloading)
            ExitFatal("");
        // A failure of the node's own calls was printed when it happened.
        if (m_strFailure.empty())
            PyErr_Print();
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

std::vector<std::string> PyDfnNode::GetCheckWarnings() const {
    std::vector<std::string> vecWarnings;
    if (m_oEvalCallback.is_none())
        vecWarnings.push_back("its script registered no evaluation callback");
    for (const std::string& strInPort : GetInPortNames())
        if (GetInPort(strInPort) == nullptr)
            vecWarnings.push_back("no edge feeds its in-port '" + strInPort + "'");
    return vecWarnings;
}

void PyDfnNode::ExitFatal(const std::string& strMessage, const Context& rContext,
                          const std::string& strScript) {
    if (strMessage.empty()) {
        // An interruption by a signal or a SystemExit ends the run its own way.
        PyInterpreter::EndRunIfRequested();
        PyErr_Print();
    } else {
        std::cerr << strMessage << '\n';
    }
    std::cerr << "  in ";
    if (rContext.strName.empty())
        std::cerr << "an unnamed node (" << rContext.strType << ")";
    else
        std::cerr << "node '" << rContext.strName << "' (" << rContext.strType << ")";
    if (!rContext.strGraphFile.empty())
        std::cerr << " at " << rContext.strGraphFile << ":" << rContext.nLine;
    if (!strScript.empty())
        std::cerr << ", script " << strScript;
    std::cerr << std::endl;
    std::exit(-1);
}

void PyDfnNode::ExitFatal(const std::string& strMessage) const {
    ExitFatal(strMessage, m_oContext, m_strPath);
}

void PyDfnNode::reportStopped() {
    m_bStopped = true;
    std::cerr << "PyDfnNode: node '" << GetNameForNameable()
              << "' stopped; saving its script makes it anew" << std::endl;
}

void PyDfnNode::pyRegisterEvalCallback(boost::python::object oCallback) {
    m_oEvalCallback = oCallback;
}

void PyDfnNode::pyRegisterOutPortFloat(const std::string& strName) {
    auto pPort = std::make_unique<TVdfnPort<float>>(0.0f);
    // The first port under a name stays; the base frees a second one of the same name.
    m_mapOutPorts.try_emplace(strName, pPort.get());
    RegisterOutPort(strName, pPort.release());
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
            if (SbReloading)
                SpKeptClass = new boost::python::object(oClass);
            oNamespace["DfnNode"] = oClass;
        }
        ScriptHandle oHandle{this};
        using MakeInstance = boost::python::objects::make_ptr_instance<
            PyDfnNode, boost::python::objects::pointer_holder<ScriptHandle, PyDfnNode>>;
        m_oScriptInstance =
            boost::python::object(boost::python::handle<>(MakeInstance::execute(oHandle)));
        oNamespace["dfnNode"] = m_oScriptInstance;
    } catch (const boost::python::error_already_set&) {
        ExitFatal("");
    }
}

void PyDfnNode::registerInPort(const std::string& strName, IVdfnPortTypeCompare* pPrototype) {
    // The base keeps the first prototype under a name and frees a later one; the map keeps its
    // first entry too. Its pointers are never followed: it only answers which names are in-ports.
    RegisterInPortPrototype(strName, pPrototype);
    m_mapInPortPrototypes.try_emplace(strName, pPrototype);
}
