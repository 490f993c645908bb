#pragma once

// Boost.Python pulls in Python.h, which has to come before the standard headers.
#include <boost/python/object.hpp>

#include <VistaDataFlowNet/VdfnNode.h>

#include <map>
#include <string>

class IVdfnPort;
class IVdfnPortTypeCompare;

// The data-flow node "Python": its ports and its evaluation are written as a Python script.
// The constructor runs the script once in the interpreter's shared __main__ namespace, where it
// finds the class DfnNode and the instance dfnNode standing for this node; through them it
// registers float and int in-ports, float out-ports and an evaluation callback. Every evaluation
// calls that callback under the interpreter's lock. Script failures and misuse end the process.
//
// The node hands its ports and prototypes to the base, which owns them; its maps only look them
// up. The interpreter must run on the calling thread, and is never finalised.
class PyDfnNode : public IVdfnNode {
public:
    explicit PyDfnNode(const std::string& strPath);
    ~PyDfnNode() override;

    bool PrepareEvaluationRun() override;
    bool GetIsMasterSim() const override;
    bool DoEvalNode() override;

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

    void detachScriptInstance();
    boost::python::object makeNamespace();
    void injectClassDefinitionAndInstance(boost::python::object oNamespace);
    void registerInPort(const std::string& strName, IVdfnPortTypeCompare* pPrototype);

    boost::python::object m_oEvalCallback;
    std::map<std::string, IVdfnPort*> m_mapOutPorts;
    std::map<std::string, IVdfnPortTypeCompare*> m_mapInPortPrototypes;
    // The one DfnNode instance made for this node, held so that the destructor can clear it.
    boost::python::object m_oScriptInstance;
};
