#pragma once

#include <VistaAspects/VistaNameable.h>

#include <memory>
#include <string>
#include <vector>

class IVdfnPort;
class IVdfnPortTypeCompare;

// The base of every data-flow node. A node owns its out-ports and in-port prototypes and frees
// them; in-ports are bound to out-ports of other nodes, which the node does not own.
//
// The graph drives a node like this: PrepareEvaluationRun() once before the first run and again
// after its in-port bindings changed (its result is the node's validity); then in each run
// SetUpdateTimeStamp(run time) and, when the node needs it, EvalNode(), which calls DoEvalNode().
class IVdfnNode : public IVistaNameable {
public:
    IVdfnNode();
    IVdfnNode(const IVdfnNode&) = delete;
    IVdfnNode& operator=(const IVdfnNode&) = delete;
    ~IVdfnNode() override;

    std::string GetNameForNameable() const override { return m_strName; }
    void SetNameForNameable(const std::string& strName) override { m_strName = strName; }

    // The toolkit's entry to an evaluation: calls DoEvalNode() and returns its result.
    virtual bool EvalNode();
    // Called by the graph when it starts and stops evaluating this node; do nothing by default.
    virtual void OnActivation(double dTimeStamp);
    virtual void OnDeactivation(double dTimeStamp);
    // True by default.
    virtual bool GetIsValid() const;
    // Returns GetIsValid() by default; nodes cache their bound in-ports here.
    virtual bool PrepareEvaluationRun();
    // Lets a node add out-ports that depend on its in-ports; true by default.
    virtual bool PreparePorts();
    // Binds a port to the in-port of that name: false when there is no such in-port or its
    // prototype refuses the port's type.
    virtual bool SetInPort(const std::string& strName, IVdfnPort* pPort);
    virtual bool RemInPort(const std::string& strName);
    // Whether the node must run only on the cluster master; false by default.
    virtual bool GetIsMasterSim() const;
    virtual bool DoEvalNode() = 0;
    // Changes whenever the update counter of a bound in-port changes (the sum of the counters).
    virtual unsigned int CalcUpdateNeededScore() const;

    // Registration hands the object over. A name registered already keeps its first object: the
    // call returns false and frees the object just handed over, so the port the node writes is
    // always the one the graph connects and nothing leaks.
    bool RegisterOutPort(const std::string& strName, IVdfnPort* pPort);
    bool RegisterInPortPrototype(const std::string& strName, IVdfnPortTypeCompare* pPrototype);

    // Null when there is no such port (or nothing is bound to the in-port).
    IVdfnPort* GetInPort(const std::string& strName) const;
    IVdfnPort* GetOutPort(const std::string& strName) const;
    IVdfnPortTypeCompare* GetInPortPrototype(const std::string& strName) const;
    // In registration order.
    std::vector<std::string> GetInPortNames() const;
    std::vector<std::string> GetOutPortNames() const;

    double GetUpdateTimeStamp() const { return m_dUpdateTimeStamp; }
    void SetUpdateTimeStamp(double dTimeStamp) { m_dUpdateTimeStamp = dTimeStamp; }

    // A node with its evaluation flag set is evaluated in every run, changed inputs or not.
    void SetEvaluationFlag(bool bEvaluateAlways) { m_bEvaluationFlag = bEvaluateAlways; }
    bool GetEvaluationFlag() const { return m_bEvaluationFlag; }

    // Raised by every SetInPort() and RemInPort() that changes a binding; the graph compares it
    // to decide when PrepareEvaluationRun() is due again.
    unsigned int GetInPortBindingRevision() const { return m_nBindingRevision; }

private:
    struct OutPort {
        std::string strName;
        std::unique_ptr<IVdfnPort> pPort;
    };
    struct InPort {
        std::string strName;
        std::unique_ptr<IVdfnPortTypeCompare> pPrototype;
        IVdfnPort* pBound = nullptr;
    };
    InPort* FindInPort(const std::string& strName);
    const InPort* FindInPort(const std::string& strName) const;

    // What a graph run touches of every node comes first, in the cache line of the vtable
    // pointer, so that a run over many idle nodes reads one line per node.
    double m_dUpdateTimeStamp = 0.0;
    unsigned int m_nBindingRevision = 0;
    bool m_bEvaluationFlag = false;
    std::string m_strName;
    std::vector<OutPort> m_vecOutPorts;
    std::vector<InPort> m_vecInPorts;
};
