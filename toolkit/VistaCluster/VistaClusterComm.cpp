#include <VistaCluster/VistaClusterComm.h>

#include <mpi.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {
using Clock = std::chrono::steady_clock;

// Above the tags of the cluster's own messages.
constexpr int SnAbortTag = 1000;

// Waiting polls: at full speed for the first millisecond, since the other ranks usually answer
// within microseconds and a frame lasts only a few milliseconds, then with short pauses, so that
// ranks sharing a machine's cores leave them to the rank still working.
class Poller {
public:
    explicit Poller(double dTimeLimit)
        : m_oStart(Clock::now()),
          m_oDeadline(m_oStart + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(dTimeLimit))) {}

    // False once the time limit has passed.
    bool Pause() {
        const Clock::time_point oNow = Clock::now();
        if (oNow - m_oStart > std::chrono::milliseconds(1))
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        return oNow < m_oDeadline;
    }

private:
    Clock::time_point m_oStart;
    Clock::time_point m_oDeadline;
};

std::string FormatSeconds(double dSeconds) {
    char acText[32];
    std::snprintf(acText, sizeof acText, "%g", dSeconds);
    return std::string(acText) + (dSeconds == 1.0 ? " second" : " seconds");
}
} // namespace

struct VistaClusterComm::Sending {
    Bytes vecMessage;
    std::vector<MPI_Request> vecRequests;
};

VistaClusterComm::VistaClusterComm(int* pArgc, char*** pArgv, double dTimeLimit)
    : m_dTimeLimit(dTimeLimit), m_pSending(std::make_unique<Sending>()) {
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
}

VistaClusterComm::~VistaClusterComm() {
    try {
        CompleteSends();
    } catch (const VistaClusterFault&) {
        // A rank that does not take its last message cannot be helped at the end.
    }
    MPI_Finalize();
}

void VistaClusterComm::SendToOthers(int nTag, const Bytes& vecMessage) {
    CompleteSends();
    Sending& rSending = *m_pSending;
    rSending.vecMessage = vecMessage;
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

VistaClusterComm::Bytes VistaClusterComm::ReceiveFromMaster(int nTag, const std::string& strWhat) {
    Poller oPoller(m_dTimeLimit);
    for (;;) {
        int nFound = 0;
        MPI_Message oMessage = MPI_MESSAGE_NULL;
        MPI_Status oStatus;
        int nError = MPI_Improbe(0, nTag, MPI_COMM_WORLD, &nFound, &oMessage, &oStatus);
        if (nError == MPI_SUCCESS && nFound != 0) {
            int nBytes = 0;
            MPI_Get_count(&oStatus, MPI_BYTE, &nBytes);
            Bytes vecMessage(static_cast<std::size_t>(nBytes));
            nError = MPI_Mrecv(vecMessage.data(), nBytes, MPI_BYTE, &oMessage, MPI_STATUS_IGNORE);
            if (nError == MPI_SUCCESS)
                return vecMessage;
        }
        if (nError != MPI_SUCCESS)
            Failed(0, strWhat, nError);
        CheckAbortNotice();
        if (!oPoller.Pause())
            TimedOut(0, strWhat);
    }
}

std::vector<VistaClusterComm::Bytes>
VistaClusterComm::ReceiveFromOthers(int nTag, const std::string& strWhat) {
    std::vector<Bytes> vecMessages(static_cast<std::size_t>(m_nSize));
    std::vector<bool> vecArrived(static_cast<std::size_t>(m_nSize), false);
    int nMissing = m_nSize - 1;
    Poller oPoller(m_dTimeLimit);
    while (nMissing > 0) {
        for (int nRank = 1; nRank < m_nSize; ++nRank) {
            if (vecArrived[static_cast<std::size_t>(nRank)])
                continue;
            int nFound = 0;
            MPI_Message oMessage = MPI_MESSAGE_NULL;
            MPI_Status oStatus;
            int nError = MPI_Improbe(nRank, nTag, MPI_COMM_WORLD, &nFound, &oMessage, &oStatus);
            if (nError == MPI_SUCCESS && nFound != 0) {
                int nBytes = 0;
                MPI_Get_count(&oStatus, MPI_BYTE, &nBytes);
                Bytes& rMessage = vecMessages[static_cast<std::size_t>(nRank)];
                rMessage.resize(static_cast<std::size_t>(nBytes));
                nError = MPI_Mrecv(rMessage.data(), nBytes, MPI_BYTE, &oMessage, MPI_STATUS_IGNORE);
                vecArrived[static_cast<std::size_t>(nRank)] = true;
                --nMissing;
            }
            if (nError != MPI_SUCCESS)
                Failed(nRank, strWhat, nError);
        }
        if (nMissing == 0)
            break;
        if (!oPoller.Pause()) {
            for (int nRank = 1; nRank < m_nSize; ++nRank)
                if (!vecArrived[static_cast<std::size_t>(nRank)])
                    TimedOut(nRank, strWhat);
        }
    }
    return vecMessages;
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
    int nFound = 0;
    if (MPI_Iprobe(0, SnAbortTag, MPI_COMM_WORLD, &nFound, MPI_STATUS_IGNORE) == MPI_SUCCESS &&
        nFound != 0)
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
