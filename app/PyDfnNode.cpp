#include "PyDfnNode.h"

#include "PyInterpreter.h"

#include <boost/python/class.hpp>
#include <boost/python/errors.hpp>
#include <boost/python/extract.hpp>
#include <boost/python/handle.hpp>
#include <boost/python/object/make_ptr_instance.hpp>
#include <boost/python/object/pointer_holder.hpp>

#include <VistaBase/VistaFileReader.h>
#include <VistaDataFlowNet/VdfnPort.h>
#include <VistaDataFlowNet/VdfnPortTypeCompare.h>
#include <VistaDataFlowNet/VdfnWaitTime.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>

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
} // namespace

PyDfnNode::PyDfnNode(const std::string& strPath) : m_oEvalCallback() {
    // Neither a directory (it would run as an empty script) nor a FIFO (its open would wait for a
    // writer for ever) is a script.
    std::string strProblem;
    VistaFileReader::FilePtr pFile = VistaFileReader::Open(strPath, strProblem);
    if (pFile == nullptr) {
        std::cerr << "PyDfnNode::PyDfnNode(): Unable to open script file " << strPath << std::endl;
        std::exit(-1);
    }
    InstallStreamFlushAtExit();
    try {
        boost::python::object oNamespace = makeNamespace();
        // The interpreter closes the file (closeit 1), whatever the outcome of the run.
        PyObject* pResult = PyRun_FileExFlags(pFile.release(), strPath.c_str(), Py_file_input,
                                              oNamespace.ptr(), oNamespace.ptr(), 1, nullptr);
        if (pResult == nullptr)
            boost::python::throw_error_already_set();
        Py_DECREF(pResult);
    } catch (const boost::python::error_already_set&) {
        // The node is not made: its DfnNode instance must not reach it any more.
        detachScriptInstance();
        PyInterpreter::EndRunIfRequested();
        PyErr_Print();
        std::exit(-1);
    }
    SetEvaluationFlag(true);
}

PyDfnNode::~PyDfnNode() {
    // First, so that Python code run by releasing the callback cannot reach the node either.
    detachScriptInstance();
}

void PyDfnNode::detachScriptInstance() {
    // DfnNode instances that outlive the node fail from now on.
    if (m_oScriptInstance.is_none())
        return;
    ScriptHandle& rHandle = boost::python::extract<ScriptHandle&>(m_oScriptInstance);
    rHandle.m_pNode = nullptr;
}

bool PyDfnNode::PrepareEvaluationRun() {
    return true;
}

bool PyDfnNode::GetIsMasterSim() const {
    return false;
}

bool PyDfnNode::DoEvalNode() {
    const InterpreterLock oLock;
    try {
        if (m_oEvalCallback.is_none()) {
            std::cerr << "PyDfnNode::DoEvalNode(): Evaluation callback not registered!"
                      << std::endl;
            std::exit(-1);
        }
        PyObject* pResult = PyObject_CallNoArgs(m_oEvalCallback.ptr());
        if (pResult == nullptr)
            boost::python::throw_error_already_set();
        Py_DECREF(pResult);
        return true;
    } catch (const boost::python::error_already_set&) {
        PyInterpreter::EndRunIfRequested();
        PyErr_Print();
        std::exit(-1);
    }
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
        std::cerr << "PyDfnNode::pySetOutPortValue(): Port name \"" << strName
                  << "\" not registered!" << std::endl;
        std::exit(-1);
    }
    boost::python::extract<float> oFloat(oValue);
    if (!oFloat.check()) {
        std::cerr << "PyDfnNode::pySetOutPortValue(): Unsupported python value type for port "
                  << strName << std::endl;
        std::exit(-1);
    }
    auto* pPort = dynamic_cast<TVdfnPort<float>*>(itPort->second);
    if (pPort == nullptr) {
        std::cerr << "PyDfnNode::pySetOutPortValue(): Type mismatch in setting value for port "
                  << strName << std::endl;
        std::exit(-1);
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
        std::cerr << "PyDfnNode::pyGetInPortValue(): Port name \"" << strName
                  << "\" not registered!" << std::endl;
        std::exit(-1);
    }
    IVdfnPort* pPort = GetInPort(strName);
    if (pPort == nullptr) {
        std::cerr << "PyDfnNode::pyGetInPortValue(): Port " << strName << " not found!"
                  << std::endl;
        std::exit(-1);
    }
    // The port that is set decides the type of the answer, not the prototype.
    if (const auto* pFloat = dynamic_cast<const TVdfnPort<float>*>(pPort))
        return boost::python::object(
            boost::python::handle<>(PyFloat_FromDouble(pFloat->GetValue())));
    if (const auto* pInt = dynamic_cast<const TVdfnPort<int>*>(pPort))
        return boost::python::object(boost::python::handle<>(PyLong_FromLong(pInt->GetValue())));
    std::cerr << "PyDfnNode::pyGetInPortValue(): Unsupported port type for port " << strName
              << std::endl;
    std::exit(-1);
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
        // Defined anew for every node. The instance is built here rather than through a
        // registered to-Python converter for its holder, which the binding would complain
        // about registering again with every definition.
        oNamespace["DfnNode"] =
            boost::python::class_<PyDfnNode, boost::noncopyable>("DfnNode", boost::python::no_init)
                .def("registerEvalCallback", &PyDfnNode::pyRegisterEvalCallback)
                .def("registerOutPortFloat", &PyDfnNode::pyRegisterOutPortFloat)
                .def("setOutPortValue", &PyDfnNode::pySetOutPortValue)
                .def("registerInPortFloat", &PyDfnNode::pyRegisterInPortFloat)
                .def("registerInPortInt", &PyDfnNode::pyRegisterInPortInt)
                .def("getInPortValue", &PyDfnNode::pyGetInPortValue);
        ScriptHandle oHandle{this};
        using MakeInstance = boost::python::objects::make_ptr_instance<
            PyDfnNode, boost::python::objects::pointer_holder<ScriptHandle, PyDfnNode>>;
        m_oScriptInstance =
            boost::python::object(boost::python::handle<>(MakeInstance::execute(oHandle)));
        oNamespace["dfnNode"] = m_oScriptInstance;
    } catch (const boost::python::error_already_set&) {
        PyErr_Print();
        std::exit(-1);
    }
}

void PyDfnNode::registerInPort(const std::string& strName, IVdfnPortTypeCompare* pPrototype) {
    // The base keeps the first prototype under a name and frees a later one; the map keeps its
    // first entry too. Its pointers are never followed: it only answers which names are in-ports.
    RegisterInPortPrototype(strName, pPrototype);
    m_mapInPortPrototypes.try_emplace(strName, pPrototype);
}
