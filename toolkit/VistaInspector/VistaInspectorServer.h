#pragma once

#include <VistaInspector/VistaInspectorEvents.h>
#include <VistaInspector/VistaInspectorSnapshot.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class Server;
class Stream;
} // namespace httplib
class VistaInspector;

// The inspector's HTTP server (cpp-httplib) on a thread of its own plus the library's worker
// threads. Serves the page and its assets, the graphs (GET /api/graphs), the update events as
// server-sent events (GET /api/events) and pause, resume and step (POST /api/pause, /api/resume,
// /api/step, with the run's token in the X-Inspector-Token header). Requests whose Host header is
// not the address served are refused, against DNS rebinding; no CORS headers are sent.
class VistaInspectorServer {
public:
    VistaInspectorServer(VistaInspector& rInspector, std::string strAddress, std::string strToken);
    VistaInspectorServer(const VistaInspectorServer&) = delete;
    VistaInspectorServer& operator=(const VistaInspectorServer&) = delete;
    // Stops, ending every connection, however slow its client.
    ~VistaInspectorServer();

    bool Start(int nPort, std::string& rstrError);
    int GetPort() const { return m_nPort; }
    const std::string& GetAddress() const { return m_strAddress; }

    // From the frame loop. Offer() never waits: false when a server thread holds the slot, and
    // the snapshot is not taken then.
    void SetGraphs(std::shared_ptr<const VistaInspectorGraphs> pGraphs);
    bool Offer(std::shared_ptr<const VistaInspectorSnapshot> pSnapshot);
    int GetWatchers() const { return m_nWatchers.load(std::memory_order_relaxed); }

    // Answers the requests that rStream holds, in turn, as a worker answers those of one
    // connection (without the socket's limit on a request's size), until the stream holds no more
    // or the connection is to close. After Start(); lets requests reach the routes without a
    // socket, as the fuzz target sends them.
    void Answer(httplib::Stream& rStream);

    // Whether a request's Host header names the address and port served.
    static bool IsHostServed(const std::string& strHost, const std::string& strAddress, int nPort);

private:
    void Route();
    // The event for the newest snapshot after nSeen, waiting a second at most; false when there
    // is none (yet) or the server stops.
    bool WaitForEvent(std::uint64_t& rnSeen, std::string& rstrEvent);
    void Stop();
    // Shuts down the connections the server is serving, so that workers blocked on a slow client
    // return.
    void WakeConnections() const;

    VistaInspector& m_rInspector;
    std::string m_strAddress;
    std::string m_strToken;
    int m_nPort = -1;
    std::unique_ptr<httplib::Server> m_pServer;
    std::thread m_oThread;
    std::atomic<bool> m_bListening{false};
    std::atomic<bool> m_bStopping{false};
    std::atomic<int> m_nWatchers{0};
    // Each page's event stream holds a worker while it is open; one worker stays for the rest.
    int m_nMostWatchers = 1;

    // The slot the frame loop fills; held only to swap pointers.
    std::mutex m_oSlotMutex;
    std::condition_variable m_oSlotChanged;
    std::shared_ptr<const VistaInspectorGraphs> m_pGraphs;
    std::shared_ptr<const VistaInspectorSnapshot> m_pSnapshot;
    std::uint64_t m_nSnapshot = 0;

    // The event made from the newest snapshot, shared by all pages.
    std::mutex m_oEventMutex;
    VistaInspectorEvents m_oEvents;
    std::uint64_t m_nEvent = 0;
    std::string m_strEvent;
};
