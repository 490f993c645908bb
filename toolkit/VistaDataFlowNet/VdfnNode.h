#pragma once

#include <VistaAspects/VistaNameable.h>

#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <vector>

class IVdfnPort;
class IVdfnPortTypeCompare;
class VdfnGraph;

// The base of every data-flow node. A node owns its out-ports and in-port prototypes and frees
// them; in-ports are bound to out-ports of other nodes, which the node does not own.
//
// The graph drives a node like this: PrepareEvaluationRun() once before the first run and again
// after its in-port bindings changed (its result is the node's validity); then in each run the
// run time as update time stamp and, when the node needs it, EvalNode(), which calls
// DoEvalNode().
class IVdfnNode : public IVistaNameable {
public:
    IVdfnNode();
    IVdfnNode(const IVdfnNode&) = delete;
    IVdfnNode& operator=(const IVdfnNode&) = delete;
    ~IVdfnNode() override;

    // Nodes are made in the node pool (see VdfnBlockPool), so that the nodes of a graph lie side by
    // side in memory. Types aligned beyond operator new's alignment come from the general heap.
    static void* operator new(std::size_t nBytes);
    static void operator delete(void* pNode, std::size_t nBytes);
    static void* operator new(std::size_t nBytes, std::align_val_t eAlignment);
    static void operator delete(void* pNode, std::size_t nBytes, std::align_val_t eAlignment);

    std::string GetNameForNameable() const override;
    void SetNameForNameable(const std::string& strName) override;

    // The toolkit's entry to an evaluation: calls DoEvalNode() and returns its result.
    virtual bool EvalNode();
    // Called by the graph when it starts and stops evaluating this node; do nothing by default.
    virtual void OnActivation(double dTimeStamp);
    virtual void OnDeactivation(double dTimeStamp);
    // True by default.
    virtual bool GetIsValid() const;
    // Returns GetIsValid() by default; nodes cache their bound in-ports here.
    virtual bool PrepareEvaluationRun();
    // Whether the node is not valid while no edge feeds the in-port; true by default. The report
    // of a node that is not valid names only the unfed in-ports it needs, so a node with optional
    // in-ports answers false for them.
    virtual bool GetIsInPortRequired(const std::string& strName) const;
    // Lets a node add out-ports that depend on its in-ports; true by default.
    virtual bool PreparePorts();
    // Binds a port to the in-port of that name: false when there is no such in-port or its
    // prototype refuses the port's type.
    virtual bool SetInPort(const std::string& strName, IVdfnPort* pPort);
    virtual bool RemInPort(const std::string& strName);
    // Whether the node must run only on the cluster master; false by default.
    virtual bool GetIsMasterSim() const;
    // Whether rebuilding the graph from an unchanged description of this node may keep this node
    // object, with its state, instead of making a new one; true by default. A node made from more
    // than its parameters (a script) answers false once that changed on disk.
    virtual bool GetMayBeKept() const;
    virtual bool DoEvalNode() = 0;
    // Changes whenever the update counter of a bound in-port changes (the sum of the counters).
    // A graph evaluates a node whose score changed since its last evaluation. For speed the graph
    // sums the counters itself and does not call this, unless the node declares a score of its
    // own: a node that overrides this must also override GetHasOwnUpdateNeededScore() to return
    // true, and the graph then asks it in every run.
    virtual unsigned int CalcUpdateNeededScore() const;
    // False by default; see CalcUpdateNeededScore(). Asked whenever the node is prepared.
    virtual bool GetHasOwnUpdateNeededScore() const;
    // Adds the addresses an evaluation of this node reads beyond the node's first bytes (objects
    // of an interpreter, ports), so that a graph run can have the processor load them while it
    // evaluates the nodes before this one. Only a hint: an address that is stale by the time it is
    // used costs a wasted load, nothing else. Adds nothing by default; asked whenever the node is
    // prepared.
    virtual void AppendEvaluationFootprint(std::vector<const void*>& rvecAddresses) const;
    // What a check of the graph should warn about although the node can run, one sentence per
    // problem, naming no node (the caller does); none by default.
    virtual std::vector<std::string> GetCheckWarnings() const;
    // Whether the node has stopped after a failure, as a script's node whose callback raised in a
    // run that reloads graphs: a graph evaluates it no more once the node told it so
    // (NoteStopped()). False by default.
    virtual bool GetIsStopped() const;

    // Registration hands the object over. A name registered already keeps its first object: the
    // call returns false and frees the object just handed over, so the port the node writes is
    // always the one the graph connects and nothing leaks. Handing over the very object registered
    // under the name returns false and frees nothing: the node keeps it.
    bool RegisterOutPort(const std::string& strName, IVdfnPort* pPort);
    bool RegisterInPortPrototype(const std::string& strName, IVdfnPortTypeCompare* pPrototype);

    // Null when there is no such port (or nothing is bound to the in-port).
    IVdfnPort* GetInPort(const std::string& strName) const;
    IVdfnPort* GetOutPort(const std::string& strName) const;
    IVdfnPortTypeCompare* GetInPortPrototype(const std::string& strName) const;
    // In registration order.
    std::vector<std::string> GetInPortNames() const;
    std::vector<std::string> GetOutPortNames() const;

    // In a graph, the time of the graph's latest run, unless the stamp was set since that run
    // began; outside a graph, the time last set.
    double GetUpdateTimeStamp() const { return *m_pUpdateTimeStamp; }
    void SetUpdateTimeStamp(double dTimeStamp);

    // A node with its evaluation flag set is evaluated in every run, changed inputs or not.
    void SetEvaluationFlag(bool bEvaluateAlways);
    bool GetEvaluationFlag() const;

    // Raised by every SetInPort() and RemInPort() that changes a binding; the graph compares it
    // to decide when PrepareEvaluationRun() is due again.
    unsigned int GetInPortBindingRevision() const;

protected:
    // For a node whose GetIsStopped() turned true: its graph leaves it out from its next run on.
    void NoteStopped();

private:
    // The graph that takes the node over lends it the time of its runs as update time stamp and
    // learns of changes to the stamp, the evaluation flag and the in-port bindings through the
    // dirty flag the node sets (also for a node that stopped), so that a run need not touch nodes
    // whose inputs are unchanged.
    friend class VdfnGraph;
    void AttachToGraph(const double* pRunTime, unsigned char* pGraphDirtyFlag);
    // Leaves the graph whose run time is pRunTime, keeping the time of its last run; a node that
    // another graph took over since stays with that one.
    void DetachFromGraph(const double* pRunTime);
    // From now until the stamp is set again, the stamp is the graph's run time.
    void FollowRunTime();

    // Everything but the stamp lies apart from the node, so that the nodes a run evaluates one
    // after another lie close together in memory.
    struct Data;
    const double* m_pUpdateTimeStamp;
    std::unique_ptr<Data> m_pData;
};
