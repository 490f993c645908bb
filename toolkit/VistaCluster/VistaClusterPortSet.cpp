#include <VistaCluster/VistaClusterPortSet.h>

#include <VistaCluster/VistaClusterGraphCheck.h>

#include <VistaDataFlowNet/VdfnGraph.h>
#include <VistaDataFlowNet/VdfnGraphDescription.h>
#include <VistaDataFlowNet/VdfnNode.h>
#include <VistaDataFlowNet/VdfnPort.h>
#include <VistaDataFlowNet/VdfnValueType.h>
#include <VistaDataFlowNet/VdfnValueTypeTable.h>

#include <xxhash.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <unordered_map>

VistaClusterPortSet::VistaClusterPortSet(
    const std::vector<const VdfnGraph*>& vecGraphs,
    const std::vector<const VdfnGraphDescription*>& vecDescriptions) {
    const VdfnValueTypeTable* pTable = VdfnValueTypeTable::GetSingleton();
    for (std::size_t nGraph = 0; nGraph < vecGraphs.size(); ++nGraph) {
        const VdfnGraph& rGraph = *vecGraphs[nGraph];
        std::unordered_map<std::string, int> mapLines;
        if (nGraph < vecDescriptions.size())
            for (const VdfnGraphDescription::Node& rNode : vecDescriptions[nGraph]->vecNodes)
                mapLines.emplace(rNode.strName, rNode.nLine);
        for (std::size_t n = 0; n < rGraph.GetNumNodes(); ++n) {
            const IVdfnNode* pNode = rGraph.GetNode(n);
            const std::string strName = pNode->GetNameForNameable();
            const auto itLine = mapLines.find(strName);
            const std::size_t nNode = m_vecNodeLabels.size();
            m_vecNodeLabels.push_back(
                VistaClusterGraphCheck::GetLabel(strName, rGraph.GetNodeType(n), rGraph.GetName(),
                                                 itLine == mapLines.end() ? 0 : itLine->second));
            for (const std::string& strPort : pNode->GetOutPortNames()) {
                IVdfnPort* pPort = pNode->GetOutPort(strPort);
                const IVdfnValueType* pType = pTable->Find(pPort->GetValueType());
                if (pType == nullptr)
                    throw std::invalid_argument(
                        "cluster: out-port '" + strPort + "' of node " + m_vecNodeLabels[nNode] +
                        " carries " + pTable->GetTypeName(pPort->GetValueType()) +
                        ", a type whose values cannot be sent between ranks: enter it in "
                        "VdfnValueTypeTable");
                std::size_t nInPlaceBytes = 0;
                unsigned char* pInPlace = pType->GetValueBytes(*pPort, nInPlaceBytes);
                if (rGraph.GetIsMasterSim(n)) {
                    m_vecMasterPorts.push_back(m_vecPorts.size());
                    m_bMasterInPlace = m_bMasterInPlace && pInPlace != nullptr;
                    m_nMasterBytes += sizeof(unsigned int) + nInPlaceBytes;
                }
                m_bAllInPlace = m_bAllInPlace && pInPlace != nullptr;
                m_vecImageOffsets.push_back(m_nImageBytes);
                m_nImageBytes += nInPlaceBytes;
                m_vecPorts.push_back({pPort, pType, strPort, nNode, pInPlace, nInPlaceBytes});
            }
        }
    }
    m_vecImageOffsets.push_back(m_nImageBytes);
}

VistaClusterPortSet::~VistaClusterPortSet() = default;

void VistaClusterPortSet::AppendMasterValues(Bytes& rvecBytes) const {
    if (m_bMasterInPlace) {
        const std::size_t nAt = rvecBytes.size();
        rvecBytes.resize(nAt + m_nMasterBytes);
        unsigned char* p = rvecBytes.data() + nAt;
        for (const std::size_t nPort : m_vecMasterPorts) {
            const Port& rPort = m_vecPorts[nPort];
            const unsigned int nCounter = rPort.pPort->GetUpdateCounter();
            std::memcpy(p, &nCounter, sizeof nCounter);
            std::memcpy(p + sizeof nCounter, rPort.pInPlace, rPort.nInPlaceBytes);
            p += sizeof nCounter + rPort.nInPlaceBytes;
        }
        return;
    }
    for (const std::size_t nPort : m_vecMasterPorts) {
        const Port& rPort = m_vecPorts[nPort];
        TVdfnValueBytes<unsigned int>::Append(rPort.pPort->GetUpdateCounter(), rvecBytes);
        rPort.pType->AppendBytes(*rPort.pPort, rvecBytes);
    }
}

bool VistaClusterPortSet::ReadMasterValues(const unsigned char*& rpBytes, const unsigned char* pEnd,
                                           double dTime) {
    if (m_bMasterInPlace) {
        if (pEnd - rpBytes < static_cast<std::ptrdiff_t>(m_nMasterBytes))
            return false;
        for (const std::size_t nPort : m_vecMasterPorts) {
            const Port& rPort = m_vecPorts[nPort];
            unsigned int nCounter = 0;
            std::memcpy(&nCounter, rpBytes, sizeof nCounter);
            std::memcpy(rPort.pInPlace, rpBytes + sizeof nCounter, rPort.nInPlaceBytes);
            rpBytes += sizeof nCounter + rPort.nInPlaceBytes;
            rPort.pPort->SetUpdateTimeStamp(dTime);
            rPort.pPort->SetUpdateCounter(nCounter);
        }
        return true;
    }
    for (const std::size_t nPort : m_vecMasterPorts) {
        const Port& rPort = m_vecPorts[nPort];
        unsigned int nCounter = 0;
        if (!TVdfnValueBytes<unsigned int>::Read(rpBytes, pEnd, nCounter) ||
            !rPort.pType->ReadBytes(rpBytes, pEnd, *rPort.pPort))
            return false;
        rPort.pPort->SetUpdateTimeStamp(dTime);
        rPort.pPort->SetUpdateCounter(nCounter);
    }
    return true;
}

std::uint64_t VistaClusterPortSet::TakeImage() {
    if (m_bAllInPlace) {
        m_vecImage.resize(m_nImageBytes);
        unsigned char* p = m_vecImage.data();
        for (const Port& rPort : m_vecPorts) {
            std::memcpy(p, rPort.pInPlace, rPort.nInPlaceBytes);
            p += rPort.nInPlaceBytes;
        }
        return XXH3_64bits(m_vecImage.data(), m_vecImage.size());
    }
    m_vecImage.clear();
    m_vecImageOffsets.clear();
    for (const Port& rPort : m_vecPorts) {
        m_vecImageOffsets.push_back(m_vecImage.size());
        rPort.pType->AppendBytes(*rPort.pPort, m_vecImage);
    }
    m_vecImageOffsets.push_back(m_vecImage.size());
    return XXH3_64bits(m_vecImage.data(), m_vecImage.size());
}

bool VistaClusterPortSet::Compare(const Bytes& vecOtherImage,
                                  std::vector<Difference>& rvecDifferences) const {
    rvecDifferences.clear();
    if (m_vecImageOffsets.size() != m_vecPorts.size() + 1 ||
        m_vecImageOffsets.back() != m_vecImage.size())
        return false;
    const unsigned char* p = vecOtherImage.data();
    const unsigned char* const pEnd = p + vecOtherImage.size();
    for (std::size_t n = 0; n < m_vecPorts.size(); ++n) {
        const Port& rPort = m_vecPorts[n];
        // Another rank's value, read as this rank's port would hold it.
        std::unique_ptr<IVdfnPort> pOtherValue(rPort.pType->CreatePort());
        const unsigned char* const pOther = p;
        if (!rPort.pType->ReadBytes(p, pEnd, *pOtherValue))
            return false;
        const std::size_t nBegin = m_vecImageOffsets[n];
        const std::size_t nBytes = m_vecImageOffsets[n + 1] - nBegin;
        const bool bSame = nBytes == static_cast<std::size_t>(p - pOther) &&
                           std::memcmp(m_vecImage.data() + nBegin, pOther, nBytes) == 0;
        if (bSame || (!rvecDifferences.empty() && rvecDifferences.back().nNode == rPort.nNode))
            continue;
        // The value of this rank's port when the image was taken: read back from the image.
        const unsigned char* pMine = m_vecImage.data() + nBegin;
        std::unique_ptr<IVdfnPort> pMineCopy(rPort.pType->CreatePort());
        rPort.pType->ReadBytes(pMine, m_vecImage.data() + nBegin + nBytes, *pMineCopy);
        rvecDifferences.push_back({rPort.nNode, m_vecNodeLabels[rPort.nNode], rPort.strName,
                                   rPort.pType->PortToJson(*pMineCopy),
                                   rPort.pType->PortToJson(*pOtherValue)});
    }
    return p == pEnd;
}
