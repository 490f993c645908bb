#pragma once

// Boost.Python pulls in Python.h, which has to come before the standard headers.
#include <boost/python/object.hpp>

#include "PyFastMethod.h"

#include <VistaDataFlowNet/VdfnNode.h>

#include <map>
#include <string>
#include <vector>

class IVdfnPort;
class IVdfnPortTypeCompare;
template <class T> class TVdfnPort;

// The data-flow node "Python": its ports and its evaluation are written as a Python script.
// The constructor runs the script once in the interpreter's shared __main__ namespace, where it
// finds the class DfnNode and the instance dfnNode standing for this node; through them it
// registers float and int in-ports, float out-ports and an evaluation callback. Every evaluation
// calls that callback under the interpreter's lock. Script failures and misuse end the process.
//
// The node hands its ports and prototypes to the base, which owns them; its maps only look them
// up. The interpreter must run on the calling thread, and is never finalised.
//
// getInPortValue and setOutPortValue, which callbacks call in every evaluation, bypass
// Boost.Python's dispatch (see PyFastMethod) and find their port by the name's str object: first
// among the last few names each method saw, then among the registered names, which the node keeps
// interned, as a script's string literal is; other names are compared as text. Calls of any other
// shape take the Boost.Python path, with the same checks and texts.
class PyDfnNode : public IVdfnNode {
public:
    explicit PyDfnNode(const std::string& strPath);
    ~PyDfnNode() override;

    bool PrepareEvaluationRun() override;
    bool GetIsMasterSim() const override;
    bool DoEvalNode() override;
    // As the base's; they also tell the fast getInPortValue that bindings changed.
    bool SetInPort(const std::string& strName, IVdfnPort* pPort) override;
    bool RemInPort(const std::string& strName) override;

    // What scripts call, as DfnNode methods without the "py" and starting lower case.
    void pyRegisterEvalCallback(boost::python::object oCallback);
    void pyRegisterOutPortFloat(const std::string& strName);
    void pySetOutPortValue(const std::string& strName, boost::python::object oValue);
    void pyRegisterInPortFloat(const std::string& strName);
    void pyRegisterInPortInt(const std::string& strName);
    boost::python::object pyGetInPortValue(const std::string& strName);

private:
    // What a DfnNode instance holds: a pointer to its node, which the node clears when it is
    // destroyed. A call through an instance that outlived its node then fails the binding's
    // argument conversion (a Python exception) instead of touching freed memory.
    struct ScriptHandle {
        PyDfnNode* m_pNode;
        friend PyDfnNode* get_pointer(const ScriptHandle& rHandle) { return rHandle.m_pNode; }
    };

    // A registered port name, for the fast methods: the interned str and the last other str of
    // the same text that a script passed, both compared by identity before the text is.
    struct PortKey {
        boost::python::object oName;
        boost::python::object oAlias;
        std::string strName;
    };
    struct InPortKey : PortKey {
        // The port bound when the node's binding revision was nBindingRevision, by its type.
        bool bBindingKnown = false;
        unsigned int nBindingRevision = 0;
        const TVdfnPort<float>* pFloatPort = nullptr;
        const TVdfnPort<int>* pIntPort = nullptr;
    };
    struct OutPortKey : PortKey {
        // Null when the port is no float port.
        TVdfnPort<float>* pFloatPort = nullptr;
    };

    static PyObject* fastGetInPortValue(void* pNode, PyFastMethod::Cache& rCache,
                                        PyObject* const* ppArgs);
    static PyObject* fastSetOutPortValue(void* pNode, PyFastMethod::Cache& rCache,
                                         PyObject* const* ppArgs);
    PyObject* getInPortValueByKey(PyObject* pName, PyFastMethod::Cache& rCache);
    PyObject* setOutPortValueByKey(PyObject* pName, PyObject* pValue, PyFastMethod::Cache& rCache);
    void bindFastMethods(const boost::python::object& oClass);

    void detachScriptInstance();
    boost::python::object makeNamespace();
    void injectClassDefinitionAndInstance(boost::python::object oNamespace);
    void registerInPort(const std::string& strName, IVdfnPortTypeCompare* pPrototype);

    boost::python::object m_oEvalCallback;
    std::map<std::string, IVdfnPort*> m_mapOutPorts;
    std::map<std::string, IVdfnPortTypeCompare*> m_mapInPortPrototypes;
    // The one DfnNode instance made for this node, held so that the destructor can clear it.
    boost::python::object m_oScriptInstance;
    std::vector<InPortKey> m_vecInPortKeys;
    std::vector<OutPortKey> m_vecOutPortKeys;
    PyFastMethod m_oFastGetInPortValue;
    PyFastMethod m_oFastSetOutPortValue;
};
