#pragma once

// Boost.Python pulls in Python.h, which has to come before the standard headers.
#include <boost/python/object.hpp>

#include <VistaDataFlowNet/VdfnNode.h>

#include <cstdio>
#include <map>
#include <string>

class IVdfnPort;
class IVdfnPortTypeCompare;

// The data-flow node "Python": its ports and its evaluation are written as a Python script.
// The constructor runs the script once in the interpreter's shared __main__ namespace, where it
// finds the class DfnNode and the instance dfnNode standing for this node; through them it
// registers float and int in-ports, float out-ports and an evaluation callback. Every evaluation
// calls that callback under the interpreter's lock. Script failures and misuse end the process,
// unless failures are set not to (SetFailuresEndProcess(), for a run that reloads graphs): then a
// failure while the script runs makes the constructor throw a VistaExceptionBase with the message
// that would have been printed, and a failure in the callback prints that message once and stops
// the node, whose out-ports keep their last values.
//
// The node hands its ports and prototypes to the base, which owns them; its maps only look them
// up. The interpreter must run on the calling thread, and is never finalised.
class PyDfnNode : public IVdfnNode {
public:
    explicit PyDfnNode(const std::string& strPath);
    ~PyDfnNode() override;

    // True by default; for every node made from then on.
    static void SetFailuresEndProcess(bool bEndProcess);
    static bool GetFailuresEndProcess();

    bool PrepareEvaluationRun() override;
    bool GetIsMasterSim() const override;
    bool DoEvalNode() override;
    // While the script on disk is still the one the node ran, and the node has not stopped.
    bool GetMayBeKept() const override;
    bool GetIsStopped() const { return m_bStopped; }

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

    // Ends the process with the message, or records it, stops the node and raises a Python
    // exception that unwinds the script or callback.
    [[noreturn]] void fail(const std::string& strMessage);
    void runScript(std::FILE* pFile);
    // Detaches the DfnNode instance, takes it out of the namespace and drops the callback.
    void detachScriptInstance();
    // Prints that the node stopped, once, and stops it.
    void reportStopped();

    boost::python::object makeNamespace();
    void injectClassDefinitionAndInstance(boost::python::object oNamespace);
    void registerInPort(const std::string& strName, IVdfnPortTypeCompare* pPrototype);

    boost::python::object m_oEvalCallback;
    std::map<std::string, IVdfnPort*> m_mapOutPorts;
    std::map<std::string, IVdfnPortTypeCompare*> m_mapInPortPrototypes;
    // The one DfnNode instance made for this node, held so that the destructor can clear it.
    boost::python::object m_oScriptInstance;
    std::string m_strPath;
    // The script as the node ran it.
    std::string m_strScript;
    // The failure that stopped the node while its script ran, for the constructor to throw.
    std::string m_strFailure;
    bool m_bRunningScript = false;
    bool m_bStopped = false;
};
