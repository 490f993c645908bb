/*
 * Copies the out-port values of a rank's graphs into flat byte buffers and back. The constructor
 * walks the graphs once and sorts their ports into runs, which stay fixed afterwards.
 * AppendMasterValues() on one rank and ReadMasterValues() on another step through the same
 * master-only runs, so both ranks need matching graphs. TakeImage() lays all values end to end in
 * m_vecImage, and Compare() takes two such images apart port by port, which works because the runs
 * keep the order of m_vecPorts.
 */
#include <VistaCluster/VistaClusterPortSet.h>

#include <VistaBase/VistaDiagnostic.h>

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
// Calls rVisit(pBegin, pEnd, nBytes) for a run of ports whose values are kept in place. For the
// sizes of the value table's own types kept in place (int and float; double; VistaVector3D) nBytes
// is a compile-time constant, so that the copies in rVisit's loop are single loads and stores
// rather than calls; a frame copies every value once or twice.
template <class TRun, class TVisit> void VisitInPlace(const TRun& rRun, TVisit&& rVisit) {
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
        // Any other size runs the same loop with a size known at run time; the bytes copied are
        // the same.
        rVisit(pBegin, pEnd, rRun.nBytes);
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
            // The index counts through all graphs, not within one: after a first graph of 3 nodes,
            // the second graph's first node is 3. Compare() hands it out as Difference::nNode.
            const std::size_t nNode = m_vecNodeLabels.size();
            m_vecNodeLabels.push_back(
                VistaClusterGraphCheck::GetLabel(strName, rGraph.GetNodeType(n), rGraph.GetName(),
                                                 itLine == mapLines.end() ? 0 : itLine->second));
            for (const std::string& strPort : pNode->GetOutPortNames()) {
                IVdfnPort* pPort = pNode->GetOutPort(strPort);
                const IVdfnValueType* pType = pTable->Find(pPort->GetValueType());
                if (pType == nullptr)
                    throw std::invalid_argument(
                        "cluster: out-port " + VistaDiagnostic::Quoted(strPort) + " of node " +
                        m_vecNodeLabels[nNode] + " carries " +
                        pTable->GetTypeName(pPort->GetValueType()) +
                        ", a type whose values cannot be sent between ranks: enter it in "
                        "VdfnValueTypeTable");
                // The address is fetched once and used in every later frame, so a port must keep
                // its value at the same place for as long as the set lives. A null address sends
                // the port through its type instead.
                std::size_t nInPlaceBytes = 0;
                unsigned char* pInPlace = pType->GetValueBytes(*pPort, nInPlaceBytes);
                const Port oPort{pPort, pType, strPort, nNode, pInPlace, nInPlaceBytes};
                // A master-only port goes into both lists: its value is sent with the frame and is
                // also part of the image, so the copies on the other ranks are checked as well.
                if (rGraph.GetIsMasterSim(n)) {
                    ++m_nMasterPorts;
                    AddToRuns(oPort, m_vecMasterRuns);
                }
                AddToRuns(oPort, m_vecRuns);
                m_vecPorts.push_back(oPort);
            }
        }
    }
}

// Only the last run is looked at, so a port never moves forward to an earlier run of its size.
// Ports of 4, 4, 8 and 4 bytes give three runs holding 2, 1 and 1 ports. Merging the outer two
// would save a loop but break the order that Compare() relies on.
void VistaClusterPortSet::AddToRuns(const Port& rPort, std::vector<Run>& rvecRuns) {
    // Left null for values kept in place, so that different types of the same size, such as int
    // and float, share a run.
    const IVdfnValueType* pThroughType = rPort.pInPlace == nullptr ? rPort.pType : nullptr;
    if (rvecRuns.empty() || rvecRuns.back().nBytes != rPort.nInPlaceBytes ||
        rvecRuns.back().pThroughType != pThroughType)
        rvecRuns.push_back({rPort.nInPlaceBytes, pThroughType, {}});
    rvecRuns.back().vecPorts.push_back({rPort.pPort, rPort.pInPlace});
}

VistaClusterPortSet::~VistaClusterPortSet() = default;

// Appends behind whatever the buffer already holds. Each port gives its counter and then its
// value, without padding or any port number: the position alone tells which port a value belongs
// to.
void VistaClusterPortSet::AppendMasterValues(Bytes& rvecBytes) const {
    for (const Run& rRun : m_vecMasterRuns) {
        if (rRun.pThroughType != nullptr) {
            for (const RunPort& rPort : rRun.vecPorts) {
                TVdfnValueBytes<unsigned int>::Append(rPort.pPort->GetUpdateCounter(), rvecBytes);
                rRun.pThroughType->AppendBytes(*rPort.pPort, rvecBytes);
            }
            continue;
        }
        const std::size_t nAt = rvecBytes.size();
        // Grown once for the whole run: with a 4-byte counter, three doubles take 3 * (4 + 8) = 36
        // bytes. The write pointer is taken after this because growing may move the buffer.
        rvecBytes.resize(nAt + rRun.vecPorts.size() * (sizeof(unsigned int) + rRun.nBytes));
        unsigned char* p = rvecBytes.data() + nAt;
        VisitInPlace(rRun, [&p](const RunPort* pPort, const RunPort* pEnd, auto nBytes) {
            for (; pPort != pEnd; ++pPort) {
                const unsigned int nCounter = pPort->pPort->GetUpdateCounter();
                // Copied with memcpy because the packed values are not aligned: in a run of
                // doubles the first value starts 4 bytes in, the second 16.
                std::memcpy(p, &nCounter, sizeof nCounter);
                std::memcpy(p + sizeof nCounter, pPort->pValue, nBytes);
                p += sizeof nCounter + nBytes;
            }
        });
    }
}

// Walks the runs exactly as AppendMasterValues() does; a change to the layout has to be made in
// both.
bool VistaClusterPortSet::ReadMasterValues(const unsigned char*& rpBytes, const unsigned char* pEnd,
                                           double dTime) {
    for (const Run& rRun : m_vecMasterRuns) {
        if (rRun.pThroughType != nullptr) {
            for (const RunPort& rPort : rRun.vecPorts) {
                unsigned int nCounter = 0;
                if (!TVdfnValueBytes<unsigned int>::Read(rpBytes, pEnd, nCounter) ||
                    !rRun.pThroughType->ReadBytes(rpBytes, pEnd, *rPort.pPort))
                    return false;
                rPort.pPort->SetUpdateTimeStamp(dTime);
                // Set last, so that the port ends up with the master's count whatever the calls
                // before did to it.
                rPort.pPort->SetUpdateCounter(nCounter);
            }
            continue;
        }
        const std::size_t nRunBytes = rRun.vecPorts.size() * (sizeof(unsigned int) + rRun.nBytes);
        // One check covers the whole run, so the loop below needs none. On failure rpBytes still
        // points to the start of this run, while the ports of earlier runs already hold new
        // values.
        if (static_cast<std::size_t>(pEnd - rpBytes) < nRunBytes)
            return false;
        const unsigned char* p = rpBytes;
        VisitInPlace(rRun, [&p, dTime](const RunPort* pPort, const RunPort* pEnd, auto nBytes) {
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
    }
    return true;
}

// Update counters are left out of the image, so two ranks whose values agree get the same digest
// even when their counters differ.
std::uint64_t VistaClusterPortSet::TakeImage() {
    // Written over the last image: growing the buffer would first fill it with zeros.
    std::size_t nAt = 0;
    for (const Run& rRun : m_vecRuns) {
        if (rRun.pThroughType != nullptr) {
            // AppendBytes() writes at the end of the buffer, so the rest of the last image has to
            // go first. With 12 bytes written so far and 40 left from the last frame, the buffer
            // is cut to 12.
            m_vecImage.resize(nAt);
            for (const RunPort& rPort : rRun.vecPorts)
                rRun.pThroughType->AppendBytes(*rPort.pPort, m_vecImage);
            nAt = m_vecImage.size();
            continue;
        }
        const std::size_t nRunBytes = rRun.vecPorts.size() * rRun.nBytes;
        // Grows but never shrinks here; a longer last image keeps its tail, which later runs
        // overwrite.
        if (m_vecImage.size() < nAt + nRunBytes)
            m_vecImage.resize(nAt + nRunBytes);
        unsigned char* p = m_vecImage.data() + nAt;
        VisitInPlace(rRun, [&p](const RunPort* pPort, const RunPort* pEnd, auto nBytes) {
            for (; pPort != pEnd; ++pPort) {
                // Compare() reads these raw bytes back with the type's ReadBytes(), so the form in
                // the port must be the one that ReadBytes() takes.
                std::memcpy(p, pPort->pValue, nBytes);
                p += nBytes;
            }
        });
        nAt += nRunBytes;
    }
    // Drops what is left of a longer last image, for example after a string became shorter;
    // otherwise the old bytes would enter the digest.
    m_vecImage.resize(nAt);
    return XXH3_64bits(m_vecImage.data(), m_vecImage.size());
}

// Needs an image from TakeImage(). When it returns false, rvecDifferences may already hold the
// differences found before the bytes stopped fitting.
bool VistaClusterPortSet::Compare(const Bytes& vecOtherImage,
                                  std::vector<Difference>& rvecDifferences) const {
    rvecDifferences.clear();
    // Both images are read port by port, as the ports' types read them: a string's length says
    // where the next value begins.
    const unsigned char* pMine = m_vecImage.data();
    const unsigned char* const pMineEnd = pMine + m_vecImage.size();
    const unsigned char* p = vecOtherImage.data();
    const unsigned char* const pEnd = p + vecOtherImage.size();
    for (const Port& rPort : m_vecPorts) {
        // The values are read into ports made for this purpose, so the graphs' own ports stay
        // untouched.
        std::unique_ptr<IVdfnPort> pOtherValue(rPort.pType->CreatePort());
        const unsigned char* const pOther = p;
        if (!rPort.pType->ReadBytes(p, pEnd, *pOtherValue))
            return false;
        // The value of this rank's port when the image was taken.
        std::unique_ptr<IVdfnPort> pMineValue(rPort.pType->CreatePort());
        const unsigned char* const pMineStart = pMine;
        if (!rPort.pType->ReadBytes(pMine, pMineEnd, *pMineValue))
            return false;
        const std::size_t nBytes = static_cast<std::size_t>(pMine - pMineStart);
        // The lengths are compared first, so memcmp never reads past the shorter value. Bytes
        // decide, not numbers: 0.0 and -0.0 differ, and two NaNs with the same bits agree.
        const bool bSame = nBytes == static_cast<std::size_t>(p - pOther) &&
                           std::memcmp(pMineStart, pOther, nBytes) == 0;
        // The ports of a node lie next to each other in m_vecPorts, so looking at the last entry
        // is enough to report a node once.
        if (bSame || (!rvecDifferences.empty() && rvecDifferences.back().nNode == rPort.nNode))
            continue;
        rvecDifferences.push_back({rPort.nNode, m_vecNodeLabels[rPort.nNode], rPort.strName,
                                   rPort.pType->PortToJson(*pMineValue),
                                   rPort.pType->PortToJson(*pOtherValue)});
    }
    // Bytes left over on either side mean that the image belongs to other ports, even if each
    // value could be read.
    return p == pEnd && pMine == pMineEnd;
}
