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
#include <type_traits>
#include <unordered_map>

namespace {
// Calls rVisit(pBegin, pEnd, nBytes) for each run, in order. For the sizes of the value table's
// own types kept in place (int and float; double; VistaVector3D) nBytes is a compile-time constant,
// so that the copies in rVisit's loop are single loads and stores rather than calls; a frame copies
// every value once or twice.
template <class TRun, class TVisit>
void VisitRuns(const std::vector<TRun>& rvecRuns, TVisit&& rVisit) {
    for (const TRun& rRun : rvecRuns) {
        const auto* const pBegin = rRun.vecPorts.data();
        const auto* const pEnd = pBegin + rRun.vecPorts.size();
        switch (rRun.nBytes) {
        case 4:
            rVisit(pBegin, pEnd, std::integral_constant<std::size_t, 4>());
            break;
        case 8:
            rVisit(pBegin, pEnd, std::integral_constant<std::size_t, 8>());
            break;
        case 16:
            rVisit(pBegin, pEnd, std::integral_constant<std::size_t, 16>());
            break;
        default:
            rVisit(pBegin, pEnd, rRun.nBytes);
        }
    }
}
} // namespace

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
    if (m_bAllInPlace)
        for (const Port& rPort : m_vecPorts)
            AddToRuns(rPort, m_vecRuns);
    if (m_bMasterInPlace)
        for (const std::size_t nPort : m_vecMasterPorts)
            AddToRuns(m_vecPorts[nPort], m_vecMasterRuns);
}

void VistaClusterPortSet::AddToRuns(const Port& rPort, std::vector<Run>& rvecRuns) {
    if (rvecRuns.empty() || rvecRuns.back().nBytes != rPort.nInPlaceBytes)
        rvecRuns.push_back({rPort.nInPlaceBytes, {}});
    rvecRuns.back().vecPorts.push_back({rPort.pPort, rPort.pInPlace});
}

VistaClusterPortSet::~VistaClusterPortSet() = default;

void VistaClusterPortSet::AppendMasterValues(Bytes& rvecBytes) const {
    if (m_bMasterInPlace) {
        const std::size_t nAt = rvecBytes.size();
        rvecBytes.resize(nAt + m_nMasterBytes);
        unsigned char* p = rvecBytes.data() + nAt;
        VisitRuns(m_vecMasterRuns, [&p](const InPlace* pPort, const InPlace* pEnd, auto nBytes) {
            for (; pPort != pEnd; ++pPort) {
                const unsigned int nCounter = pPort->pPort->GetUpdateCounter();
                std::memcpy(p, &nCounter, sizeof nCounter);
                std::memcpy(p + sizeof nCounter, pPort->pValue, nBytes);
                p += sizeof nCounter + nBytes;
            }
        });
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
        const unsigned char* p = rpBytes;
        VisitRuns(m_vecMasterRuns,
                  [&p, dTime](const InPlace* pPort, const InPlace* pEnd, auto nBytes) {
                      for (; pPort != pEnd; ++pPort) {
                          unsigned int nCounter = 0;
                          std::memcpy(&nCounter, p, sizeof nCounter);
                          std::memcpy(pPort->pValue, p + sizeof nCounter, nBytes);
                          p += sizeof nCounter + nBytes;
                          pPort->pPort->SetUpdateTimeStamp(dTime);
                          pPort->pPort->SetUpdateCounter(nCounter);
                      }
                  });
        rpBytes = p;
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
        VisitRuns(m_vecRuns, [&p](const InPlace* pPort, const InPlace* pEnd, auto nBytes) {
            for (; pPort != pEnd; ++pPort) {
                std::memcpy(p, pPort->pValue, nBytes);
                p += nBytes;
            }
        });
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
