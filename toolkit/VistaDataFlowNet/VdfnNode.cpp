#include <VistaDataFlowNet/VdfnNode.h>

#include <VistaDataFlowNet/VdfnBlockPool.h>
#include <VistaDataFlowNet/VdfnPort.h>
#include <VistaDataFlowNet/VdfnPortTypeCompare.h>

#include <algorithm>

namespace {
struct OutPort {
    std::string strName;
    std::unique_ptr<IVdfnPort> pPort;
};
struct InPort {
    std::string strName;
    std::unique_ptr<IVdfnPortTypeCompare> pPrototype;
    IVdfnPort* pBound = nullptr;
};
} // namespace

struct IVdfnNode::Data {
    // The ports go back to their pool last first. A pool hands out what came back last first, so
    // the nodes of the next graph get their ports in address order again, which its runs read
    // fastest; graphs free their nodes last first for the same reason.
    ~Data() {
        while (!vecOutPorts.empty())
            vecOutPorts.pop_back();
    }

    double dUpdateTimeStamp = 0.0;
    const double* pRunTime = nullptr;
    unsigned char* pGraphDirtyFlag = nullptr;
    unsigned int nBindingRevision = 0;
    bool bEvaluationFlag = false;
    std::string strName;
    std::vector<OutPort> vecOutPorts;
    std::vector<InPort> vecInPorts;

    void MarkDirtyInGraph() {
        if (pGraphDirtyFlag != nullptr)
            *pGraphDirtyFlag = 1;
    }
    void RaiseBindingRevision() {
        ++nBindingRevision;
        MarkDirtyInGraph();
    }
    InPort* FindInPort(const std::string& strInPort) {
        auto it = std::find_if(vecInPorts.begin(), vecInPorts.end(),
                               [&strInPort](const InPort& o) { return o.strName == strInPort; });
        return it == vecInPorts.end() ? nullptr : &*it;
    }
};

IVdfnNode::IVdfnNode() : m_pData(std::make_unique<Data>()) {
    m_pUpdateTimeStamp = &m_pData->dUpdateTimeStamp;
}

IVdfnNode::~IVdfnNode() = default;

void* IVdfnNode::operator new(std::size_t nBytes) {
    return VdfnBlockPool::ForNodes().Allocate(nBytes);
}

void IVdfnNode::operator delete(void* pNode, std::size_t nBytes) {
    VdfnBlockPool::ForNodes().Free(pNode, nBytes);
}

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

void IVdfnNode::SetUpdateTimeStamp(double dTimeStamp) {
    m_pData->dUpdateTimeStamp = dTimeStamp;
    m_pUpdateTimeStamp = &m_pData->dUpdateTimeStamp;
    m_pData->MarkDirtyInGraph();
}

void IVdfnNode::SetEvaluationFlag(bool bEvaluateAlways) {
    m_pData->bEvaluationFlag = bEvaluateAlways;
    m_pData->MarkDirtyInGraph();
}

bool IVdfnNode::GetEvaluationFlag() const {
    return m_pData->bEvaluationFlag;
}

unsigned int IVdfnNode::GetInPortBindingRevision() const {
    return m_pData->nBindingRevision;
}

void IVdfnNode::AttachToGraph(const double* pRunTime, unsigned char* pGraphDirtyFlag) {
    m_pData->pRunTime = pRunTime;
    m_pData->pGraphDirtyFlag = pGraphDirtyFlag;
}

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

bool IVdfnNode::PreparePorts() {
    return true;
}

bool IVdfnNode::SetInPort(const std::string& strName, IVdfnPort* pPort) {
    InPort* pInPort = m_pData->FindInPort(strName);
    if (pInPort == nullptr || pPort == nullptr || !pInPort->pPrototype->IsTypeOf(pPort))
        return false;
    if (pInPort->pBound != pPort) {
        pInPort->pBound = pPort;
        m_pData->RaiseBindingRevision();
    }
    pInPort->pPrototype->SetTarget(pPort);
    return true;
}

bool IVdfnNode::RemInPort(const std::string& strName) {
    InPort* pInPort = m_pData->FindInPort(strName);
    if (pInPort == nullptr || pInPort->pBound == nullptr)
        return false;
    pInPort->pBound = nullptr;
    pInPort->pPrototype->SetTarget(nullptr);
    m_pData->RaiseBindingRevision();
    return true;
}

bool IVdfnNode::GetIsMasterSim() const {
    return false;
}

bool IVdfnNode::GetHasOwnUpdateNeededScore() const {
    return false;
}

unsigned int IVdfnNode::CalcUpdateNeededScore() const {
    unsigned int nScore = 0;
    for (const InPort& oInPort : m_pData->vecInPorts)
        if (oInPort.pBound != nullptr)
            nScore += oInPort.pBound->GetUpdateCounter();
    return nScore;
}

bool IVdfnNode::RegisterOutPort(const std::string& strName, IVdfnPort* pPort) {
    std::unique_ptr<IVdfnPort> pOwned(pPort);
    if (pOwned == nullptr || GetOutPort(strName) != nullptr)
        return false;
    m_pData->vecOutPorts.push_back({strName, std::move(pOwned)});
    return true;
}

bool IVdfnNode::RegisterInPortPrototype(const std::string& strName,
                                        IVdfnPortTypeCompare* pPrototype) {
    std::unique_ptr<IVdfnPortTypeCompare> pOwned(pPrototype);
    if (pOwned == nullptr || m_pData->FindInPort(strName) != nullptr)
        return false;
    m_pData->vecInPorts.push_back({strName, std::move(pOwned), nullptr});
    return true;
}

IVdfnPort* IVdfnNode::GetInPort(const std::string& strName) const {
    const InPort* pInPort = m_pData->FindInPort(strName);
    return pInPort == nullptr ? nullptr : pInPort->pBound;
}

IVdfnPort* IVdfnNode::GetOutPort(const std::string& strName) const {
    const std::vector<OutPort>& rvecOutPorts = m_pData->vecOutPorts;
    auto it = std::find_if(rvecOutPorts.begin(), rvecOutPorts.end(),
                           [&strName](const OutPort& o) { return o.strName == strName; });
    return it == rvecOutPorts.end() ? nullptr : it->pPort.get();
}

IVdfnPortTypeCompare* IVdfnNode::GetInPortPrototype(const std::string& strName) const {
    const InPort* pInPort = m_pData->FindInPort(strName);
    return pInPort == nullptr ? nullptr : pInPort->pPrototype.get();
}

std::vector<std::string> IVdfnNode::GetInPortNames() const {
    std::vector<std::string> vecNames;
    vecNames.reserve(m_pData->vecInPorts.size());
    for (const InPort& oInPort : m_pData->vecInPorts)
        vecNames.push_back(oInPort.strName);
    return vecNames;
}

std::vector<std::string> IVdfnNode::GetOutPortNames() const {
    std::vector<std::string> vecNames;
    vecNames.reserve(m_pData->vecOutPorts.size());
    for (const OutPort& oOutPort : m_pData->vecOutPorts)
        vecNames.push_back(oOutPort.strName);
    return vecNames;
}
