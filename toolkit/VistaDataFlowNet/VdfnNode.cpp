#include <VistaDataFlowNet/VdfnNode.h>

#include <VistaDataFlowNet/VdfnBlockPool.h>
#include <VistaDataFlowNet/VdfnPort.h>
#include <VistaDataFlowNet/VdfnPortTypeCompare.h>

#include <algorithm>

IVdfnNode::IVdfnNode() = default;

IVdfnNode::~IVdfnNode() = default;

void* IVdfnNode::operator new(std::size_t nBytes) {
    return VdfnBlockPool::ForNodes().Allocate(nBytes);
}

void IVdfnNode::operator delete(void* pNode, std::size_t nBytes) {
    VdfnBlockPool::ForNodes().Free(pNode, nBytes);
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
    InPort* pInPort = FindInPort(strName);
    if (pInPort == nullptr || pPort == nullptr || !pInPort->pPrototype->IsTypeOf(pPort))
        return false;
    if (pInPort->pBound != pPort) {
        pInPort->pBound = pPort;
        RaiseBindingRevision();
    }
    pInPort->pPrototype->SetTarget(pPort);
    return true;
}

bool IVdfnNode::RemInPort(const std::string& strName) {
    InPort* pInPort = FindInPort(strName);
    if (pInPort == nullptr || pInPort->pBound == nullptr)
        return false;
    pInPort->pBound = nullptr;
    pInPort->pPrototype->SetTarget(nullptr);
    RaiseBindingRevision();
    return true;
}

bool IVdfnNode::GetIsMasterSim() const {
    return false;
}

unsigned int IVdfnNode::CalcUpdateNeededScore() const {
    unsigned int nScore = 0;
    for (const InPort& oInPort : m_vecInPorts)
        if (oInPort.pBound != nullptr)
            nScore += oInPort.pBound->GetUpdateCounter();
    return nScore;
}

bool IVdfnNode::RegisterOutPort(const std::string& strName, IVdfnPort* pPort) {
    std::unique_ptr<IVdfnPort> pOwned(pPort);
    if (pOwned == nullptr || GetOutPort(strName) != nullptr)
        return false;
    m_vecOutPorts.push_back({strName, std::move(pOwned)});
    return true;
}

bool IVdfnNode::RegisterInPortPrototype(const std::string& strName,
                                        IVdfnPortTypeCompare* pPrototype) {
    std::unique_ptr<IVdfnPortTypeCompare> pOwned(pPrototype);
    if (pOwned == nullptr || FindInPort(strName) != nullptr)
        return false;
    m_vecInPorts.push_back({strName, std::move(pOwned), nullptr});
    return true;
}

IVdfnPort* IVdfnNode::GetInPort(const std::string& strName) const {
    const InPort* pInPort = FindInPort(strName);
    return pInPort == nullptr ? nullptr : pInPort->pBound;
}

IVdfnPort* IVdfnNode::GetOutPort(const std::string& strName) const {
    auto it = std::find_if(m_vecOutPorts.begin(), m_vecOutPorts.end(),
                           [&strName](const OutPort& o) { return o.strName == strName; });
    return it == m_vecOutPorts.end() ? nullptr : it->pPort.get();
}

IVdfnPortTypeCompare* IVdfnNode::GetInPortPrototype(const std::string& strName) const {
    const InPort* pInPort = FindInPort(strName);
    return pInPort == nullptr ? nullptr : pInPort->pPrototype.get();
}

std::vector<std::string> IVdfnNode::GetInPortNames() const {
    std::vector<std::string> vecNames;
    vecNames.reserve(m_vecInPorts.size());
    for (const InPort& oInPort : m_vecInPorts)
        vecNames.push_back(oInPort.strName);
    return vecNames;
}

std::vector<std::string> IVdfnNode::GetOutPortNames() const {
    std::vector<std::string> vecNames;
    vecNames.reserve(m_vecOutPorts.size());
    for (const OutPort& oOutPort : m_vecOutPorts)
        vecNames.push_back(oOutPort.strName);
    return vecNames;
}

IVdfnNode::InPort* IVdfnNode::FindInPort(const std::string& strName) {
    auto it = std::find_if(m_vecInPorts.begin(), m_vecInPorts.end(),
                           [&strName](const InPort& o) { return o.strName == strName; });
    return it == m_vecInPorts.end() ? nullptr : &*it;
}

const IVdfnNode::InPort* IVdfnNode::FindInPort(const std::string& strName) const {
    return const_cast<IVdfnNode*>(this)->FindInPort(strName);
}
