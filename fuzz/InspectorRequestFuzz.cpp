// Fuzzes the inspector's HTTP server with the bytes a client sends on one connection: the request
// lines, headers, query strings and bodies, answered by the server's own routes and checks
// (VistaInspectorServer::Answer()), without a socket. In the input, @HOST@ stands for the address
// and port served and @TOKEN@ for the run's token, so that the fuzzer reaches past both checks.
// Every answer must be an HTTP response that no other site may show in a frame; without the
// served Host header nothing is answered with success, and without the token the run is never
// paused.
#include "FuzzChecks.h"

#include <VistaInspector/VistaInspector.h>
#include <VistaInspector/VistaInspectorServer.h>
#include <VistaInspector/VistaInspectorSnapshot.h>

#include <httplib.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace {
[[noreturn]] void Fault(const std::string& strWhat, const std::string& strDetail) {
    FuzzFault("InspectorRequestFuzz", strWhat, strDetail);
}

// A connection whose requests are a string and whose answers are collected. Once an event
// stream's headers are written, every later write fails, as for a page that went away, so that no
// stream is kept open; each calls fnOnEvents first, which offers a snapshot, so that a stream
// waiting for one (the first page to watch drops the one before) need not wait for long.
class StringStream : public httplib::Stream {
public:
    StringStream(std::string strInput, std::function<void()> fnOnEvents)
        : m_strInput(std::move(strInput)), m_fnOnEvents(std::move(fnOnEvents)) {}

    bool is_readable() const override { return m_nRead < m_strInput.size(); }
    bool is_writable() const override { return !m_bInEvents; }
    ssize_t read(char* pcBuffer, std::size_t nSize) override {
        const std::size_t nCount = std::min(nSize, m_strInput.size() - m_nRead);
        std::memcpy(pcBuffer, m_strInput.data() + m_nRead, nCount);
        m_nRead += nCount;
        return static_cast<ssize_t>(nCount);
    }
    ssize_t write(const char* pcData, std::size_t nSize) override {
        if (m_bInEvents) {
            m_fnOnEvents();
            return -1;
        }
        m_strOutput.append(pcData, nSize);
        // Only the event stream is sent in chunks; with a Range header it is a multipart answer.
        const std::size_t nStream = m_strOutput.find("Transfer-Encoding: chunked");
        if (nStream != std::string::npos &&
            m_strOutput.find("\r\n\r\n", nStream) != std::string::npos) {
            m_bInEvents = true;
            m_fnOnEvents();
        }
        return static_cast<ssize_t>(nSize);
    }
    void get_remote_ip_and_port(std::string& rstrIp, int& rnPort) const override {
        rstrIp = "127.0.0.1";
        rnPort = 50000;
    }
    void get_local_ip_and_port(std::string& rstrIp, int& rnPort) const override {
        rstrIp = "127.0.0.1";
        rnPort = 50001;
    }
    socket_t socket() const override { return INVALID_SOCKET; }

    const std::string& GetOutput() const { return m_strOutput; }

private:
    std::string m_strInput;
    std::size_t m_nRead = 0;
    std::function<void()> m_fnOnEvents;
    std::string m_strOutput;
    bool m_bInEvents = false;
};

std::string Replaced(std::string strText, const std::string& strMark, const std::string& strBy) {
    for (std::size_t n = strText.find(strMark); n != std::string::npos;
         n = strText.find(strMark, n + strBy.size()))
        strText.replace(n, strMark.size(), strBy);
    return strText;
}

struct Served {
    Served() : oInspector([]() { return std::string("[]"); }) {
        pServer = std::make_unique<VistaInspectorServer>(oInspector, "127.0.0.1", "fuzz-token");
        std::string strError;
        if (!pServer->Start(0, strError))
            Fault("start", strError);
        strHost = "127.0.0.1:" + std::to_string(pServer->GetPort());
        pServer->SetGraphs(pGraphs);
    }
    // A snapshot, seconds after the last, so that the events keep no history.
    void Offer() {
        auto pSnapshot = std::make_shared<VistaInspectorSnapshot>();
        pSnapshot->pGraphs = pGraphs;
        dWall += 100.0;
        pSnapshot->dWallSeconds = dWall;
        if (!pServer->Offer(pSnapshot))
            Fault("offer", "the slot was held");
    }
    std::string Answer(const std::string& strRequest) {
        StringStream oStream(strRequest, [this]() { Offer(); });
        pServer->Answer(oStream);
        return oStream.GetOutput();
    }

    VistaInspector oInspector;
    std::shared_ptr<VistaInspectorGraphs> pGraphs = std::make_shared<VistaInspectorGraphs>();
    std::unique_ptr<VistaInspectorServer> pServer;
    std::string strHost;
    double dWall = 0.0;
};

// The status of every response in the output; false when the output is not a series of them.
bool ReadStatuses(const std::string& strOutput, std::string& rstrStatuses) {
    std::size_t nAt = 0;
    while (nAt < strOutput.size()) {
        if (strOutput.compare(nAt, 9, "HTTP/1.1 ") != 0 || strOutput.size() < nAt + 12)
            return false;
        const std::string strStatus = strOutput.substr(nAt + 9, 3);
        rstrStatuses += strStatus + " ";
        // No page elsewhere may show any answer in a frame; "100 Continue" is no answer.
        const std::size_t nHeadersEnd = strOutput.find("\r\n\r\n", nAt);
        const std::size_t nFrame = strOutput.find("\r\nX-Frame-Options: DENY\r\n", nAt);
        if (strStatus != "100" && (nFrame == std::string::npos || nFrame > nHeadersEnd))
            Fault("an answer that may be shown in a frame", strOutput.substr(nAt, 200));
        const std::size_t nNext = strOutput.find("\r\nHTTP/1.1 ", nAt + 1);
        nAt = nNext == std::string::npos ? strOutput.size() : nNext + 2;
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
    static Served SoServed;
    // Each input begins unpaused.
    const std::string strResume = "POST /api/resume HTTP/1.1\r\nHost: " + SoServed.strHost +
                                  "\r\nX-Inspector-Token: fuzz-token\r\nContent-Length: 0\r\n\r\n";
    if (SoServed.Answer(strResume).compare(0, 12, "HTTP/1.1 200") != 0)
        Fault("resume", "the harness's own request was refused");

    const std::string strInput(reinterpret_cast<const char*>(pData), nSize);
    const std::string strRequests =
        Replaced(Replaced(strInput, "@HOST@", SoServed.strHost), "@TOKEN@", "fuzz-token");
    const std::string strOutput = SoServed.Answer(strRequests);
    if (SoServed.pServer->GetWatchers() != 0)
        Fault("an event stream still counted after its connection ended",
              strRequests.substr(0, 200));
    std::string strStatuses;
    if (!ReadStatuses(strOutput, strStatuses))
        Fault("an answer that is not HTTP", strOutput.substr(0, 200));
    const bool bHost = strRequests.find(SoServed.strHost) != std::string::npos;
    if (!bHost && strStatuses.find('2') == 0)
        Fault("answered another host", strStatuses);
    if (!bHost && strStatuses.find(" 2") != std::string::npos)
        Fault("answered another host", strStatuses);
    if (strRequests.find("fuzz-token") == std::string::npos && SoServed.oInspector.GetIsPaused())
        Fault("paused without the token", strRequests.substr(0, 200));
    return 0;
}
