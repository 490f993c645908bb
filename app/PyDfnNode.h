#pragma once

// Boost.Python pulls in Python.h, which has to come before the standard headers.
#include <boost/python/object.hpp>

#include "PyFastMethod.h"

#include <VistaDataFlowNet/VdfnNode.h>

#include <boost/python/instance_holder.hpp>

#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>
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
// In a run that reloads graphs (SetReloading()) nodes are made and freed again and again, and
// failures must not end the run: a failure while the script runs makes the constructor throw a
// VistaExceptionBase with the message that would have been printed, and a failure in the callback
// prints that message once and stops the node, whose out-ports keep their last values. The class
// DfnNode is then defined once rather than for every node (each definition leaves registrations
// behind for good), and a node that goes takes dfnNode out of the namespace when it names it.
//
// The node hands its ports and prototypes to the base, which owns them; its maps only look them
// up. The interpreter must run on the calling thread, and is never finalised.
//
// A relative script path is looked up in the folder the process runs in and, when no file is
// there, in the folder of the node's graph file.
//
// getInPortValue and setOutPortValue, which callbacks call in every evaluation, bypass
// Boost.Python's dispatch (see PyFastMethod) and find their port by the name's str object: first
// among the last few names each saw on this node, then among the registered names, which the node
// keeps interned, as a script's string literal is; other names are compared as text. Calls of any
// other shape take the Boost.Python path, with the same checks and texts.
class PyDfnNode : public IVdfnNode {
public:
    // Where a node stands, named in the line that follows each of its fatal messages. A node
    // made outside a graph file has no graph file (and line 0).
    struct Context {
        std::string strName;
        std::string strType = "Python";
        std::string strGraphFile;
        int nLine = 0;
    };

    explicit PyDfnNode(const std::string& strPath);
    PyDfnNode(const std::string& strPath, const Context& rContext);
    ~PyDfnNode() override;

    // For a run that reloads graphs (--watch); false by default; for every node made from then
    // on.
    static void SetReloading(bool bReloading);
    static bool GetReloading();
    // For a --check; false by default. A script's sys.exit() there ends the check as a fatal
    // error of its node: a check it ended has not checked what came after, so its status must
    // not say success.
    static void SetChecking(bool bChecking);

    bool PrepareEvaluationRun() override;
    bool GetIsMasterSim() const override;
    bool DoEvalNode() override;
    void AppendEvaluationFootprint(std::vector<const void*>& rvecAddresses) const override;
    // As the base's; they also tell the fast getInPortValue that bindings changed.
    bool SetInPort(const std::string& strName, IVdfnPort* pPort) override;
    bool RemInPort(const std::string& strName) override;
    // While the script a start would run now is the file the node ran, reading as it ran, and
    // the node has not stopped.
    bool GetMayBeKept() const override;
    bool GetIsStopped() const override { return m_bStopped; }
    // No evaluation callback, and in-ports that no edge feeds.
    std::vector<std::string> GetCheckWarnings() const override;

    // Where a script path is looked for, in order: as given, then, for a relative path with a
    // graph file, in the graph file's folder.
    static std::vector<std::string> GetScriptCandidates(const std::string& strPath,
                                                        const std::string& strGraphFile);
    // The candidates a start looks at, in order: each one that has nothing to run (missing, a
    // folder) up to the one it runs, which ends the list, or all when none has a file.
    static std::vector<std::string> GetScriptCandidatesLookedAt(const std::string& strPath,
                                                                const std::string& strGraphFile);

    // Every fatal path ends here: strMessage (the interpreter's report of the pending error when
    // it is empty), then "  in node 'NAME' (TYPE) at FILE:LINE, script PATH", then exit status
    // 255. The parts of the context that are unknown are left out; a script path that is empty
    // too.
    [[noreturn]] static void ExitFatal(const std::string& strMessage, const Context& rContext,
                                       const std::string& strScript);
    // That context line alone, on standard error.
    static void PrintContextLine(const Context& rContext, const std::string& strScript);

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
    // Where a DfnNode instance keeps its handle: a holder of our own, so that the fast methods
    // reach the node from the instance directly.
    struct ScriptHolder : boost::python::instance_holder {
        explicit ScriptHolder(ScriptHandle oHandle) : m_oHandle(oHandle) {}
        void* holds(boost::python::type_info oType, bool bNullPointerOnly) override;
        ScriptHandle m_oHandle;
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
    // The keys of one direction. A few are looked through in turn; a node with many ports finds
    // a key by its str objects or its text in an index, made when first needed.
    template <class Key> class PortKeys {
    public:
        // The key registered under the name, or null: by identity first, then by text. A str
        // found by its text becomes the key's alias, so that a literal that the compiler did not
        // intern is found by identity from its second use on.
        Key* Find(PyObject* pName);
        void Add(Key oKey) { m_vecKeys.push_back(std::move(oKey)); }
        const std::vector<Key>& GetKeys() const { return m_vecKeys; }

    private:
        // Where the index begins to pay for itself.
        static constexpr std::size_t SnListedKeys = 8;
        // Indexes the keys added since the last look-up through the index.
        void UpdateIndex();
        void SetAlias(std::size_t nKey, PyObject* pName);

        std::vector<Key> m_vecKeys;
        std::unordered_map<PyObject*, std::size_t> m_mapByObject;
        std::unordered_map<std::string, std::size_t> m_mapByText;
    };

    // The node of a DfnNode instance, or null when it is gone.
    static void* nodeOfInstance(PyObject* pInstance);
    static PyObject* fastGetInPortValue(void* pNode, PyObject* const* ppArgs);
    static PyObject* fastSetOutPortValue(void* pNode, PyObject* const* ppArgs);
    PyObject* getInPortValueByKey(PyObject* pName);
    PyObject* setOutPortValueByKey(PyObject* pName, PyObject* pValue);
    // Replaces the two methods on a newly defined class.
    static void bindFastMethods(const boost::python::object& oClass);

    // Ends the process with the message, or records it, stops the node and raises a Python
    // exception that unwinds the script or callback.
    [[noreturn]] void fail(const std::string& strMessage);
    [[noreturn]] void ExitFatal(const std::string& strMessage) const;
    void runScript(std::FILE* pFile);
    // Detaches the DfnNode instance, takes it out of the namespace and drops the callback.
    void detachScriptInstance();
    // The node does nothing from now on, and its graph evaluates it no more.
    void stop();
    // Ends a check with a fatal error of this node when the Python error set is a SystemExit.
    void endCheckOnExit() const;
    // Prints that the node stopped, once, and stops it.
    void reportStopped();

    boost::python::object makeNamespace();
    void injectClassDefinitionAndInstance(boost::python::object oNamespace);
    void registerInPort(const std::string& strName, IVdfnPortTypeCompare* pPrototype);

    boost::python::object m_oEvalCallback;
    std::map<std::string, IVdfnPort*> m_mapOutPorts;
    std::map<std::string, IVdfnPortTypeCompare*> m_mapInPortPrototypes;
    // What an evaluation reads of the node, close to its start and to each other.
    bool m_bStopped = false;
    PyFastMethod::Cache m_oInPortCache{};
    PyFastMethod::Cache m_oOutPortCache{};
    // The one DfnNode instance made for this node, held so that the destructor can clear it.
    boost::python::object m_oScriptInstance;
    Context m_oContext;
    // The script's path as the graph file gives it.
    std::string m_strGivenPath;
    // The script's path as run: the one found, or as given while it is looked for.
    std::string m_strPath;
    // The script as the node ran it.
    std::string m_strScript;
    // The failure that stopped the node while its script ran, for the constructor to throw.
    std::string m_strFailure;
    bool m_bRunningScript = false;
    PortKeys<InPortKey> m_oInPortKeys;
    PortKeys<OutPortKey> m_oOutPortKeys;
};
