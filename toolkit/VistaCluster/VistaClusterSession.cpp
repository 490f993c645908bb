/*
 * Exchanges the tagged messages that keep the ranks in step. Each exchange has a master's half and
 * another rank's half in the same method, and both must send and receive the same tags in the same
 * order, or one side waits until its time limit. CheckGraphs() and AgreeToStart() settle the
 * start, and SetGraphs() must have made m_pPorts before the first frame. Each frame then runs
 * through BeginFrame(), EndEvaluation(), SwapBarrier() and EndFrame(), which share the frame
 * number, the digest and the flags kept in the members. When the master decides that all ranks
 * end, it sends that decision before it throws.
 */
#include <VistaCluster/VistaClusterSession.h>

#include <VistaBase/VistaDiagnostic.h>

#include <VistaCluster/VistaClusterGraphCheck.h>
#include <VistaCluster/VistaClusterPortSet.h>

#include <VistaDataFlowNet/VdfnGraph.h>
#include <VistaDataFlowNet/VdfnValueType.h>

#include <algorithm>
#include <iostream>

namespace {
using Bytes = VistaClusterComm::Bytes;

// The first four tags belong to the start-up, the next three to every frame, and the last two to
// frames whose digests differed.
enum eTag {
    TAG_GRAPHS = 1,
    TAG_GRAPHS_VERDICT,
    TAG_BUILT,
    TAG_START,
    TAG_FRAME,
    TAG_DIGEST,
    TAG_VERDICT,
    TAG_IMAGE,
    TAG_OUTCOME
};

// The other ranks wait this much longer than the master, so that while the master lives it is
// the one that notices a missing rank and names it.
constexpr double SdOtherRanksMargin = 2.0;

// Callers name T explicitly, so that the width written does not depend on the argument's type; it
// must match the variable that Get() fills on the other side.
template <class T> void Put(const T& oValue, Bytes& rvecBytes) {
    TVdfnValueBytes<T>::Append(oValue, rvecBytes);
}

// Moves rp past the value, so a message has to be read in the order in which it was written.
template <class T> bool Get(const unsigned char*& rp, const unsigned char* pEnd, T& rValue) {
    return TVdfnValueBytes<T>::Read(rp, pEnd, rValue);
}

// A one-byte answer.
Bytes Flag(bool bSet) {
    // In every use 1 stands for the exception (refused, not built, compare, end) and 0 for going
    // on as usual.
    return Bytes(1, bSet ? 1 : 0);
}

std::string FrameText(std::uint64_t nFrame) {
    return "frame " + std::to_string(nFrame);
}

// A message of the master's that this rank cannot read: the ranks no longer agree on anything.
[[noreturn]] void Unreadable(const std::string& strWhat) {
    throw VistaClusterFault("cluster: " + strWhat + " could not be read");
}
} // namespace

VistaClusterSession::VistaClusterSession(VistaClusterComm* pComm, eDivergence eMode,
                                         double dStartLimit)
    : m_pComm(pComm), m_eMode(eMode), m_dRunLimit(pComm->GetTimeLimit()) {
    // With a limit of 10 s and a start limit of 60 s, the master waits 60 s at first and 10 s
    // later, the others 62 s and 12 s. The communicator's own limit is read above, before
    // SetTimeLimit() replaces it.
    if (!m_pComm->GetIsMaster())
        m_dRunLimit += SdOtherRanksMargin;
    m_pComm->SetTimeLimit(std::max(dStartLimit, m_dRunLimit) +
                          (m_pComm->GetIsMaster() ? 0.0 : SdOtherRanksMargin));
}

VistaClusterSession::~VistaClusterSession() = default;

void VistaClusterSession::CheckGraphs(
    const std::vector<const VdfnGraphDescription*>& vecDescriptions) {
    const std::vector<VistaClusterGraphCheck::Node> vecNodes =
        VistaClusterGraphCheck::Describe(vecDescriptions);
    if (!m_pComm->GetIsMaster()) {
        m_pComm->SendToMaster(TAG_GRAPHS, VistaClusterGraphCheck::Pack(vecNodes));
        Bytes vecVerdict;
        m_pComm->ReceiveFromMaster(TAG_GRAPHS_VERDICT, "start", vecVerdict);
        if (vecVerdict.size() != 1)
            Unreadable("the master's answer at start-up");
        // The text stays empty because the master reports the reason.
        if (vecVerdict[0] != 0)
            throw VistaClusterFault("", true);
        return;
    }
    std::vector<Bytes> vecLists;
    m_pComm->ReceiveFromOthers(TAG_GRAPHS, "start", vecLists);
    std::string strRefusal;
    // Starts at 1 because the lists are indexed by rank and rank 0 is the master itself. The first
    // refusal ends the search, so one message names one rank.
    for (int nRank = 1; nRank < m_pComm->GetSize() && strRefusal.empty(); ++nRank) {
        std::vector<VistaClusterGraphCheck::Node> vecOther;
        if (!VistaClusterGraphCheck::Unpack(vecLists[static_cast<std::size_t>(nRank)], vecOther))
            strRefusal =
                "cluster: the graph list of rank " + std::to_string(nRank) + " could not be read";
        else
            strRefusal = VistaClusterGraphCheck::Compare(vecNodes, vecOther, nRank);
    }
    // Sent before the throw below, since the other ranks are all waiting for this answer and could
    // not end without it.
    m_pComm->SendToOthers(TAG_GRAPHS_VERDICT, Flag(!strRefusal.empty()));
    if (!strRefusal.empty())
        throw VistaClusterFault(strRefusal, true);
}

// Every rank has to call this, also one that did not build its graphs; without its answer the
// master would wait until the time limit.
bool VistaClusterSession::AgreeToStart(bool bBuilt) {
    if (!m_pComm->GetIsMaster()) {
        // The flag is inverted: 1 says that this rank did not build its graphs. The master's
        // answer is read the same way.
        m_pComm->SendToMaster(TAG_BUILT, Flag(!bBuilt));
        Bytes vecVerdict;
        m_pComm->ReceiveFromMaster(TAG_START, "start", vecVerdict);
        if (vecVerdict.size() != 1)
            Unreadable("the master's answer at start-up");
        return vecVerdict[0] == 0;
    }
    std::vector<Bytes> vecAnswers;
    m_pComm->ReceiveFromOthers(TAG_BUILT, "start", vecAnswers);
    bool bAllBuilt = bBuilt;
    for (int nRank = 1; nRank < m_pComm->GetSize(); ++nRank) {
        const Bytes& rAnswer = vecAnswers[static_cast<std::size_t>(nRank)];
        if (rAnswer.size() != 1)
            Unreadable("the answer of rank " + std::to_string(nRank) + " at start-up");
        bAllBuilt = bAllBuilt && rAnswer[0] == 0;
    }
    m_pComm->SendToOthers(TAG_START, Flag(!bAllBuilt));
    return bAllBuilt;
}

void VistaClusterSession::SetGraphs(
    const std::vector<VdfnGraph*>& vecGraphs,
    const std::vector<const VdfnGraphDescription*>& vecDescriptions) {
    // The other ranks get the values of these nodes from the master's frame; evaluating the nodes
    // as well would overwrite what BeginFrame() wrote into their ports.
    if (!m_pComm->GetIsMaster())
        for (VdfnGraph* pGraph : vecGraphs)
            pGraph->SetSkipsMasterSim(true);
    // Copied into a new vector because a vector of VdfnGraph* does not convert to one of const
    // VdfnGraph*.
    m_pPorts = std::make_unique<VistaClusterPortSet>(
        std::vector<const VdfnGraph*>(vecGraphs.begin(), vecGraphs.end()), vecDescriptions);
}

bool VistaClusterSession::BeginFrame(std::uint64_t nFrame, bool bEnd, double& rdTime,
                                     bool& rbEvaluate) {
    // The flags of the last frame are cleared here, but m_bEndWanted is kept: a wish to end stays
    // until the master acts on it.
    m_nFrame = nFrame;
    m_bAbandoned = false;
    m_bSwapped = false;
    m_bCompare = false;
    if (m_pComm->GetIsMaster()) {
        if (bEnd || m_bEndWanted) {
            // An end message stops after the frame number and the flag; the receiver returns
            // before it looks for a time, a view or values.
            Bytes vecEnd;
            Put<std::uint64_t>(nFrame, vecEnd);
            Put<bool>(true, vecEnd);
            m_pComm->SendToOthers(TAG_FRAME, vecEnd);
            return false;
        }
        m_dTime = rdTime;
        return true;
    }

    // The wish does not end this frame. Raised in frame 7, it travels with the digest of frame 7,
    // and the master sends the end in its BeginFrame() for frame 8.
    m_bEndWanted = m_bEndWanted || bEnd;
    m_pComm->ReceiveFromMaster(TAG_FRAME, "send " + FrameText(nFrame), m_vecFrame);
    const unsigned char* p = m_vecFrame.data();
    const unsigned char* const pEnd = p + m_vecFrame.size();
    std::uint64_t nMasterFrame = 0;
    bool bMasterEnds = false;
    // The frame number is checked before anything is used, so ranks that have fallen out of step
    // are noticed here.
    if (!Get(p, pEnd, nMasterFrame) || nMasterFrame != nFrame || !Get(p, pEnd, bMasterEnds))
        Unreadable("the master's " + FrameText(nFrame));
    if (bMasterEnds)
        return false;
    // The order is that of EndEvaluation(): time, evaluated flag, 16 view numbers, port values.
    // The time has to come before the values because ReadMasterValues() stamps the ports with it.
    bool bReadable = Get(p, pEnd, m_dTime) && Get(p, pEnd, rbEvaluate);
    for (double& rdNumber : m_adView)
        bReadable = bReadable && Get(p, pEnd, rdNumber);
    // Bytes left over count as unreadable too: they show that the master has other ports than this
    // rank.
    if (!bReadable || !m_pPorts->ReadMasterValues(p, pEnd, m_dTime) || p != pEnd)
        Unreadable("the master's " + FrameText(nFrame));
    rdTime = m_dTime;
    return true;
}

void VistaClusterSession::EndEvaluation(bool bEvaluated) {
    if (m_pComm->GetIsMaster()) {
        // The buffer belongs to the communicator and is filled in place, so it has to be emptied
        // of its earlier content first.
        Bytes& rvecFrame = m_pComm->PrepareToOthers();
        rvecFrame.clear();
        Put<std::uint64_t>(m_nFrame, rvecFrame);
        Put<bool>(false, rvecFrame);
        Put<double>(m_dTime, rvecFrame);
        Put<bool>(bEvaluated, rvecFrame);
        for (const double dNumber : m_adView)
            Put<double>(dNumber, rvecFrame);
        m_pPorts->AppendMasterValues(rvecFrame);
        m_pComm->SendPreparedToOthers(TAG_FRAME);
    }
    // Taken once the frame has been sent, so the other ranks do not wait for the master's digest.
    // On every rank this must follow the evaluation, since SwapBarrier() sends the digest and
    // EndFrame() the image.
    m_nDigest = m_pPorts->TakeImage();
}

// Has to come after BeginFrame(), which clears m_bAbandoned, and before SwapBarrier(), which
// passes both flags on.
void VistaClusterSession::AbandonFrame() {
    m_bAbandoned = true;
    m_bEndWanted = true;
}

void VistaClusterSession::SwapBarrier() {
    // EndFrame() calls this again, so a frame that was not swapped is still closed; a second
    // exchange in the same frame would find no partner.
    if (m_bSwapped)
        return;
    m_bSwapped = true;
    if (m_pComm->GetIsMaster()) {
        m_pComm->ReceiveFromOthers(TAG_DIGEST, "finish " + FrameText(m_nFrame), m_vecDigests);
        bool bAbandoned = m_bAbandoned;
        for (int nRank = 1; nRank < m_pComm->GetSize(); ++nRank) {
            const Bytes& rDigest = m_vecDigests[static_cast<std::size_t>(nRank)];
            const unsigned char* p = rDigest.data();
            const unsigned char* const pEnd = p + rDigest.size();
            std::uint64_t nFrame = 0;
            std::uint64_t nDigest = 0;
            bool bEndWanted = false;
            bool bOtherAbandoned = false;
            if (!Get(p, pEnd, nFrame) || nFrame != m_nFrame || !Get(p, pEnd, nDigest) ||
                !Get(p, pEnd, bEndWanted) || !Get(p, pEnd, bOtherAbandoned) || p != pEnd)
                Unreadable("the digest of rank " + std::to_string(nRank));
            // One rank with another digest is enough to make all ranks send their images.
            m_bCompare = m_bCompare || nDigest != m_nDigest;
            m_bEndWanted = m_bEndWanted || bEndWanted;
            bAbandoned = bAbandoned || bOtherAbandoned;
        }
        // Applied after the loop because the rank that abandoned the frame may come after the one
        // whose digest differed.
        m_bCompare = m_bCompare && !bAbandoned;
        // This answer releases the waiting ranks, so it is sent even when there is nothing to
        // compare.
        m_pComm->SendToOthers(TAG_VERDICT, Flag(m_bCompare));
    } else {
        m_vecDigest.clear();
        // The master reads these four values in the same order and rejects a message with more or
        // fewer bytes.
        Put<std::uint64_t>(m_nFrame, m_vecDigest);
        Put<std::uint64_t>(m_nDigest, m_vecDigest);
        Put<bool>(m_bEndWanted, m_vecDigest);
        Put<bool>(m_bAbandoned, m_vecDigest);
        m_pComm->SendToMaster(TAG_DIGEST, m_vecDigest);
        m_pComm->ReceiveFromMaster(TAG_VERDICT, "answer " + FrameText(m_nFrame), m_vecVerdict);
        if (m_vecVerdict.size() != 1)
            Unreadable("the master's answer to " + FrameText(m_nFrame));
        m_bCompare = m_vecVerdict[0] != 0;
    }
    // Every rank has drawn a frame: from now on they keep pace with each other.
    m_pComm->SetTimeLimit(m_dRunLimit);
}

void VistaClusterSession::EndFrame() {
    SwapBarrier();
    if (!m_bCompare)
        return;
    if (!m_pComm->GetIsMaster()) {
        // The image is still the one whose digest was sent, as nothing takes a new one between
        // EndEvaluation() and here.
        m_pComm->SendToMaster(TAG_IMAGE, m_pPorts->GetImage());
        Bytes vecOutcome;
        m_pComm->ReceiveFromMaster(TAG_OUTCOME, "answer " + FrameText(m_nFrame), vecOutcome);
        if (vecOutcome.size() != 1)
            Unreadable("the master's answer to " + FrameText(m_nFrame));
        if (vecOutcome[0] != 0)
            throw VistaClusterFault("", true);
        return;
    }

    std::vector<Bytes> vecImages;
    m_pComm->ReceiveFromOthers(TAG_IMAGE, "send its values of " + FrameText(m_nFrame), vecImages);
    std::vector<std::string> vecLines;
    bool bUnreadable = false;
    for (int nRank = 1; nRank < m_pComm->GetSize(); ++nRank) {
        std::vector<VistaClusterPortSet::Difference> vecDifferences;
        if (!m_pPorts->Compare(vecImages[static_cast<std::size_t>(nRank)], vecDifferences)) {
            // Replaces the lines collected so far, so that the fault below carries this message
            // and not an earlier rank's difference.
            vecLines.assign(1, "cluster: " + FrameText(m_nFrame) + ": the values of rank " +
                                   std::to_string(nRank) + " do not fit rank 0's ports");
            bUnreadable = true;
            break;
        }
        for (const VistaClusterPortSet::Difference& rDifference : vecDifferences) {
            // The set is shared by all ranks and frames: if ranks 1 and 2 both differ at node 5,
            // only rank 1 gets a line, and node 5 stays silent in later frames.
            if (m_eMode == DIVERGENCE_WARN && !m_setReported.insert(rDifference.nNode).second)
                continue;
            vecLines.push_back("cluster: " + FrameText(m_nFrame) + ": rank " +
                               std::to_string(nRank) + " differs from rank 0 at node " +
                               rDifference.strNode + " port " +
                               VistaDiagnostic::Quoted(rDifference.strPort) + ": " +
                               rDifference.strOtherValue + " != " + rDifference.strValue);
            // In this mode only the first line is used, as the text of the fault, so neither the
            // remaining nodes nor the remaining ranks are looked at.
            if (m_eMode == DIVERGENCE_EXIT)
                break;
        }
        if (m_eMode == DIVERGENCE_EXIT && !vecLines.empty())
            break;
    }
    const bool bEnds = bUnreadable || (m_eMode == DIVERGENCE_EXIT && !vecLines.empty());
    // Sent in every compared frame, since the others wait for it before they go on or end.
    m_pComm->SendToOthers(TAG_OUTCOME, Flag(bEnds));
    // Both ways of ending leave at least one line, so front() has something to return.
    if (bEnds)
        throw VistaClusterFault(vecLines.front(), true);
    // Reached in warning mode, or when the images turned out equal and there is nothing to print.
    for (const std::string& strLine : vecLines)
        Report(strLine);
}

void VistaClusterSession::Report(const std::string& strLine) const {
    std::cerr << strLine << std::endl;
}
