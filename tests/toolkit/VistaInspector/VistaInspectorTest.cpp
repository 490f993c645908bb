#include "common/TestCases.h"
#include "common/TestNodes.h"

#include <VistaDataFlowNet/VdfnGraph.h>
#include <VistaInspector/VistaInspector.h>
#include <VistaInspector/VistaInspectorLayout.h>
#include <VistaInspector/VistaInspectorServer.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

// The frame loop's side of the inspector, with its server on a free port of 127.0.0.1: what it
// asks of the graphs with and without a page, and pause, resume and step as the page sends them.

namespace {
// Only a guard against a hang: every wait ends on an event or a state.
constexpr std::chrono::seconds SoHangGuard(30);

// One request on its own connection; the whole response.
std::string Exchange(int nPort, const std::string& strRequest) {
    const int nSocket = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in oAddress{};
    oAddress.sin_family = AF_INET;
    oAddress.sin_port = htons(static_cast<std::uint16_t>(nPort));
    oAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string strResponse;
    // A failed connection leaves the response empty, which a caller can tell from an answer.
    if (connect(nSocket, reinterpret_cast<const sockaddr*>(&oAddress), sizeof oAddress) == 0) {
        // Without MSG_NOSIGNAL, sending to a connection the server has closed would raise SIGPIPE
        // and end the whole test program.
        send(nSocket, strRequest.data(), strRequest.size(), MSG_NOSIGNAL);
        char acBuffer[4096];
        // Reads until the server closes the connection (0) or an error occurs (-1). The requests
        // therefore ask for "Connection: close"; on a connection kept open this loop would go on
        // waiting.
        for (ssize_t nRead; (nRead = recv(nSocket, acBuffer, sizeof acBuffer, 0)) > 0;)
            strResponse.append(acBuffer, static_cast<std::size_t>(nRead));
    }
    close(nSocket);
    return strResponse;
}

class VistaInspectorTest : public testing::Test {
protected:
    void SetUp() override {
        std::vector<VdfnGraph::Node> vecNodes;
        // A plain pointer for use by the tests; ownership goes to the vector and from there to the
        // graph.
        m_pSource = new TestSourceNode;
        m_pSource->SetNameForNameable("source");
        m_pSource->SetEvaluationFlag(true);
        vecNodes.push_back({std::unique_ptr<IVdfnNode>(m_pSource), "Source"});
        auto* pSink = new TestSinkNode;
        pSink->SetNameForNameable("sink");
        vecNodes.push_back({std::unique_ptr<IVdfnNode>(pSink), "Sink"});
        // Without edges the sink's in-port stays unconnected, which makes it the invalid node the
        // tests look for.
        m_pGraph = std::make_unique<VdfnGraph>("g.xml", std::move(vecNodes),
                                               std::vector<VdfnGraph::Edge>());
        std::string strError;
        // Port 0 lets the system choose a free one, so tests running side by side do not collide;
        // the number is then read from the URL.
        ASSERT_TRUE(m_oInspector.Start("127.0.0.1", 0, strError)) << strError;
        const std::string strUrl = m_oInspector.GetUrl();
        // Also guards the next line, which cuts off a prefix of just this length before converting
        // the rest.
        ASSERT_EQ(strUrl.rfind("http://127.0.0.1:", 0), 0u) << strUrl;
        m_nPort = std::stoi(strUrl.substr(std::string("http://127.0.0.1:").size()));
        // SetGraphs() writes its reports on invalid nodes to stderr; they are caught here so that
        // a test can compare them.
        testing::internal::CaptureStderr();
        m_oInspector.SetGraphs({m_pGraph.get()});
        m_strReports = testing::internal::GetCapturedStderr();
    }

    // The token goes with each request made this way, GET or POST. The zero length tells the
    // server that a POST has no body to wait for.
    std::string Request(const std::string& strMethod, const std::string& strPath) const {
        return Exchange(m_nPort, strMethod + " " + strPath +
                                     " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(m_nPort) +
                                     "\r\nX-Inspector-Token: " + m_oInspector.GetToken() +
                                     "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    }

    // A page's event stream, once the inspector counts it as watching.
    int OpenEvents() const {
        const int nSocket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in oAddress{};
        oAddress.sin_family = AF_INET;
        oAddress.sin_port = htons(static_cast<std::uint16_t>(m_nPort));
        oAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(connect(nSocket, reinterpret_cast<const sockaddr*>(&oAddress), sizeof oAddress),
                  0);
        const std::string strRequest =
            "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(m_nPort) + "\r\n\r\n";
        send(nSocket, strRequest.data(), strRequest.size(), MSG_NOSIGNAL);
        WaitUntilWatched(m_oInspector);
        return nSocket;
    }

    // Ends a timed frame as the frame loop does: a snapshot the server could not take at once
    // (a page's request held its slot) is offered again in the next frame, here the same one.
    void EndTimedFrame(std::uint64_t nFrame, double dTime) {
        m_oInspector.EndFrame(nFrame, dTime, 0.001);
        WaitUntil([&]() {
            if (m_oInspector.GetFrameProbe() != VistaInspector::PROBE_TIME)
                return true;
            m_oInspector.EndFrame(nFrame, dTime, 0.001);
            return false;
        });
    }

    // Asks until fnDone holds; the guard only ends a hang, which fails the test.
    static void WaitUntil(const std::function<bool()>& fnDone) {
        const auto tGuard = std::chrono::steady_clock::now() + SoHangGuard;
        while (!fnDone()) {
            if (std::chrono::steady_clock::now() >= tGuard) {
                ADD_FAILURE() << "still waiting after the hang guard";
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Until the inspector counts a page as watching.
    static void WaitUntilWatched(const VistaInspector& rInspector) {
        WaitUntil([&]() { return rInspector.GetIsWatched(); });
    }

    // The answer to /api/graphs, which must be a 200.
    nlohmann::json GetGraphs() const {
        const std::string strResponse = Request("GET", "/api/graphs");
        EXPECT_EQ(strResponse.rfind("HTTP/1.1 200", 0), 0u) << strResponse;
        return nlohmann::json::parse(strResponse.substr(strResponse.find("\r\n\r\n") + 4));
    }

    // A graph of one source node of that name.
    static std::unique_ptr<VdfnGraph> OneSourceGraph(const std::string& strFile,
                                                     const std::string& strNode) {
        std::vector<VdfnGraph::Node> vecNodes;
        auto* pSource = new TestSourceNode;
        pSource->SetNameForNameable(strNode);
        vecNodes.push_back({std::unique_ptr<IVdfnNode>(pSource), "Source"});
        return std::make_unique<VdfnGraph>(strFile, std::move(vecNodes),
                                           std::vector<VdfnGraph::Edge>());
    }

    // The first event of the stream; closes it.
    static nlohmann::json ReadFirstEvent(int nSocket) {
        const auto tGuard = std::chrono::steady_clock::now() + SoHangGuard;
        std::string strStream;
        char acBuffer[4096];
        while (strStream.find("\n\n", strStream.find("data: ")) == std::string::npos) {
            // Polled, so that a stream that sends nothing cannot block past the guard.
            const auto nLeft = std::chrono::duration_cast<std::chrono::milliseconds>(
                tGuard - std::chrono::steady_clock::now());
            pollfd oPoll{nSocket, POLLIN, 0};
            if (nLeft.count() <= 0 || poll(&oPoll, 1, static_cast<int>(nLeft.count())) <= 0)
                break;
            const ssize_t nRead = recv(nSocket, acBuffer, sizeof acBuffer, 0);
            if (nRead <= 0)
                break;
            strStream.append(acBuffer, static_cast<std::size_t>(nRead));
        }
        close(nSocket);
        const std::size_t nData = strStream.find("data: ");
        if (nData == std::string::npos) {
            ADD_FAILURE() << "no event in: " << strStream;
            return nlohmann::json();
        }
        return nlohmann::json::parse(
            strStream.substr(nData + 6, strStream.find('\n', nData) - nData - 6));
    }

    // Owned by m_pGraph.
    TestSourceNode* m_pSource = nullptr;
    // Declared before the inspector, which holds a plain pointer to it. Members are destroyed in
    // reverse order, so the inspector goes first and never sees a dead graph.
    std::unique_ptr<VdfnGraph> m_pGraph;
    VistaInspector m_oInspector{[]() { return std::string("[]"); }};
    int m_nPort = -1;
    std::string m_strReports;
};

bool EndsWith(const std::string& strText, const std::string& strEnd) {
    // The size comes first: for a text shorter than its ending, the subtraction would wrap round
    // to a huge position.
    return strText.size() >= strEnd.size() &&
           strText.compare(strText.size() - strEnd.size(), strEnd.size(), strEnd) == 0;
}
} // namespace

TEST_F(VistaInspectorTest, WithoutAPageTheGraphsRunPlainAndEveryFrameIsAnEvaluationTurn) {
    EXPECT_FALSE(m_oInspector.GetIsWatched());
    for (int n = 0; n < 3; ++n) {
        EXPECT_EQ(m_oInspector.GetFrameProbe(), VistaInspector::PROBE_NONE);
        EXPECT_TRUE(m_oInspector.TakeEvaluationTurn());
        m_oInspector.EndFrame(n, n * 0.01, 0.001);
    }
    // Setting the graphs prepared them: the invalid sink is known, and reported once.
    EXPECT_EQ(m_strReports,
              "g.xml: node 'sink' (Sink) is not valid: in-port 'in' is not connected\n");
    const nlohmann::json oGraphs = GetGraphs();
    EXPECT_EQ(oGraphs["revision"], 1);
    ASSERT_EQ(oGraphs["graphs"].size(), 1u);
    EXPECT_EQ(oGraphs["graphs"][0]["nodes"][1]["reason"], "in-port 'in' is not connected");
    EXPECT_EQ(oGraphs["graphs"][0]["nodes"][0]["ports"], nlohmann::json::parse("[\"out\"]"));
}

TEST_F(VistaInspectorTest, PauseHoldsTheEvaluationStepGivesOneTurnResumeGoesOn) {
    EXPECT_TRUE(EndsWith(Request("POST", "/api/pause"), "{\"paused\":true}"));
    EXPECT_TRUE(m_oInspector.GetIsPaused());
    // Asked twice, since a refused turn must not count as one taken and let the next through.
    EXPECT_FALSE(m_oInspector.TakeEvaluationTurn());
    EXPECT_FALSE(m_oInspector.TakeEvaluationTurn());
    // Steps add up: two requests give two turns and the third is refused. The answer still says
    // paused, as a step does not end the pause.
    EXPECT_TRUE(EndsWith(Request("POST", "/api/step"), "{\"paused\":true}"));
    EXPECT_TRUE(EndsWith(Request("POST", "/api/step"), "{\"paused\":true}"));
    EXPECT_TRUE(m_oInspector.TakeEvaluationTurn());
    EXPECT_TRUE(m_oInspector.TakeEvaluationTurn());
    EXPECT_FALSE(m_oInspector.TakeEvaluationTurn());
    EXPECT_TRUE(EndsWith(Request("POST", "/api/resume"), "{\"paused\":false}"));
    // After the resume, turns are no longer counted, so asking again succeeds as well.
    EXPECT_TRUE(m_oInspector.TakeEvaluationTurn());
    EXPECT_TRUE(m_oInspector.TakeEvaluationTurn());
}

TEST_F(VistaInspectorTest, StepsNotTakenInAPauseAreDroppedWhenItEnds) {
    Request("POST", "/api/pause");
    // Two steps are ordered and none is taken before the resume. Had they been kept, the first
    // turn of the second pause would be granted.
    Request("POST", "/api/step");
    Request("POST", "/api/step");
    Request("POST", "/api/resume");
    EXPECT_TRUE(m_oInspector.TakeEvaluationTurn());
    Request("POST", "/api/pause");
    EXPECT_FALSE(m_oInspector.TakeEvaluationTurn());
}

// A second inspector, as another run's, must not share the port and take part of the requests.
TEST_F(VistaInspectorTest, APortInUseIsNotSharedWithASecondServer) {
    VistaInspector oSecond([]() { return std::string("[]"); });
    std::string strError;
    // The fixture's server holds m_nPort for the whole test, so this start has to fail and say
    // why.
    EXPECT_FALSE(oSecond.Start("127.0.0.1", m_nPort, strError));
    EXPECT_EQ(strError, "cannot serve the inspector on 127.0.0.1:" + std::to_string(m_nPort) +
                            ": the port is taken or the address is not one of this machine");
}

// Graphviz cannot be interrupted, and a large graph can keep it busy for a minute: a page that
// asked for the pictures must not keep the run from ending meanwhile.
TEST_F(VistaInspectorTest, ALayoutInProgressDoesNotHoldTheEndOfTheRun) {
    // Two signals: oStarted tells the test that the layout is running, oRelease lets the layout
    // finish.
    std::promise<void> oStarted;
    std::promise<void> oRelease;
    // Shared because the engine is stored as a copyable function object and a plain future cannot
    // be copied. The lambda holds its own copy, so its wait does not depend on this local
    // variable.
    const std::shared_future<void> oReleased = oRelease.get_future().share();
    // The engine is set for the whole class and not for one inspector, so it has to be put back
    // before the test ends.
    VistaInspectorLayout::SetEngineForTests(
        [&oStarted, oReleased](const std::string&,
                               const std::vector<VistaInspectorLayout::NodeMark>&) {
            // A promise can be set only once, so the engine may be called only once: one graph and
            // one request for the pictures.
            oStarted.set_value();
            oReleased.wait();
            return std::string("<svg/>");
        });
    // On the heap, so that the test can end its life at a chosen point with reset().
    auto pInspector = std::make_unique<VistaInspector>([]() { return std::string("[]"); });
    std::string strError;
    ASSERT_TRUE(pInspector->Start("127.0.0.1", 0, strError)) << strError;
    const std::string strUrl = pInspector->GetUrl();
    const int nPort = std::stoi(strUrl.substr(std::string("http://127.0.0.1:").size()));
    testing::internal::CaptureStderr();
    pInspector->SetGraphs({m_pGraph.get()});
    testing::internal::GetCapturedStderr();
    std::string strResponse;
    // Exchange() blocks until the server closes the connection, so the page needs its own thread
    // while this one ends the inspector.
    std::thread oPage([&strResponse, nPort]() {
        strResponse =
            Exchange(nPort, "GET /api/graphs HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(nPort) +
                                "\r\nConnection: close\r\n\r\n");
    });
    // Waits until the engine is really at work; otherwise the reset could come before the request
    // and the test would show nothing.
    EXPECT_EQ(oStarted.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
    // The run ends with the layout still running; were it waited for, this would never return
    // (the test's time limit catches that).
    pInspector.reset();
    // Joined before strResponse is read, as the other thread writes it. The layout is still held
    // at this point, so the page must have been let go by the server's end alone.
    oPage.join();
    VistaInspectorLayout::SetEngineForTests({});
    // Comes last on purpose: released any earlier, the layout could have finished in time and
    // hidden a wait for it.
    oRelease.set_value();
    // The page either got its answer or lost its connection as the server stopped.
    if (!strResponse.empty()) {
        EXPECT_EQ(strResponse.rfind("HTTP/1.1 503", 0), 0u) << strResponse;
        EXPECT_TRUE(EndsWith(strResponse, "refused: the run is ending\n")) << strResponse;
    }
}

// A page loaded before the graphs are known finds every key it shows, and one open when the run
// ends is told so as its stream's last event.
TEST_F(VistaInspectorTest, APageLearnsOfTheRunBeforeItsGraphsAndAtItsEnd) {
    auto pInspector = std::make_unique<VistaInspector>([]() { return std::string("[]"); });
    std::string strError;
    ASSERT_TRUE(pInspector->Start("127.0.0.1", 0, strError)) << strError;
    const int nPort =
        std::stoi(pInspector->GetUrl().substr(std::string("http://127.0.0.1:").size()));
    const std::string strHost = "Host: 127.0.0.1:" + std::to_string(nPort) + "\r\n";
    const std::string strResponse =
        Exchange(nPort, "GET /api/graphs HTTP/1.1\r\n" + strHost + "Connection: close\r\n\r\n");
    EXPECT_EQ(nlohmann::json::parse(strResponse.substr(strResponse.find("\r\n\r\n") + 4)),
              nlohmann::json::parse(R"({"revision":0,"reload":"","graphs":[]})"));

    std::string strStream;
    std::thread oPage([&strStream, nPort, strHost]() {
        strStream = Exchange(nPort, "GET /api/events HTTP/1.1\r\n" + strHost + "\r\n");
    });
    WaitUntilWatched(*pInspector);
    ASSERT_TRUE(pInspector->GetIsWatched());
    pInspector.reset();
    oPage.join();
    // The end event, then the chunked answer's last chunk: the stream ends whole.
    EXPECT_TRUE(EndsWith(strStream, "\r\nevent: end\ndata: {}\n\n\r\n0\r\n\r\n")) << strStream;
}

// The end of the run wakes the workers that wait for slow clients by shutting their connections
// down, and no other socket of the process: here one that a script's server accepted on the
// same port number of another loopback address, which the run must leave working.
TEST_F(VistaInspectorTest, TheEndOfTheRunShutsDownItsOwnConnectionsAlone) {
    // A picture larger than any socket buffer: the worker writing it waits for its client.
    VistaInspectorLayout::SetEngineForTests(
        [](const std::string&, const std::vector<VistaInspectorLayout::NodeMark>&) {
            return std::string(std::size_t(16) << 20, 'x');
        });
    auto pInspector = std::make_unique<VistaInspector>([]() { return std::string("[]"); });
    std::string strError;
    ASSERT_TRUE(pInspector->Start("127.0.0.1", 0, strError)) << strError;
    const int nPort =
        std::stoi(pInspector->GetUrl().substr(std::string("http://127.0.0.1:").size()));
    testing::internal::CaptureStderr();
    pInspector->SetGraphs({m_pGraph.get()});
    testing::internal::GetCapturedStderr();

    sockaddr_in oOther{};
    oOther.sin_family = AF_INET;
    oOther.sin_port = htons(static_cast<std::uint16_t>(nPort));
    oOther.sin_addr.s_addr = htonl(INADDR_LOOPBACK + 1);
    const int nListener = socket(AF_INET, SOCK_STREAM, 0);
    // An earlier run's connection on that address may still be in TIME_WAIT.
    const int nYes = 1;
    setsockopt(nListener, SOL_SOCKET, SO_REUSEADDR, &nYes, sizeof nYes);
    ASSERT_EQ(bind(nListener, reinterpret_cast<const sockaddr*>(&oOther), sizeof oOther), 0)
        << std::strerror(errno);
    ASSERT_EQ(listen(nListener, 1), 0);
    const int nClient = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(connect(nClient, reinterpret_cast<const sockaddr*>(&oOther), sizeof oOther), 0);
    const int nAccepted = accept(nListener, nullptr, nullptr);
    ASSERT_GE(nAccepted, 0);

    // A page that asks for the graphs and reads no more than the answer's first byte.
    const int nSlow = socket(AF_INET, SOCK_STREAM, 0);
    const int nSmall = 4096;
    setsockopt(nSlow, SOL_SOCKET, SO_RCVBUF, &nSmall, sizeof nSmall);
    sockaddr_in oServed = oOther;
    oServed.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(nSlow, reinterpret_cast<const sockaddr*>(&oServed), sizeof oServed), 0);
    const std::string strRequest =
        "GET /api/graphs HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(nPort) + "\r\n\r\n";
    send(nSlow, strRequest.data(), strRequest.size(), MSG_NOSIGNAL);
    char c = 0;
    ASSERT_EQ(recv(nSlow, &c, 1, MSG_PEEK), 1);
    pInspector.reset();
    VistaInspectorLayout::SetEngineForTests({});

    EXPECT_EQ(send(nAccepted, "a", 1, MSG_NOSIGNAL), 1) << std::strerror(errno);
    EXPECT_EQ(recv(nClient, &c, 1, 0), 1);
    EXPECT_EQ(c, 'a');
    EXPECT_EQ(send(nClient, "b", 1, MSG_NOSIGNAL), 1) << std::strerror(errno);
    EXPECT_EQ(recv(nAccepted, &c, 1, 0), 1);
    EXPECT_EQ(c, 'b');
    for (const int nSocket : {nSlow, nAccepted, nClient, nListener})
        close(nSocket);
}

TEST_F(VistaInspectorTest, NamesThatAreNotUtf8StillMakeAPage) {
    const std::unique_ptr<VdfnGraph> pGraph = OneSourceGraph("gr\xe9ph.xml", "caf\xe9");
    m_oInspector.SetGraphs({pGraph.get()}, "reload failed: \xff");
    const nlohmann::json oGraphs = GetGraphs();
    EXPECT_EQ(oGraphs["graphs"][0]["name"], "gr\xef\xbf\xbdph.xml");
    EXPECT_EQ(oGraphs["graphs"][0]["nodes"][0]["name"], "caf\xef\xbf\xbd");
    EXPECT_EQ(oGraphs["reload"], "reload failed: \xef\xbf\xbd");
    m_oInspector.SetGraphs({m_pGraph.get()});
}

// Graphviz passes text that looks like an entity into the SVG as it stands.
TEST_F(VistaInspectorTest, NamesThatLookLikeEntitiesShowAsTheyAreInThePicture) {
    const std::unique_ptr<VdfnGraph> pGraph = OneSourceGraph("g.xml", "R&D &amp; &#233;");
    m_oInspector.SetGraphs({pGraph.get()});
    const std::string strSvg = GetGraphs()["graphs"][0]["svg"];
    EXPECT_NE(strSvg.find(">R&amp;D &amp;amp; &amp;#233; (Source)</text>"), std::string::npos)
        << strSvg;
    m_oInspector.SetGraphs({m_pGraph.get()});
}

TEST_F(VistaInspectorTest, AnOpenPageGetsCountedRunsTimedOnesAtMostTwentyTimesASecondAndEvents) {
    const int nSocket = OpenEvents();
    ASSERT_TRUE(m_oInspector.GetIsWatched());

    // The first frame is timed; those right after it only counted.
    EXPECT_EQ(m_oInspector.GetFrameProbe(), VistaInspector::PROBE_TIME);
    m_pGraph->EvaluateGraph(0.0, VdfnGraph::PROBE_TIME);
    EndTimedFrame(0, 0.0);
    EXPECT_EQ(m_oInspector.GetFrameProbe(), VistaInspector::PROBE_COUNT);
    m_oInspector.EndFrame(1, 0.01, 0.001);

    // The snapshot of the timed frame reaches the page.
    const nlohmann::json oEvent = ReadFirstEvent(nSocket);
    EXPECT_EQ(oEvent["frame"], 0);
    EXPECT_EQ(oEvent["nodes"][0]["evaluations"], 1);
    EXPECT_EQ(oEvent["nodes"][0]["valid"], true);
    EXPECT_EQ(oEvent["nodes"][1]["valid"], false);
    EXPECT_EQ(oEvent["values"], nlohmann::json::parse("[[0,0]]"));
}

// No snapshot is taken while no page watches, so the one the last page saw is out of date.
TEST_F(VistaInspectorTest, APageOpenedLaterStartsFromAFrameAfterIt) {
    const int nFirst = OpenEvents();
    ASSERT_EQ(m_oInspector.GetFrameProbe(), VistaInspector::PROBE_TIME);
    EndTimedFrame(0, 0.0);
    EXPECT_EQ(ReadFirstEvent(nFirst)["frame"], 0);
    WaitUntil([&]() { return !m_oInspector.GetIsWatched(); });
    ASSERT_FALSE(m_oInspector.GetIsWatched());
    for (int nFrame = 1; nFrame < 5; ++nFrame) {
        EXPECT_EQ(m_oInspector.GetFrameProbe(), VistaInspector::PROBE_NONE);
        m_oInspector.EndFrame(nFrame, nFrame * 0.01, 0.001);
    }

    const int nSecond = OpenEvents();
    // The next timed frame, once the sampling interval since frame 0 has passed.
    WaitUntil([&]() { return m_oInspector.GetFrameProbe() == VistaInspector::PROBE_TIME; });
    EndTimedFrame(5, 0.05);
    EXPECT_EQ(ReadFirstEvent(nSecond)["frame"], 5);
}

namespace {
// One Host header with the address and port of the server it is sent to, and whether it must be
// accepted.
struct HostCase : NamedCase {
    const char* pcHost;
    const char* pcAddress;
    int nPort;
    bool bServed;
};
} // namespace

// Has no set-up, as the check is a static function of its three arguments.
class VistaInspectorHostTest : public testing::TestWithParam<HostCase> {};

// Against DNS rebinding only the address served is taken, as a browser writes it.
TEST_P(VistaInspectorHostTest, OnlyTheAddressServedIsTaken) {
    const HostCase& rCase = GetParam();
    EXPECT_EQ(VistaInspectorServer::IsHostServed(rCase.pcHost, rCase.pcAddress, rCase.nPort),
              rCase.bServed);
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, VistaInspectorHostTest,
    testing::Values(HostCase{{"AddressAndPort"}, "127.0.0.1:8080", "127.0.0.1", 8080, true},
                    HostCase{{"OtherPort"}, "127.0.0.1:8081", "127.0.0.1", 8080, false},
                    HostCase{{"NoPort"}, "127.0.0.1", "127.0.0.1", 8080, false},
                    HostCase{{"NoPortForHttpOwn"}, "127.0.0.1", "127.0.0.1", 80, true},
                    HostCase{{"HttpOwnPortWritten"}, "127.0.0.1:80", "127.0.0.1", 80, true},
                    HostCase{{"NameOnHttpOwnPort"}, "localhost", "127.0.0.1", 80, false},
                    HostCase{{"Empty"}, "", "127.0.0.1", 80, false},
                    HostCase{{"AnyAddressLiteral"}, "10.0.0.5:8080", "0.0.0.0", 8080, true},
                    HostCase{{"AnyAddressLiteralOnHttpOwn"}, "10.0.0.5", "0.0.0.0", 80, true},
                    HostCase{{"AnyAddressName"}, "attacker.example", "0.0.0.0", 80, false}),
    CaseName());
