#include <VistaInspector/VistaInspectorServer.h>

#include <VistaInspector/VistaInspector.h>
#include <VistaInspector/VistaInspectorAssets.h>

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>

namespace {
const char* const SsTokenHeader = "X-Inspector-Token";

// Compares without stopping at the first difference, so that the time taken tells nothing.
bool SameToken(const std::string& strGiven, const std::string& strToken) {
    unsigned char nDifference = strGiven.size() == strToken.size() ? 0 : 1;
    for (std::size_t n = 0; n < strToken.size(); ++n)
        nDifference |=
            static_cast<unsigned char>((n < strGiven.size() ? strGiven[n] : 0) ^ strToken[n]);
    return nDifference == 0;
}

// No page of another site may show the inspector in a frame and have its buttons clicked through
// it: the two headers that say so, on every answer.
#define VISTA_INSPECTOR_FRAME_OPTIONS "DENY"
#define VISTA_INSPECTOR_FRAME_POLICY "frame-ancestors 'none'"

void SetFrameHeaders(httplib::Response& rResponse) {
    if (!rResponse.has_header("X-Frame-Options"))
        rResponse.set_header("X-Frame-Options", VISTA_INSPECTOR_FRAME_OPTIONS);
    if (!rResponse.has_header("Content-Security-Policy"))
        rResponse.set_header("Content-Security-Policy", VISTA_INSPECTOR_FRAME_POLICY);
}

void Refuse(httplib::Response& rResponse, int nStatus, const std::string& strWhy) {
    rResponse.status = nStatus;
    rResponse.set_content(strWhy + "\n", "text/plain; charset=utf-8");
}

// The largest body a request may carry; none of the inspector's requests needs one.
constexpr std::size_t SnMostBodyBytes = 4096;

// Why a request is refused before its body is read, or empty. The library would read a chunked
// body, or a body of a GET, whatever its size, and a POST without Content-Length until the
// client closes the connection.
std::string GetBodyRefusal(const httplib::Request& rRequest, int& rnStatus) {
    rnStatus = 411;
    if (rRequest.has_header("Transfer-Encoding"))
        return "refused: a request body needs a Content-Length";
    if (!rRequest.has_header("Content-Length"))
        return rRequest.method == "POST" ? "refused: a POST needs a Content-Length (0 will do)"
                                         : std::string();
    const std::string strLength = rRequest.get_header_value("Content-Length");
    char* pcEnd = nullptr;
    const unsigned long long nLength = std::strtoull(strLength.c_str(), &pcEnd, 10);
    if (strLength.empty() || *pcEnd != '\0' || strLength[0] == '-' || nLength > SnMostBodyBytes) {
        rnStatus = 413;
        return "refused: a request body may hold at most " + std::to_string(SnMostBodyBytes) +
               " bytes";
    }
    return std::string();
}

// The most a request's head and body may hold together. The library refuses a header line over
// 8 KiB but keeps any number of them, so that one client could fill the memory with one request.
constexpr std::size_t SnMostRequestBytes = 64 * 1024;

// Whether the socket is ready for eEvents within nMilliseconds.
bool WaitFor(int nSocket, short eEvents, int nMilliseconds) {
    pollfd oPoll{nSocket, eEvents, 0};
    int nReady = 0;
    while ((nReady = poll(&oPoll, 1, nMilliseconds)) < 0 && errno == EINTR) {
    }
    return nReady > 0 && (oPoll.revents & eEvents) != 0;
}

// A connection as the library reads and writes it, with its time limits, that stops reading a
// request once it has read SnMostRequestBytes of it: the library then answers 400.
class BoundedStream : public httplib::Stream {
public:
    BoundedStream(int nSocket, int nReadMilliseconds, int nWriteMilliseconds)
        : m_nSocket(nSocket), m_nReadMilliseconds(nReadMilliseconds),
          m_nWriteMilliseconds(nWriteMilliseconds) {}

    void StartRequest() {
        m_nRead = 0;
        m_bLineEnded = false;
    }
    bool GetIsOverLimit() const { return m_bOverLimit; }
    // Whether the request's first line, the one with the URI, was read whole.
    bool GetHasLineEnded() const { return m_bLineEnded; }

    // Whether bytes read from the socket wait in the buffer, such as a request sent right after
    // the last one.
    bool GetHasBuffered() const { return m_nTaken < m_nBuffered; }

    bool is_readable() const override {
        return GetHasBuffered() || WaitFor(m_nSocket, POLLIN, m_nReadMilliseconds);
    }
    // As the library's own: a client that closed its end is not written to.
    bool is_writable() const override {
        if (!WaitFor(m_nSocket, POLLOUT, m_nWriteMilliseconds))
            return false;
        char c = 0;
        return !WaitFor(m_nSocket, POLLIN, 0) ||
               recv(m_nSocket, &c, 1, MSG_PEEK | MSG_DONTWAIT) != 0;
    }
    // The library reads a request's head a byte at a time: the bytes come from a buffer.
    ssize_t read(char* pcData, std::size_t nSize) override {
        if (!GetHasBuffered()) {
            if (m_nRead >= SnMostRequestBytes) {
                m_bOverLimit = true;
                return -1;
            }
            if (!WaitFor(m_nSocket, POLLIN, m_nReadMilliseconds))
                return -1;
            ssize_t nRead = 0;
            while ((nRead = recv(m_nSocket, m_acBuffer,
                                 std::min(sizeof m_acBuffer, SnMostRequestBytes - m_nRead), 0)) <
                       0 &&
                   errno == EINTR) {
            }
            if (nRead <= 0)
                return nRead;
            m_nRead += static_cast<std::size_t>(nRead);
            m_nTaken = 0;
            m_nBuffered = static_cast<std::size_t>(nRead);
        }
        const std::size_t nGiven = std::min(nSize, m_nBuffered - m_nTaken);
        std::memcpy(pcData, m_acBuffer + m_nTaken, nGiven);
        m_nTaken += nGiven;
        m_bLineEnded = m_bLineEnded || std::memchr(pcData, '\n', nGiven) != nullptr;
        return static_cast<ssize_t>(nGiven);
    }
    ssize_t write(const char* pcData, std::size_t nSize) override {
        if (!is_writable())
            return -1;
        ssize_t nWritten = 0;
        while ((nWritten = send(m_nSocket, pcData, nSize, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
        }
        return nWritten;
    }
    void get_remote_ip_and_port(std::string& rstrIp, int& rnPort) const override {
        GetAddress(getpeername, rstrIp, rnPort);
    }
    void get_local_ip_and_port(std::string& rstrIp, int& rnPort) const override {
        GetAddress(getsockname, rstrIp, rnPort);
    }
    socket_t socket() const override { return m_nSocket; }

private:
    void GetAddress(int (*pfName)(int, sockaddr*, socklen_t*), std::string& rstrIp,
                    int& rnPort) const {
        sockaddr_in oAddress{};
        socklen_t nLength = sizeof oAddress;
        char acIp[INET_ADDRSTRLEN] = "";
        if (pfName(m_nSocket, reinterpret_cast<sockaddr*>(&oAddress), &nLength) == 0 &&
            oAddress.sin_family == AF_INET &&
            inet_ntop(AF_INET, &oAddress.sin_addr, acIp, sizeof acIp) != nullptr) {
            rstrIp = acIp;
            rnPort = ntohs(oAddress.sin_port);
        }
    }

    int m_nSocket;
    int m_nReadMilliseconds;
    int m_nWriteMilliseconds;
    // Bytes read from the socket for the request being read.
    std::size_t m_nRead = 0;
    bool m_bOverLimit = false;
    bool m_bLineEnded = false;
    char m_acBuffer[4096];
    std::size_t m_nBuffered = 0;
    std::size_t m_nTaken = 0;
};

// The library's server, with each connection read through a BoundedStream.
class BoundedServer : public httplib::Server {
public:
    // The answer to one request read from a stream, for VistaInspectorServer::Answer().
    using httplib::Server::process_request;

    // Shuts down the connections being served, so that workers blocked on a slow client return.
    // Only these: a socket of another part of the process is never touched, and the set's lock
    // keeps a connection from being closed (and its number taken by another) meanwhile.
    void ShutDownConnections() {
        const std::lock_guard<std::mutex> oLock(m_oConnectionsMutex);
        for (const int nSocket : m_setConnections)
            shutdown(nSocket, SHUT_RDWR);
    }

private:
    bool process_and_close_socket(socket_t nSocket) override {
        {
            const std::lock_guard<std::mutex> oLock(m_oConnectionsMutex);
            m_setConnections.insert(nSocket);
        }
        const bool bServed = Serve(nSocket);
        const std::lock_guard<std::mutex> oLock(m_oConnectionsMutex);
        m_setConnections.erase(nSocket);
        shutdown(nSocket, SHUT_RDWR);
        close(nSocket);
        return bServed;
    }

    bool Serve(socket_t nSocket) {
        BoundedStream oStream(nSocket, Milliseconds(read_timeout_sec_, read_timeout_usec_),
                              Milliseconds(write_timeout_sec_, write_timeout_usec_));
        const int nKeepAlive = Milliseconds(keep_alive_timeout_sec_, 0);
        bool bServed = false;
        bool bClosed = false;
        for (std::size_t nLeft = keep_alive_max_count_;
             nLeft > 0 && !bClosed && svr_sock_ != INVALID_SOCKET &&
             (oStream.GetHasBuffered() || WaitFor(nSocket, POLLIN, nKeepAlive));
             --nLeft) {
            oStream.StartRequest();
            bServed = process_request(oStream, nLeft == 1, bClosed, nullptr);
            if (!bServed || oStream.GetIsOverLimit())
                break;
        }
        // The library answers a request line it read whole and found too long with 414, and
        // one cut off before its end with nothing.
        if (!bServed && oStream.GetIsOverLimit() && !oStream.GetHasLineEnded()) {
            static constexpr char SacTooLong[] =
                "HTTP/1.1 414 URI Too Long\r\nConnection: close\r\nContent-Length: 12\r\n"
                "Content-Type: text/plain; charset=utf-8\r\n"
                "Content-Security-Policy: " VISTA_INSPECTOR_FRAME_POLICY "\r\n"
                "X-Frame-Options: " VISTA_INSPECTOR_FRAME_OPTIONS "\r\n"
                "\r\nbad request\n";
            oStream.write(SacTooLong, sizeof SacTooLong - 1);
        }
        return bServed;
    }

    static int Milliseconds(time_t nSeconds, time_t nMicroseconds) {
        return static_cast<int>(nSeconds * 1000 + nMicroseconds / 1000);
    }

    std::mutex m_oConnectionsMutex;
    std::set<int> m_setConnections;
};
} // namespace

VistaInspectorServer::VistaInspectorServer(VistaInspector& rInspector, std::string strAddress,
                                           std::string strToken)
    : m_rInspector(rInspector), m_strAddress(std::move(strAddress)),
      m_strToken(std::move(strToken)), m_pServer(std::make_unique<BoundedServer>()) {}

// Joins the thread, since destroying a std::thread that is still joinable ends the process.
VistaInspectorServer::~VistaInspectorServer() {
    Stop();
}

bool VistaInspectorServer::Start(int nPort, std::string& rstrError) {
    // The library's own number of workers, made here so that it is known: the pages' event
    // streams may take all but one.
    const std::size_t nWorkers = CPPHTTPLIB_THREAD_POOL_COUNT;
    m_nMostWatchers = static_cast<int>(nWorkers) - 1;
    m_pServer->new_task_queue = [nWorkers]() { return new httplib::ThreadPool(nWorkers); };
    Route();
    // A client gets a few seconds per read and write; pages keep their event stream open.
    m_pServer->set_read_timeout(5, 0);
    m_pServer->set_write_timeout(5, 0);
    m_pServer->set_payload_max_length(4096);
    // SO_REUSEADDR lets a run take the port of one that just ended. The library's default,
    // SO_REUSEPORT, would let a second process listen on a port in use and take part of its
    // requests.
    m_pServer->set_socket_options([](int nSocket) {
        const int nYes = 1;
        setsockopt(nSocket, SOL_SOCKET, SO_REUSEADDR, &nYes, sizeof nYes);
    });
    m_nPort = nPort == 0 ? m_pServer->bind_to_any_port(m_strAddress)
                         : (m_pServer->bind_to_port(m_strAddress, nPort) ? nPort : -1);
    if (m_nPort < 0) {
        rstrError = "cannot serve the inspector on " + m_strAddress + ":" + std::to_string(nPort) +
                    ": the port is taken or the address is not one of this machine";
        return false;
    }
    m_bListening = true;
    m_oThread = std::thread([this]() {
        m_pServer->listen_after_bind();
        m_bListening = false;
    });
    return true;
}

void VistaInspectorServer::Stop() {
    if (!m_oThread.joinable())
        return;
    m_bStopping = true;
    {
        const std::lock_guard<std::mutex> oLock(m_oSlotMutex);
        m_oSlotChanged.notify_all();
    }
    // Open pages are told that the run ends before the server stops asking for their events;
    // a page that does not take its last event is not waited for long.
    const auto tPages = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
    while (m_nWatchers > 0 && std::chrono::steady_clock::now() < tPages)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The library's stop() does nothing before its loop has started, which would then accept
    // for ever; the thread starts it at once.
    while (m_bListening && !m_pServer->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    m_pServer->stop();
    // Workers that are answering, such as a request that waited for a layout and now gets its
    // 503, have a moment to write the answer before the connections are shut down.
    const auto tGrace = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
    while (m_bListening && std::chrono::steady_clock::now() < tGrace)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The library waits for its workers, and a worker reading from a slow client would keep it
    // waiting for as long as the client likes.
    while (m_bListening) {
        WakeConnections();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    m_oThread.join();
}

void VistaInspectorServer::WakeConnections() const {
    static_cast<BoundedServer&>(*m_pServer).ShutDownConnections();
}

void VistaInspectorServer::Answer(httplib::Stream& rStream) {
    auto& rServer = static_cast<BoundedServer&>(*m_pServer);
    // As many requests as the library answers on one connection, the last with its close.
    for (std::size_t n = 1; n <= CPPHTTPLIB_KEEPALIVE_MAX_COUNT && rStream.is_readable(); ++n) {
        bool bClosed = false;
        if (!rServer.process_request(rStream, n == CPPHTTPLIB_KEEPALIVE_MAX_COUNT, bClosed,
                                     nullptr) ||
            bClosed)
            return;
    }
}

bool VistaInspectorServer::IsHostServed(const std::string& strHost, const std::string& strAddress,
                                        int nPort) {
    // The header must carry the port too. On port 80, a host without a colon gets ":80" added
    // before the comparison.
    const std::string strPort = ":" + std::to_string(nPort);
    // Browsers leave HTTP's own port out of the header.
    const std::string strHostAndPort =
        nPort == 80 && strHost.find(':') == std::string::npos ? strHost + strPort : strHost;
    if (strHostAndPort == strAddress + strPort)
        return true;
    // Listening on every address, any address literal of this machine may be asked for; a
    // name never is, since names are what DNS rebinding uses.
    if (strAddress != "0.0.0.0" || strHostAndPort.size() <= strPort.size() ||
        strHostAndPort.compare(strHostAndPort.size() - strPort.size(), strPort.size(), strPort) !=
            0)
        return false;
    // What is left after cutting off the port must parse as an IPv4 address. With port 8080,
    // "localhost:8080" leaves "localhost" and is refused. The size check above keeps the
    // subtraction from wrapping and turns away a header that is only a port.
    in_addr oAddress{};
    return inet_pton(AF_INET,
                     strHostAndPort.substr(0, strHostAndPort.size() - strPort.size()).c_str(),
                     &oAddress) == 1;
}

void VistaInspectorServer::Route() {
    m_pServer->set_pre_routing_handler(
        [this](const httplib::Request& rRequest, httplib::Response& rResponse) {
            SetFrameHeaders(rResponse);
            if (!IsHostServed(rRequest.get_header_value("Host"), m_strAddress, m_nPort)) {
                Refuse(rResponse, 403,
                       "refused: the Host header is not " + m_strAddress + ":" +
                           std::to_string(m_nPort));
                return httplib::Server::HandlerResponse::Handled;
            }
            int nStatus = 0;
            const std::string strRefusal = GetBodyRefusal(rRequest, nStatus);
            if (strRefusal.empty())
                return httplib::Server::HandlerResponse::Unhandled;
            // The body is not read, so the connection cannot carry another request.
            rResponse.set_header("Connection", "close");
            Refuse(rResponse, nStatus, strRefusal);
            return httplib::Server::HandlerResponse::Handled;
        });
    m_pServer->set_error_handler([](const httplib::Request&, httplib::Response& rResponse) {
        // The library answers some requests itself (one it cannot read, a range it cannot
        // serve), with a response of its own in place of what the routes set.
        SetFrameHeaders(rResponse);
        if (rResponse.body.empty())
            rResponse.set_content(rResponse.status == 404 ? "not found\n" : "bad request\n",
                                  "text/plain; charset=utf-8");
    });

    for (const VistaInspectorAsset& rAsset : VistaInspectorAssets()) {
        const std::string strPath = rAsset.strName == "index.html" ? "/" : "/" + rAsset.strName;
        m_pServer->Get(strPath,
                       [this, &rAsset](const httplib::Request&, httplib::Response& rResponse) {
                           std::string strBody = rAsset.strContent;
                           const std::string strMark = "@TOKEN@";
                           const std::size_t nMark = strBody.find(strMark);
                           if (nMark != std::string::npos)
                               strBody.replace(nMark, strMark.size(), m_strToken);
                           rResponse.set_header("Cache-Control", "no-store");
                           rResponse.set_header("X-Content-Type-Options", "nosniff");
                           rResponse.set_content(strBody, rAsset.strMimeType);
                       });
    }

    m_pServer->Get("/api/graphs", [this](const httplib::Request&, httplib::Response& rResponse) {
        std::shared_ptr<const VistaInspectorGraphs> pGraphs;
        {
            const std::lock_guard<std::mutex> oLock(m_oSlotMutex);
            pGraphs = m_pGraphs;
        }
        rResponse.set_header("Cache-Control", "no-store");
        const std::optional<std::string> oJson =
            pGraphs ? pGraphs->ToJson([this]() { return m_bStopping.load(); })
                    : std::optional<std::string>("{\"revision\":0,\"reload\":\"\",\"graphs\":[]}");
        if (!oJson) {
            Refuse(rResponse, 503, "refused: the run is ending");
            return;
        }
        rResponse.set_content(*oJson, "application/json");
    });

    m_pServer->Get("/api/events", [this](const httplib::Request&, httplib::Response& rResponse) {
        {
            const std::lock_guard<std::mutex> oLock(m_oSlotMutex);
            if (m_nWatchers >= m_nMostWatchers) {
                Refuse(rResponse, 503,
                       "refused: " + std::to_string(m_nMostWatchers) +
                           " pages are open already, as many as the inspector serves; close one");
                return;
            }
            // No snapshot is taken while no page watches: the one left is out of date.
            if (m_nWatchers == 0)
                m_pSnapshot = nullptr;
            ++m_nWatchers;
        }
        rResponse.set_header("Cache-Control", "no-store");
        rResponse.set_chunked_content_provider(
            "text/event-stream",
            [this, nSeen = std::uint64_t(0)](std::size_t, httplib::DataSink& rSink) mutable {
                std::string strEvent;
                if (WaitForEvent(nSeen, strEvent)) {
                    const std::string strMessage = "data: " + strEvent + "\n\n";
                    if (!rSink.write(strMessage.data(), strMessage.size()))
                        return false;
                } else if (!m_bStopping) {
                    // A comment, so that a page that went away is noticed.
                    if (!rSink.write(": idle\n\n", 8))
                        return false;
                }
                if (!m_bStopping)
                    return true;
                // The run ends: the page says so rather than waiting to reconnect, and the
                // stream ends as a whole answer.
                static constexpr char SacEnd[] = "event: end\ndata: {}\n\n";
                if (!rSink.write(SacEnd, sizeof SacEnd - 1))
                    return false;
                rSink.done();
                return true;
            },
            [this](bool) { --m_nWatchers; });
    });

    // Pause, resume and step change the run, so they need the token of the page.
    const auto fnControl = [this](const char* pcPath, std::function<bool()> fnAct,
                                  const char* pcRefusal) {
        m_pServer->Post(pcPath, [this, fnAct, pcRefusal](const httplib::Request& rRequest,
                                                         httplib::Response& rResponse) {
            if (!SameToken(rRequest.get_header_value(SsTokenHeader), m_strToken)) {
                Refuse(rResponse, 403, "refused: the request does not carry this run's token");
                return;
            }
            if (!fnAct()) {
                Refuse(rResponse, 409, pcRefusal);
                return;
            }
            rResponse.set_content(std::string("{\"paused\":") +
                                      (m_rInspector.GetIsPaused() ? "true" : "false") + "}",
                                  "application/json");
        });
    };
    fnControl(
        "/api/pause",
        [this]() {
            m_rInspector.Pause();
            return true;
        },
        "");
    fnControl(
        "/api/resume",
        [this]() {
            m_rInspector.Resume();
            return true;
        },
        "");
    fnControl(
        "/api/step", [this]() { return m_rInspector.Step(); },
        "refused: step needs a paused evaluation");
}

void VistaInspectorServer::SetGraphs(std::shared_ptr<const VistaInspectorGraphs> pGraphs) {
    const std::lock_guard<std::mutex> oLock(m_oSlotMutex);
    m_pGraphs = std::move(pGraphs);
}

bool VistaInspectorServer::Offer(std::shared_ptr<const VistaInspectorSnapshot> pSnapshot) {
    // Only tries the lock, so that the frame loop never waits for a server thread. After a false,
    // the caller drops this snapshot and samples the next frame.
    std::unique_lock<std::mutex> oLock(m_oSlotMutex, std::try_to_lock);
    if (!oLock.owns_lock())
        return false;
    m_pSnapshot = std::move(pSnapshot);
    // The number is how a stream tells a new snapshot from the one it has already sent.
    ++m_nSnapshot;
    m_oSlotChanged.notify_all();
    return true;
}

bool VistaInspectorServer::WaitForEvent(std::uint64_t& rnSeen, std::string& rstrEvent) {
    std::shared_ptr<const VistaInspectorSnapshot> pSnapshot;
    std::uint64_t nSnapshot = 0;
    {
        std::unique_lock<std::mutex> oLock(m_oSlotMutex);
        // Waits a second at most, so that a stream without news can write its idle comment and
        // notice a closed page.
        m_oSlotChanged.wait_for(oLock, std::chrono::seconds(1), [&]() {
            return m_bStopping || (m_pSnapshot != nullptr && m_nSnapshot != rnSeen);
        });
        if (m_bStopping || m_pSnapshot == nullptr || m_nSnapshot == rnSeen)
            return false;
        // Taken out of the slot, so that the event can be made without holding the lock that
        // Offer() needs.
        pSnapshot = m_pSnapshot;
        nSnapshot = m_nSnapshot;
    }
    const std::lock_guard<std::mutex> oLock(m_oEventMutex);
    // The first stream to get here makes the event and the others reuse it. A stream that comes
    // late with snapshot 7 when 8 has been turned into an event sends 8 and notes it as seen, so
    // MakeEvent() never gets an older snapshot after a newer one.
    if (m_nEvent < nSnapshot) {
        m_strEvent = m_oEvents.MakeEvent(pSnapshot);
        m_nEvent = nSnapshot;
    }
    rnSeen = m_nEvent;
    rstrEvent = m_strEvent;
    return true;
}
