#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// A rank that did not answer in time, an MPI call that failed, or a problem every rank learnt of
// (graphs that differ, values that diverged): the one-line message names the rank and what
// happened; it is empty on the ranks that end because the master told them to.
class VistaClusterFault : public std::runtime_error {
public:
    // bAgreed: every rank knows of the problem and ends with it, so nothing has to be aborted.
    explicit VistaClusterFault(const std::string& strMessage, bool bAgreed = false)
        : std::runtime_error(strMessage), m_bAgreed(bAgreed) {}

    bool GetIsAgreed() const { return m_bAgreed; }

private:
    bool m_bAgreed;
};

// The cluster's messages over MPI. Rank 0 is the master; every exchange is between the master and
// the other ranks, so that a rank that is missing is always known by its number. Every wait has a
// time limit (a rank that died or hangs must not hang the others) and MPI's error handler returns
// errors instead of ending the process, so both end as a VistaClusterFault.
//
// MPI is initialised by the constructor and finalised by the destructor: only a run that asks for a
// cluster ever starts it. One object per process.
class VistaClusterComm {
public:
    // A message, as bytes.
    using Bytes = std::vector<unsigned char>;

    // dTimeLimit: how long a wait may take, in seconds.
    VistaClusterComm(int* pArgc, char*** pArgv, double dTimeLimit);
    VistaClusterComm(const VistaClusterComm&) = delete;
    VistaClusterComm& operator=(const VistaClusterComm&) = delete;
    ~VistaClusterComm();

    // The rank that an MPI launcher (mpirun, mpiexec, srun) gave this process in its environment,
    // known before MPI is started; -1 when no launcher started it.
    static int GetLauncherRank();

    int GetRank() const { return m_nRank; }
    int GetSize() const { return m_nSize; }
    bool GetIsMaster() const { return m_nRank == 0; }

    double GetTimeLimit() const { return m_dTimeLimit; }
    void SetTimeLimit(double dTimeLimit) { m_dTimeLimit = dTimeLimit; }

    // The master's message to every other rank. It returns once the message is on its way; the
    // next call (or the end) waits until every rank has taken it, so that the master need not
    // wait for ranks that are still on their way to receive.
    void SendToOthers(int nTag, const Bytes& vecMessage);
    // The same for a message written in place, which saves copying it: PrepareToOthers() waits
    // until the last message has been taken and gives its buffer, SendPreparedToOthers() sends
    // what was written there.
    Bytes& PrepareToOthers();
    void SendPreparedToOthers(int nTag);
    // A rank's message to the master.
    void SendToMaster(int nTag, const Bytes& vecMessage);
    // strWhat says what was awaited in a fault's message, as in "rank 0 did not send " + strWhat.
    // The message is written into rvecMessage, whose memory is reused.
    void ReceiveFromMaster(int nTag, const std::string& strWhat, Bytes& rvecMessage);
    // On the master: one message from each other rank into rvecMessages (one per rank, index 0
    // left empty), whose memory is reused.
    void ReceiveFromOthers(int nTag, const std::string& strWhat, std::vector<Bytes>& rvecMessages);

    // Ends every rank of the run with exit status 255 (MPI_Abort); never returns. The master first
    // tells the other ranks, so that they end without reporting a missing master of their own.
    [[noreturn]] void Abort();

private:
    // On ranks other than the master: a fault with an empty message once the master has said
    // that the run is aborted.
    void CheckAbortNotice() const;
    // "rank R did not WHAT within N seconds".
    [[noreturn]] void TimedOut(int nRank, const std::string& strWhat) const;
    // "lost rank R while waiting to WHAT: MPI's error text".
    [[noreturn]] void Failed(int nRank, const std::string& strWhat, int nError) const;
    // Waits until the other ranks have taken the master's last message.
    void CompleteSends();

    int m_nRank = 0;
    int m_nSize = 1;
    double m_dTimeLimit;
    // The master's message on its way, and its requests.
    struct Sending;
    std::unique_ptr<Sending> m_pSending;
    // On ranks other than the master: the receive of the master's abort notice, posted once.
    struct AbortNotice;
    std::unique_ptr<AbortNotice> m_pAbortNotice;
    // ReceiveFromOthers(): the ranks whose message is still missing, kept for its memory.
    std::vector<int> m_vecMissing;
};
