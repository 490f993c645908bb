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
#include <string_view>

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

// The key registered under the name, or null: by identity first, then by text. A str found by
// its text becomes the key's alias, so that a literal that the compiler did not intern is found
// by identity from its second use on.
template <class Key> Key* FindPortKey(std::vector<Key>& rvecKeys, PyObject* pName) {
    for (Key& rKey : rvecKeys)
        if (rKey.oName.ptr() == pName || rKey.oAlias.ptr() == pName)
            return &rKey;
    const std::string_view svName = NameText(pName);
    for (Key& rKey : rvecKeys)
        if (rKey.strName == svName) {
            rKey.oAlias =
                boost::python::object(boost::python::handle<>(boost::python::borrowed(pName)));
            return &rKey;
        }
    return nullptr;
}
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
    m_oFastGetInPortValue.Detach();
    m_oFastSetOutPortValue.Detach();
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

// The base binds; the fast read forgets the ports it remembered, so that it need not ask the
// base whether bindings changed in every call.
bool PyDfnNode::SetInPort(const std::string& strName, IVdfnPort* pPort) {
    m_oFastGetInPortValue.ForgetCachedValues();
    return IVdfnNode::SetInPort(strName, pPort);
}

bool PyDfnNode::RemInPort(const std::string& strName) {
    m_oFastGetInPortValue.ForgetCachedValues();
    return IVdfnNode::RemInPort(strName);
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
    TVdfnPort<float>* pFloatPort = pPort.get();
    // The first port under a name stays; the base frees a second one of the same name.
    const bool bFirst = m_mapOutPorts.try_emplace(strName, pFloatPort).second;
    RegisterOutPort(strName, pPort.release());
    if (bFirst) {
        OutPortKey oKey;
        oKey.oName = InternedName(strName);
        oKey.strName = strName;
        oKey.pFloatPort = pFloatPort;
        m_vecOutPortKeys.push_back(std::move(oKey));
    }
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
        const boost::python::object oClass =
            boost::python::class_<PyDfnNode, boost::noncopyable>("DfnNode", boost::python::no_init)
                .def("registerEvalCallback", &PyDfnNode::pyRegisterEvalCallback)
                .def("registerOutPortFloat", &PyDfnNode::pyRegisterOutPortFloat)
                .def("setOutPortValue", &PyDfnNode::pySetOutPortValue)
                .def("registerInPortFloat", &PyDfnNode::pyRegisterInPortFloat)
                .def("registerInPortInt", &PyDfnNode::pyRegisterInPortInt)
                .def("getInPortValue", &PyDfnNode::pyGetInPortValue);
        oNamespace["DfnNode"] = oClass;
        ScriptHandle oHandle{this};
        using MakeInstance = boost::python::objects::make_ptr_instance<
            PyDfnNode, boost::python::objects::pointer_holder<ScriptHandle, PyDfnNode>>;
        m_oScriptInstance =
            boost::python::object(boost::python::handle<>(MakeInstance::execute(oHandle)));
        bindFastMethods(oClass);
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
    if (m_mapInPortPrototypes.try_emplace(strName, pPrototype).second) {
        InPortKey oKey;
        oKey.oName = InternedName(strName);
        oKey.strName = strName;
        m_vecInPortKeys.push_back(std::move(oKey));
    }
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
} // namespace

PyObject* PyDfnNode::fastGetInPortValue(void* pNode, PyFastMethod::Cache& rCache,
                                        PyObject* const* ppArgs) {
    PyDfnNode* pThis = static_cast<PyDfnNode*>(pNode);
    const PyFastMethod::Cache::Entry* pEntry = rCache.Find(ppArgs[0]);
    if (pEntry != nullptr && pEntry->pValue != nullptr) {
        if (pEntry->nKind == PORT_FLOAT)
            return PyFloat_FromDouble(
                static_cast<const TVdfnPort<float>*>(pEntry->pValue)->GetValue());
        return PyLong_FromLong(static_cast<const TVdfnPort<int>*>(pEntry->pValue)->GetValue());
    }
    return pThis->getInPortValueByKey(ppArgs[0], rCache);
}

PyObject* PyDfnNode::fastSetOutPortValue(void* pNode, PyFastMethod::Cache& rCache,
                                         PyObject* const* ppArgs) {
    PyDfnNode* pThis = static_cast<PyDfnNode*>(pNode);
    const PyFastMethod::Cache::Entry* pEntry = rCache.Find(ppArgs[0]);
    if (pEntry != nullptr && IsPlainNumber(ppArgs[1])) {
        if (!WritePlainNumber(static_cast<TVdfnPort<float>*>(pEntry->pValue), ppArgs[1],
                              pThis->GetUpdateTimeStamp()))
            return nullptr;
        Py_RETURN_NONE;
    }
    return pThis->setOutPortValueByKey(ppArgs[0], ppArgs[1], rCache);
}

PyObject* PyDfnNode::getInPortValueByKey(PyObject* pName, PyFastMethod::Cache& rCache) {
    if (InPortKey* pKey = FindPortKey(m_vecInPortKeys, pName)) {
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
            PyFastMethod::Cache::Entry& rEntry = rCache.Add(pName);
            rEntry = {rEntry.pName, const_cast<TVdfnPort<float>*>(pKey->pFloatPort), PORT_FLOAT};
            return PyFloat_FromDouble(pKey->pFloatPort->GetValue());
        }
        if (pKey->pIntPort != nullptr) {
            PyFastMethod::Cache::Entry& rEntry = rCache.Add(pName);
            rEntry = {rEntry.pName, const_cast<TVdfnPort<int>*>(pKey->pIntPort), PORT_INT};
            return PyLong_FromLong(pKey->pIntPort->GetValue());
        }
    }
    // Not registered, not bound, or of another type: the full checks, with their messages.
    return boost::python::incref(pyGetInPortValue(std::string(NameText(pName))).ptr());
}

PyObject* PyDfnNode::setOutPortValueByKey(PyObject* pName, PyObject* pValue,
                                          PyFastMethod::Cache& rCache) {
    OutPortKey* pKey = FindPortKey(m_vecOutPortKeys, pName);
    if (pKey != nullptr && pKey->pFloatPort != nullptr) {
        rCache.Add(pName).pValue = pKey->pFloatPort;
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
    const boost::python::object oFunctions = oClass.attr("__dict__");
    m_oFastGetInPortValue = PyFastMethod(&PyDfnNode::fastGetInPortValue, this,
                                         m_oScriptInstance.ptr(), 2, oFunctions["getInPortValue"]);
    m_oFastSetOutPortValue =
        PyFastMethod(&PyDfnNode::fastSetOutPortValue, this, m_oScriptInstance.ptr(), 3,
                     oFunctions["setOutPortValue"]);
    boost::python::setattr(oClass, "getInPortValue", m_oFastGetInPortValue.GetObject());
    boost::python::setattr(oClass, "setOutPortValue", m_oFastSetOutPortValue.GetObject());
    // The interpreter specialises a method look-up on an instance with a dict slot (skipping
    // the class's attribute search in later calls) only once the dict exists.
    boost::python::getattr(m_oScriptInstance, "__dict__");
}
