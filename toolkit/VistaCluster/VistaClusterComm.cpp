#include <VistaCluster/VistaClusterComm.h>

#include <VistaBase/VistaNumberText.h>

#include <mpi.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <thread>

namespace {
using Clock = std::chrono::steady_clock;

// Above the tags of the cluster's own messages.
constexpr int SnAbortTag = 1000;

// Waiting polls: at full speed for the first millisecond, since the other ranks usually answer
// within microseconds and a frame lasts only a few milliseconds, then with short pauses, so that
// ranks sharing a machine's cores leave them to the rank still working. At full speed the clock is
// read only every so many polls: reading it costs about as much as a poll, and a wait that ends
// within microseconds would spend them on the clock.
class Poller {
public:
    explicit Poller(double dTimeLimit)
        : m_oStart(Clock::now()),
          m_oDeadline(m_oStart + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(dTimeLimit))) {}

    // False once the time limit has passed.
    bool Pause() {
        if (!m_bPausing && ++m_nPolls % SnPollsPerClockRead != 0)
            return true;
        const Clock::time_point oNow = Clock::now();
        m_bPausing = m_bPausing || oNow - m_oStart > std::chrono::milliseconds(1);
        if (m_bPausing)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        return oNow < m_oDeadline;
    }

private:
    static constexpr unsigned SnPollsPerClockRead = 32;
    Clock::time_point m_oStart;
    Clock::time_point m_oDeadline;
    unsigned m_nPolls = 0;
    bool m_bPausing = false;
};

std::string FormatSeconds(double dSeconds) {
    return VistaNumberText::General(dSeconds, 6) + (dSeconds == 1.0 ? " second" : " seconds");
}
} // namespace

struct VistaClusterComm::Sending {
    Bytes vecMessage;
    std::vector<MPI_Request> vecRequests;
};

struct VistaClusterComm::AbortNotice {
    MPI_Request oRequest = MPI_REQUEST_NULL;
    bool bArrived = false;
};

int VistaClusterComm::GetLauncherRank() {
    // Open MPI's own, then PMIx's (Open MPI, Slurm) and PMI's (MPICH).
    for (const char* pcName : {"OMPI_COMM_WORLD_RANK", "PMIX_RANK", "PMI_RANK"}) {
        const char* pcValue = std::getenv(pcName);
        if (pcValue == nullptr || *pcValue == '\0')
            continue;
        char* pcEnd = nullptr;
        const long nRank = std::strtol(pcValue, &pcEnd, 10);
        if (*pcEnd == '\0' && nRank >= 0 && nRank <= INT_MAX)
            return static_cast<int>(nRank);
    }
    return -1;
}

VistaClusterComm::VistaClusterComm(int* pArgc, char*** pArgv, double dTimeLimit)
    : m_dTimeLimit(dTimeLimit), m_pSending(std::make_unique<Sending>()),
      m_pAbortNotice(std::make_unique<AbortNotice>()) {
    // Open MPI's topology library (hwloc) would look for GPUs by connecting to every X display
    // of the machine; one that goes away meanwhile ends the process through Xlib's default
    // handler. The rank's own display is opened by the viewer, which needs no such search.
    setenv("HWLOC_COMPONENTS", "-gl", 0);
    int nInitialised = 0;
    MPI_Initialized(&nInitialised);
    if (nInitialised == 0 && MPI_Init(pArgc, pArgv) != MPI_SUCCESS)
        throw VistaClusterFault("cluster: MPI could not be started");
    MPI_Comm_set_errhandler(MPI_COMM_WORLD, MPI_ERRORS_RETURN);
    MPI_Comm_rank(MPI_COMM_WORLD, &m_nRank);
    MPI_Comm_size(MPI_COMM_WORLD, &m_nSize);
    // Posted once, so that a wait tests it instead of probing for it in every poll.
    if (m_nRank != 0)
        MPI_Irecv(nullptr, 0, MPI_BYTE, 0, SnAbortTag, MPI_COMM_WORLD, &m_pAbortNotice->oRequest);
}

VistaClusterComm::~VistaClusterComm() {
    try {
        CompleteSends();
    } catch (const VistaClusterFault&) {
        // A rank that does not take its last message cannot be helped at the end.
    }
    if (m_pAbortNotice->oRequest != MPI_REQUEST_NULL) {
        MPI_Cancel(&m_pAbortNotice->oRequest);
        MPI_Wait(&m_pAbortNotice->oRequest, MPI_STATUS_IGNORE);
    }
    MPI_Finalize();
}

void VistaClusterComm::SendToOthers(int nTag, const Bytes& vecMessage) {
    PrepareToOthers() = vecMessage;
    SendPreparedToOthers(nTag);
}

VistaClusterComm::Bytes& VistaClusterComm::PrepareToOthers() {
    CompleteSends();
    return m_pSending->vecMessage;
}

void VistaClusterComm::SendPreparedToOthers(int nTag) {
    Sending& rSending = *m_pSending;
    rSending.vecRequests.assign(static_cast<std::size_t>(m_nSize), MPI_REQUEST_NULL);
    for (int nRank = 1; nRank < m_nSize; ++nRank) {
        const int nError = MPI_Isend(
            rSending.vecMessage.data(), static_cast<int>(rSending.vecMessage.size()), MPI_BYTE,
            nRank, nTag, MPI_COMM_WORLD, &rSending.vecRequests[static_cast<std::size_t>(nRank)]);
        if (nError != MPI_SUCCESS)
            Failed(nRank, "send to it", nError);
    }
}

void VistaClusterComm::CompleteSends() {
    std::vector<MPI_Request>& rvecRequests = m_pSending->vecRequests;
    Poller oPoller(m_dTimeLimit);
    for (std::size_t nRank = 1; nRank < rvecRequests.size(); ++nRank) {
        for (int nDone = 0;;) {
            const int nError = MPI_Test(&rvecRequests[nRank], &nDone, MPI_STATUS_IGNORE);
            if (nError != MPI_SUCCESS)
                Failed(static_cast<int>(nRank), "send to it", nError);
            if (nDone != 0)
                break;
            if (!oPoller.Pause())
                TimedOut(static_cast<int>(nRank), "take the master's message");
        }
    }
    rvecRequests.clear();
}

void VistaClusterComm::SendToMaster(int nTag, const Bytes& vecMessage) {
    MPI_Request oRequest = MPI_REQUEST_NULL;
    int nError = MPI_Isend(vecMessage.data(), static_cast<int>(vecMessage.size()), MPI_BYTE, 0,
                           nTag, MPI_COMM_WORLD, &oRequest);
    Poller oPoller(m_dTimeLimit);
    for (int nDone = 0; nError == MPI_SUCCESS;) {
        nError = MPI_Test(&oRequest, &nDone, MPI_STATUS_IGNORE);
        if (nError == MPI_SUCCESS && nDone != 0)
            return;
        CheckAbortNotice();
        if (!oPoller.Pause())
            TimedOut(0, "take rank " + std::to_string(m_nRank) + "'s message");
    }
    Failed(0, "send to it", nError);
}

void VistaClusterComm::ReceiveFromMaster(int nTag, const std::string& strWhat, Bytes& rvecMessage) {
    Poller oPoller(m_dTimeLimit);
    for (;;) {
        int nFound = 0;
        MPI_Message oMessage = MPI_MESSAGE_NULL;
        MPI_Status oStatus;
        int nError = MPI_Improbe(0, nTag, MPI_COMM_WORLD, &nFound, &oMessage, &oStatus);
        if (nError == MPI_SUCCESS && nFound != 0) {
            int nBytes = 0;
            MPI_Get_count(&oStatus, MPI_BYTE, &nBytes);
            rvecMessage.resize(static_cast<std::size_t>(nBytes));
            nError = MPI_Mrecv(rvecMessage.data(), nBytes, MPI_BYTE, &oMessage, MPI_STATUS_IGNORE);
            if (nError == MPI_SUCCESS)
                return;
        }
        if (nError != MPI_SUCCESS)
            Failed(0, strWhat, nError);
        CheckAbortNotice();
        if (!oPoller.Pause())
            TimedOut(0, strWhat);
    }
}

void VistaClusterComm::ReceiveFromOthers(int nTag, const std::string& strWhat,
                                         std::vector<Bytes>& rvecMessages) {
    rvecMessages.resize(static_cast<std::size_t>(m_nSize));
    std::vector<int>& rvecMissing = m_vecMissing;
    rvecMissing.clear();
    for (int nRank = 1; nRank < m_nSize; ++nRank)
        rvecMissing.push_back(nRank);
    Poller oPoller(m_dTimeLimit);
    while (!rvecMissing.empty()) {
        for (std::size_t n = 0; n < rvecMissing.size();) {
            const int nRank = rvecMissing[n];
            int nFound = 0;
            MPI_Message oMessage = MPI_MESSAGE_NULL;
            MPI_Status oStatus;
            int nError = MPI_Improbe(nRank, nTag, MPI_COMM_WORLD, &nFound, &oMessage, &oStatus);
            if (nError == MPI_SUCCESS && nFound != 0) {
                int nBytes = 0;
                MPI_Get_count(&oStatus, MPI_BYTE, &nBytes);
                Bytes& rMessage = rvecMessages[static_cast<std::size_t>(nRank)];
                rMessage.resize(static_cast<std::size_t>(nBytes));
                nError = MPI_Mrecv(rMessage.data(), nBytes, MPI_BYTE, &oMessage, MPI_STATUS_IGNORE);
            }
            if (nError != MPI_SUCCESS)
                Failed(nRank, strWhat, nError);
            if (nFound != 0)
                rvecMissing.erase(rvecMissing.begin() + static_cast<std::ptrdiff_t>(n));
            else
                ++n;
        }
        if (!rvecMissing.empty() && !oPoller.Pause())
            TimedOut(rvecMissing.front(), strWhat);
    }
}

void VistaClusterComm::Abort() {
    if (GetIsMaster()) {
        std::vector<MPI_Request> vecRequests(static_cast<std::size_t>(m_nSize), MPI_REQUEST_NULL);
        for (int nRank = 1; nRank < m_nSize; ++nRank)
            MPI_Isend(nullptr, 0, MPI_BYTE, nRank, SnAbortTag, MPI_COMM_WORLD,
                      &vecRequests[static_cast<std::size_t>(nRank)]);
        // Briefly, so that the notices leave; a lost rank never takes its own.
        Poller oPoller(0.5);
        for (int nDone = 0; nDone == 0 && oPoller.Pause();)
            if (MPI_Testall(m_nSize, vecRequests.data(), &nDone, MPI_STATUSES_IGNORE) !=
                MPI_SUCCESS)
                break;
    }
    MPI_Abort(MPI_COMM_WORLD, 255);
    std::_Exit(255);
}

void VistaClusterComm::CheckAbortNotice() const {
    AbortNotice& rNotice = *m_pAbortNotice;
    int nArrived = 0;
    if (!rNotice.bArrived && rNotice.oRequest != MPI_REQUEST_NULL &&
        MPI_Test(&rNotice.oRequest, &nArrived, MPI_STATUS_IGNORE) == MPI_SUCCESS)
        rNotice.bArrived = nArrived != 0;
    if (rNotice.bArrived)
        throw VistaClusterFault("");
}

void VistaClusterComm::TimedOut(int nRank, const std::string& strWhat) const {
    throw VistaClusterFault("cluster: rank " + std::to_string(nRank) + " did not " + strWhat +
                            " within " + FormatSeconds(m_dTimeLimit));
}

void VistaClusterComm::Failed(int nRank, const std::string& strWhat, int nError) const {
    char acText[MPI_MAX_ERROR_STRING];
    int nLength = 0;
    if (MPI_Error_string(nError, acText, &nLength) != MPI_SUCCESS)
        nLength = 0;
    throw VistaClusterFault("cluster: lost rank " + std::to_string(nRank) + " (" + strWhat +
                            "): " + std::string(acText, static_cast<std::size_t>(nLength)));
}
