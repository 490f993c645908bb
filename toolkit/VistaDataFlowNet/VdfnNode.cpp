#include <VistaDataFlowNet/VdfnNode.h>

#include <VistaDataFlowNet/VdfnBlockPool.h>
#include <VistaDataFlowNet/VdfnPort.h>
#include <VistaDataFlowNet/VdfnPortTypeCompare.h>

#include <algorithm>
#include <unordered_map>

namespace {
struct OutPort {
    std::string strName;
    std::unique_ptr<IVdfnPort> pPort;
};
// The prototype is owned and decides which ports fit. The bound port belongs to another node, so
// it is never freed here and must be unbound or replaced before it goes away.
struct InPort {
    std::string strName;
    std::unique_ptr<IVdfnPortTypeCompare> pPrototype;
    IVdfnPort* pBound = nullptr;
};

// Finds a port by name: a look along the few ports most nodes have, and through a hash index,
// made on first need, for nodes with many (a script may register thousands), so that making N
// ports and binding N edges stays linear in N.
template <class Port> class PortTable {
public:
    std::vector<Port> vecPorts;

    // Returns null for an unknown name. The pointer aims into vecPorts, so it holds only until the
    // next Add(), which may move the ports.
    Port* Find(const std::string& strName) {
        // With 15 ports the names are compared one by one; from the 16th on, the index answers.
        if (vecPorts.size() < SnIndexFrom) {
            auto it = std::find_if(vecPorts.begin(), vecPorts.end(),
                                   [&strName](const Port& o) { return o.strName == strName; });
            return it == vecPorts.end() ? nullptr : &*it;
        }
        if (m_pIndex == nullptr) {
            m_pIndex = std::make_unique<std::unordered_map<std::string, std::size_t>>();
            // Takes in the ports added before the index existed; from here on Add() keeps it
            // complete.
            for (std::size_t n = 0; n < vecPorts.size(); ++n)
                m_pIndex->emplace(vecPorts[n].strName, n);
        }
        const auto it = m_pIndex->find(strName);
        return it == m_pIndex->end() ? nullptr : &vecPorts[it->second];
    }

    // The caller made sure that no port has the name.
    void Add(Port oPort) {
        // The entry must be made before the push: the size is still the new port's position (16
        // when 16 ports exist), and the name has not been moved away yet.
        if (m_pIndex != nullptr)
            m_pIndex->emplace(oPort.strName, vecPorts.size());
        vecPorts.push_back(std::move(oPort));
    }

private:
    static constexpr std::size_t SnIndexFrom = 16;
    // Names to positions in vecPorts; ports are only ever added, so positions stay.
    std::unique_ptr<std::unordered_map<std::string, std::size_t>> m_pIndex;
};
} // namespace

struct IVdfnNode::Data {
    // The ports go back to their pool last first. A pool hands out what came back last first, so
    // the nodes of the next graph get their ports in address order again, which its runs read
    // fastest; graphs free their nodes last first for the same reason.
    ~Data() {
        // Popping from the back fixes the order; the vector's own destructor promises none.
        while (!oOutPorts.vecPorts.empty())
            oOutPorts.vecPorts.pop_back();
    }

    double dUpdateTimeStamp = 0.0;
    // Both pointers are borrowed from the graph and stay null until AttachToGraph().
    const double* pRunTime = nullptr;
    unsigned char* pGraphDirtyFlag = nullptr;
    // Only a difference between two readings means something, so wrapping around to 0 does no
    // harm.
    unsigned int nBindingRevision = 0;
    bool bEvaluationFlag = false;
    std::string strName;
    PortTable<OutPort> oOutPorts;
    PortTable<InPort> oInPorts;

    void MarkDirtyInGraph() {
        if (pGraphDirtyFlag != nullptr)
            *pGraphDirtyFlag = 1;
    }
    // The count tells that this node's bindings changed; the flag tells the graph that some node
    // needs a look.
    void RaiseBindingRevision() {
        ++nBindingRevision;
        MarkDirtyInGraph();
    }
    InPort* FindInPort(const std::string& strInPort) { return oInPorts.Find(strInPort); }
};

// The stamp pointer is declared before m_pData and so can only be set in the body, once Data
// exists. From then on it is never null, and GetUpdateTimeStamp() needs no check.
IVdfnNode::IVdfnNode() : m_pData(std::make_unique<Data>()) {
    m_pUpdateTimeStamp = &m_pData->dUpdateTimeStamp;
}

// Defined here because freeing m_pData needs the complete Data type, which the header only
// declares.
IVdfnNode::~IVdfnNode() = default;

void* IVdfnNode::operator new(std::size_t nBytes) {
    return VdfnBlockPool::ForNodes().Allocate(nBytes);
}

// The virtual destructor makes nBytes the size of the object's real type, so the pool gets back
// the same size that Allocate() was asked for.
void IVdfnNode::operator delete(void* pNode, std::size_t nBytes) {
    VdfnBlockPool::ForNodes().Free(pNode, nBytes);
}

// Over-aligned types bypass the pool in both directions: this form pairs with the aligned delete
// below, and neither may be changed alone.
void* IVdfnNode::operator new(std::size_t nBytes, std::align_val_t eAlignment) {
    return ::operator new(nBytes, eAlignment);
}

void IVdfnNode::operator delete(void* pNode, std::size_t, std::align_val_t eAlignment) {
    ::operator delete(pNode, eAlignment);
}

std::string IVdfnNode::GetNameForNameable() const {
    return m_pData->strName;
}

void IVdfnNode::SetNameForNameable(const std::string& strName) {
    m_pData->strName = strName;
}

// Also ends following the run time: the pointer returns to the node's own value, which stays in
// force until FollowRunTime() is called again.
void IVdfnNode::SetUpdateTimeStamp(double dTimeStamp) {
    m_pData->dUpdateTimeStamp = dTimeStamp;
    m_pUpdateTimeStamp = &m_pData->dUpdateTimeStamp;
    m_pData->MarkDirtyInGraph();
}

void IVdfnNode::SetEvaluationFlag(bool bEvaluateAlways) {
    m_pData->bEvaluationFlag = bEvaluateAlways;
    m_pData->MarkDirtyInGraph();
}

void IVdfnNode::NoteStopped() {
    m_pData->MarkDirtyInGraph();
}

bool IVdfnNode::GetEvaluationFlag() const {
    return m_pData->bEvaluationFlag;
}

unsigned int IVdfnNode::GetInPortBindingRevision() const {
    return m_pData->nBindingRevision;
}

void IVdfnNode::AttachToGraph(const double* pRunTime, unsigned char* pGraphDirtyFlag) {
    // A node kept from an earlier graph holds on to that graph's run time until the new graph
    // first runs; the earlier graph may be gone by then.
    if (m_pUpdateTimeStamp != &m_pData->dUpdateTimeStamp) {
        // The value must be copied before the pointer is turned round, otherwise the node would
        // fall back to its older own stamp. If the earlier graph last ran at 12.5, the node goes
        // on reporting 12.5.
        m_pData->dUpdateTimeStamp = *m_pUpdateTimeStamp;
        m_pUpdateTimeStamp = &m_pData->dUpdateTimeStamp;
    }
    m_pData->pRunTime = pRunTime;
    m_pData->pGraphDirtyFlag = pGraphDirtyFlag;
}

void IVdfnNode::DetachFromGraph(const double* pRunTime) {
    if (m_pData->pRunTime != pRunTime)
        return;
    m_pData->dUpdateTimeStamp = *m_pUpdateTimeStamp;
    m_pUpdateTimeStamp = &m_pData->dUpdateTimeStamp;
    m_pData->pRunTime = nullptr;
    m_pData->pGraphDirtyFlag = nullptr;
}

// A node without a graph keeps its own stamp.
void IVdfnNode::FollowRunTime() {
    if (m_pData->pRunTime != nullptr)
        m_pUpdateTimeStamp = m_pData->pRunTime;
}

bool IVdfnNode::EvalNode() {
    return DoEvalNode();
}

void IVdfnNode::OnActivation(double) {}

void IVdfnNode::OnDeactivation(double) {}

bool IVdfnNode::GetIsValid() const {
    return true;
}

bool IVdfnNode::PrepareEvaluationRun() {
    return GetIsValid();
}

bool IVdfnNode::GetIsInPortRequired(const std::string&) const {
    return true;
}

bool IVdfnNode::PreparePorts() {
    return true;
}

// All checks come before the first change, so a refused port leaves the earlier binding in place.
bool IVdfnNode::SetInPort(const std::string& strName, IVdfnPort* pPort) {
    InPort* pInPort = m_pData->FindInPort(strName);
    if (pInPort == nullptr || pPort == nullptr || !pInPort->pPrototype->IsTypeOf(pPort))
        return false;
    // Binding the same port again is no change and must not cause a new preparation: binding A, A
    // and then B raises the revision twice, not three times.
    if (pInPort->pBound != pPort) {
        pInPort->pBound = pPort;
        m_pData->RaiseBindingRevision();
    }
    pInPort->pPrototype->SetTarget(pPort);
    return true;
}

// The in-port and its prototype stay registered, so the name can be bound again. False means that
// the name is unknown or that nothing was bound.
bool IVdfnNode::RemInPort(const std::string& strName) {
    InPort* pInPort = m_pData->FindInPort(strName);
    if (pInPort == nullptr || pInPort->pBound == nullptr)
        return false;
    pInPort->pBound = nullptr;
    pInPort->pPrototype->SetTarget(nullptr);
    m_pData->RaiseBindingRevision();
    return true;
}

bool IVdfnNode::GetMayBeKept() const {
    return true;
}

bool IVdfnNode::GetIsMasterSim() const {
    return false;
}

bool IVdfnNode::GetHasOwnUpdateNeededScore() const {
    return false;
}

void IVdfnNode::AppendEvaluationFootprint(std::vector<const void*>&) const {}

// Unbound in-ports add nothing. Counters of 3 and 5 give 8, and an update of the second gives 9.
// The unsigned sum may wrap, which is harmless as long as scores are only compared for being
// different.
unsigned int IVdfnNode::CalcUpdateNeededScore() const {
    unsigned int nScore = 0;
    for (const InPort& oInPort : m_pData->oInPorts.vecPorts)
        if (oInPort.pBound != nullptr)
            nScore += oInPort.pBound->GetUpdateCounter();
    return nScore;
}

std::vector<std::string> IVdfnNode::GetCheckWarnings() const {
    return {};
}

bool IVdfnNode::GetIsStopped() const {
    return false;
}

bool IVdfnNode::RegisterOutPort(const std::string& strName, IVdfnPort* pPort) {
    IVdfnPort* pRegistered = GetOutPort(strName);
    // The object is the node's already: freeing it would leave the node a freed port.
    if (pRegistered != nullptr && pRegistered == pPort)
        return false;
    std::unique_ptr<IVdfnPort> pOwned(pPort);
    if (pOwned == nullptr || pRegistered != nullptr)
        return false;
    m_pData->oOutPorts.Add({strName, std::move(pOwned)});
    return true;
}

bool IVdfnNode::RegisterInPortPrototype(const std::string& strName,
                                        IVdfnPortTypeCompare* pPrototype) {
    const InPort* pRegistered = m_pData->FindInPort(strName);
    // As with out-ports, the node keeps an object that is its own already.
    if (pRegistered != nullptr && pRegistered->pPrototype.get() == pPrototype)
        return false;
    std::unique_ptr<IVdfnPortTypeCompare> pOwned(pPrototype);
    if (pOwned == nullptr || pRegistered != nullptr)
        return false;
    m_pData->oInPorts.Add({strName, std::move(pOwned), nullptr});
    return true;
}

IVdfnPort* IVdfnNode::GetInPort(const std::string& strName) const {
    const InPort* pInPort = m_pData->FindInPort(strName);
    return pInPort == nullptr ? nullptr : pInPort->pBound;
}

// Constness does not reach through m_pData, so even this lookup may build the index; first lookups
// from several threads at once would need a lock.
IVdfnPort* IVdfnNode::GetOutPort(const std::string& strName) const {
    const OutPort* pOutPort = m_pData->oOutPorts.Find(strName);
    return pOutPort == nullptr ? nullptr : pOutPort->pPort.get();
}

IVdfnPortTypeCompare* IVdfnNode::GetInPortPrototype(const std::string& strName) const {
    const InPort* pInPort = m_pData->FindInPort(strName);
    return pInPort == nullptr ? nullptr : pInPort->pPrototype.get();
}

// Reads the vector and not the index, whose hash order would lose the registration order.
std::vector<std::string> IVdfnNode::GetInPortNames() const {
    std::vector<std::string> vecNames;
    vecNames.reserve(m_pData->oInPorts.vecPorts.size());
    for (const InPort& oInPort : m_pData->oInPorts.vecPorts)
        vecNames.push_back(oInPort.strName);
    return vecNames;
}

std::vector<std::string> IVdfnNode::GetOutPortNames() const {
    std::vector<std::string> vecNames;
    vecNames.reserve(m_pData->oOutPorts.vecPorts.size());
    for (const OutPort& oOutPort : m_pData->oOutPorts.vecPorts)
        vecNames.push_back(oOutPort.strName);
    return vecNames;
}
