#include "DfnsphereProcess.h"
#include "HttpExchange.h"
#include "TextLines.h"
#include "common/TestCases.h"
#include "common/TestDirectory.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// --inspect through HTTP, as clients that mean harm would use it, while the run goes on: what is
// refused and how, and that none of it changes the run (its trace) or keeps it from ending on
// SIGTERM.

namespace {
using Args = std::vector<std::string>;

// Must match what dfnsphere prints, since the port is read from the digits right after it.
const char* const SpcUrlPrefix = "inspector: http://127.0.0.1:";

// The port that the run's standard error says the inspector serves, or -1.
int ServedPort(const std::string& strErr) {
    const std::size_t nAt = strErr.find(SpcUrlPrefix);
    return nAt == std::string::npos
               ? -1
               : std::stoi(strErr.substr(nAt + std::string(SpcUrlPrefix).size()));
}

// Shared by the inspected run and the plain one it is compared with, so an option that affects the
// frames belongs here. The fixed step and the seed make the two comparable. There is no --frames:
// an inspected run goes on until SIGTERM, and the plain run adds its own limit.
Args RunArgs(const std::string& strTrace) {
    const std::string strExamples = DfnsphereProcess::GetExamplesDirectory();
    return {"--offscreen", "--size",
            "160x120",     "--fixed-step",
            "0.01",        "--seed",
            "7",           "--trace",
            strTrace,      strExamples + "/random_color/random_color.xml",
            "--graph",     DfnsphereProcess::GetDataDirectory() + "/color_and_motion.xml"};
}

// A run with the inspector on a free port.
class InspectedRun {
public:
    explicit InspectedRun(const std::string& strTrace) {
        Args vecArgs = RunArgs(strTrace);
        vecArgs.push_back("--inspect");
        vecArgs.push_back("0");
        // The examples' scripts are named relative to the repository root.
        DfnsphereOptions oOptions;
        oOptions.strWorkingDirectory = DfnsphereProcess::GetExamplesDirectory() + "/..";
        m_pProcess = std::make_unique<DfnsphereProcess>(vecArgs, oOptions);
        if (!m_pProcess->WaitForError("/\n", 30 * DfnsphereProcess::GetTimeScale()))
            return;
        m_nPort = ServedPort(m_pProcess->GetError());
    }

    int GetPort() const { return m_nPort; }
    DfnsphereProcess& GetProcess() { return *m_pProcess; }
    std::string Host() const { return "127.0.0.1:" + std::to_string(m_nPort); }

    // strHeaders must be whole lines, each ending in "\r\n", because the blank line that ends the
    // header section follows directly.
    std::string Request(const std::string& strMethod, const std::string& strPath,
                        const std::string& strHeaders = std::string()) const {
        return HttpExchange::Send(m_nPort, strMethod + " " + strPath +
                                               " HTTP/1.1\r\nHost: " + Host() +
                                               "\r\nConnection: close\r\n" + strHeaders + "\r\n");
    }
    // Reads the token from the served page: the 32 characters after the mark, or an empty string
    // if the page has no mark.
    std::string GetToken() const {
        const std::string strPage = Request("GET", "/");
        const std::string strMark = "name=\"inspector-token\" content=\"";
        const std::size_t nAt = strPage.find(strMark);
        return nAt == std::string::npos ? std::string() : strPage.substr(nAt + strMark.size(), 32);
    }

private:
    // Set before the constructor's early return, so GetProcess() can be used to report the error
    // output even when no port was found.
    std::unique_ptr<DfnsphereProcess> m_pProcess;
    int m_nPort = -1;
};

struct RequestCase : NamedCase {
    // "@HOST@" is replaced with the address served, "@TOKEN@" with the run's token,
    // "@TOKEN-PREFIX@" with the token without its last character.
    std::string strRequest;
    // NotHttp expects 0, a status no HTTP response carries.
    int nStatus;
    // The body exactly; "@HOST@" replaced as above. Empty: not compared.
    std::string strBody;
};

std::string Replaced(std::string strText, const std::string& strMark, const std::string& strBy) {
    for (std::size_t nAt = strText.find(strMark); nAt != std::string::npos;
         nAt = strText.find(strMark, nAt + strBy.size()))
        strText.replace(nAt, strMark.size(), strBy);
    return strText;
}

// One process serves all the cases, so they must not depend on their order. None may succeed in
// pausing the run: StepWhileRunning expects its 409 only because evaluation is going on.
class InspectorRequestTest : public testing::TestWithParam<RequestCase> {
protected:
    // The directory comes first because the run writes its trace there.
    static void SetUpTestSuite() {
        SpDirectory = new TestDirectory;
        SpRun = new InspectedRun(SpDirectory->GetFile("trace.jsonl"));
    }
    static void TearDownTestSuite() {
        // The run has no frame limit, so it has to be told to end. The checks are EXPECT, not
        // ASSERT, so that both objects are deleted even if one fails, the run before the directory
        // it writes to.
        SpRun->GetProcess().SendSignal(SIGTERM);
        DfnsphereResult oResult;
        EXPECT_TRUE(SpRun->GetProcess().WaitFor(60 * DfnsphereProcess::GetTimeScale(), oResult));
        EXPECT_EQ(oResult.nExitCode, 0) << oResult.strErr;
        delete SpRun;
        delete SpDirectory;
    }

    // Static because SetUpTestSuite and TearDownTestSuite run without a fixture object; those two
    // create and delete both objects.
    static TestDirectory* SpDirectory;
    static InspectedRun* SpRun;
};

TestDirectory* InspectorRequestTest::SpDirectory = nullptr;
InspectedRun* InspectorRequestTest::SpRun = nullptr;

const std::string SsClose = "Connection: close\r\n";

// nLines header lines "X-Padding-N: aaa...", nBytes each.
std::string ManyHeaderLines(int nLines, std::size_t nBytes) {
    std::string strLines;
    for (int n = 0; n < nLines; ++n) {
        const std::string strName = "X-Padding-" + std::to_string(n) + ": ";
        strLines += strName + std::string(nBytes - strName.size() - 2, 'a') + "\r\n";
    }
    return strLines;
}
} // namespace

TEST_P(InspectorRequestTest, AnswersAsItMust) {
    ASSERT_GT(SpRun->GetPort(), 0) << SpRun->GetProcess().GetError();
    const RequestCase& oCase = GetParam();
    std::string strRequest = Replaced(oCase.strRequest, "@HOST@", SpRun->Host());
    if (strRequest.find("@TOKEN") != std::string::npos) {
        const std::string strToken = SpRun->GetToken();
        strRequest = Replaced(strRequest, "@TOKEN@", strToken);
        strRequest =
            Replaced(strRequest, "@TOKEN-PREFIX@", strToken.substr(0, strToken.size() - 1));
    }
    const std::string strResponse = HttpExchange::Send(SpRun->GetPort(), strRequest);
    EXPECT_EQ(HttpExchange::GetStatus(strResponse), oCase.nStatus) << strResponse;
    if (!oCase.strBody.empty()) {
        EXPECT_EQ(HttpExchange::GetBody(strResponse),
                  Replaced(oCase.strBody, "@HOST@", SpRun->Host()));
    }
    // No page elsewhere may read what the inspector serves, nor show it in a frame.
    EXPECT_EQ(strResponse.find("Access-Control-Allow"), std::string::npos);
    // Every answer, also those the library makes itself (400, 414, 416).
    if (oCase.nStatus != 0) {
        EXPECT_NE(strResponse.find("X-Frame-Options: DENY\r\n"), std::string::npos);
        EXPECT_NE(strResponse.find("Content-Security-Policy: frame-ancestors 'none'\r\n"),
                  std::string::npos);
    }
    // What is served to a GET is never kept in a cache: the page carries the run's token.
    if (oCase.nStatus == 200 && strRequest.rfind("GET ", 0) == 0) {
        EXPECT_NE(strResponse.find("Cache-Control: no-store\r\n"), std::string::npos);
    }
    // Whatever came before, the page is still served.
    EXPECT_EQ(HttpExchange::GetStatus(SpRun->Request("GET", "/")), 200);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, InspectorRequestTest,
    testing::Values(
        RequestCase{"ThePage", "GET / HTTP/1.1\r\nHost: @HOST@\r\n" + SsClose + "\r\n", 200, ""},
        RequestCase{"TheScript",
                    "GET /inspector.js HTTP/1.1\r\nHost: @HOST@\r\n" + SsClose + "\r\n", 200, ""},
        RequestCase{"TheGraphs", "GET /api/graphs HTTP/1.1\r\nHost: @HOST@\r\n" + SsClose + "\r\n",
                    200, ""},
        RequestCase{"ForeignHost",
                    "GET / HTTP/1.1\r\nHost: attacker.example:80\r\n" + SsClose + "\r\n", 403,
                    "refused: the Host header is not @HOST@\n"},
        RequestCase{"LocalhostByNameIsForeignToo",
                    "GET /api/graphs HTTP/1.1\r\nHost: localhost\r\n" + SsClose + "\r\n", 403,
                    "refused: the Host header is not @HOST@\n"},
        RequestCase{"NoHost", "GET / HTTP/1.1\r\n" + SsClose + "\r\n", 403,
                    "refused: the Host header is not @HOST@\n"},
        RequestCase{"ForeignHostEvenWithTheToken",
                    "POST /api/pause HTTP/1.1\r\nHost: attacker.example\r\nX-Inspector-Token: "
                    "@TOKEN@\r\nContent-Length: 0\r\n" +
                        SsClose + "\r\n",
                    403, "refused: the Host header is not @HOST@\n"},
        RequestCase{"UnknownPath",
                    "GET /etc/passwd HTTP/1.1\r\nHost: @HOST@\r\n" + SsClose + "\r\n", 404,
                    "not found\n"},
        RequestCase{"PostWithoutToken",
                    "POST /api/pause HTTP/1.1\r\nHost: @HOST@\r\nContent-Length: 0\r\n" + SsClose +
                        "\r\n",
                    403, "refused: the request does not carry this run's token\n"},
        RequestCase{"PostWithAnotherToken",
                    "POST /api/resume HTTP/1.1\r\nHost: @HOST@\r\nX-Inspector-Token: "
                    "0123456789abcdef0123456789abcdef\r\nContent-Length: 0\r\n" +
                        SsClose + "\r\n",
                    403, "refused: the request does not carry this run's token\n"},
        // The whole token is compared, not as much of it as the request carries.
        RequestCase{"PostWithTheTokenAndMore",
                    "POST /api/resume HTTP/1.1\r\nHost: @HOST@\r\nX-Inspector-Token: "
                    "@TOKEN@0\r\nContent-Length: 0\r\n" +
                        SsClose + "\r\n",
                    403, "refused: the request does not carry this run's token\n"},
        RequestCase{"PostWithAPrefixOfTheToken",
                    "POST /api/resume HTTP/1.1\r\nHost: @HOST@\r\nX-Inspector-Token: "
                    "@TOKEN-PREFIX@\r\nContent-Length: 0\r\n" +
                        SsClose + "\r\n",
                    403, "refused: the request does not carry this run's token\n"},
        RequestCase{"StepWhileRunning",
                    "POST /api/step HTTP/1.1\r\nHost: @HOST@\r\nX-Inspector-Token: "
                    "@TOKEN@\r\nContent-Length: 0\r\n" +
                        SsClose + "\r\n",
                    409, "refused: step needs a paused evaluation\n"},
        RequestCase{"ResumeWhileRunning",
                    "POST /api/resume HTTP/1.1\r\nHost: @HOST@\r\nX-Inspector-Token: "
                    "@TOKEN@\r\nContent-Length: 0\r\n" +
                        SsClose + "\r\n",
                    200, "{\"paused\":false}"},
        RequestCase{"GetCannotPause",
                    "GET /api/pause HTTP/1.1\r\nHost: @HOST@\r\n" + SsClose + "\r\n", 404,
                    "not found\n"},
        RequestCase{"OversizedHeader",
                    "GET / HTTP/1.1\r\nHost: @HOST@\r\nX-Padding: " + std::string(100000, 'a') +
                        "\r\n" + SsClose + "\r\n",
                    400, "bad request\n"},
        // Each line within its limit, but so many that the head would fill the memory.
        RequestCase{"ManyHeaderLines",
                    "GET / HTTP/1.1\r\nHost: @HOST@\r\n" + SsClose + ManyHeaderLines(10, 8000) +
                        "\r\n",
                    400, "bad request\n"},
        RequestCase{"ManyHeaderLinesWithinTheLimit",
                    "GET /api/graphs HTTP/1.1\r\nHost: @HOST@\r\n" + SsClose +
                        ManyHeaderLines(60, 1000) + "\r\n",
                    200, ""},
        RequestCase{"OversizedUri",
                    "GET /" + std::string(100000, 'a') + " HTTP/1.1\r\nHost: @HOST@\r\n" + SsClose +
                        "\r\n",
                    414, ""},
        RequestCase{"OversizedBody",
                    "POST /api/pause HTTP/1.1\r\nHost: @HOST@\r\nX-Inspector-Token: "
                    "@TOKEN@\r\nContent-Length: 1000000\r\n" +
                        SsClose + "\r\n" + std::string(100000, 'a'),
                    413, ""},
        // Bodies are refused before they are read unless their length is given and small.
        RequestCase{"PostWithoutContentLength",
                    "POST /api/resume HTTP/1.1\r\nHost: @HOST@\r\nX-Inspector-Token: "
                    "@TOKEN@\r\n" +
                        SsClose + "\r\n",
                    411, "refused: a POST needs a Content-Length (0 will do)\n"},
        RequestCase{"ChunkedBody",
                    "POST /api/resume HTTP/1.1\r\nHost: @HOST@\r\nX-Inspector-Token: "
                    "@TOKEN@\r\nTransfer-Encoding: chunked\r\n" +
                        SsClose + "\r\n1000\r\n" + std::string(4096, 'a') + "\r\n",
                    411, "refused: a request body needs a Content-Length\n"},
        RequestCase{"BodyOfTheLargestSize",
                    "POST /api/resume HTTP/1.1\r\nHost: @HOST@\r\nX-Inspector-Token: "
                    "@TOKEN@\r\nContent-Length: 4096\r\n" +
                        SsClose + "\r\n" + std::string(4096, 'a'),
                    200, "{\"paused\":false}"},
        RequestCase{"BodyOneByteBeyondTheLargestSize",
                    "POST /api/resume HTTP/1.1\r\nHost: @HOST@\r\nX-Inspector-Token: "
                    "@TOKEN@\r\nContent-Length: 4097\r\n" +
                        SsClose + "\r\n" + std::string(4097, 'a'),
                    413, "refused: a request body may hold at most 4096 bytes\n"},
        RequestCase{"GetWithALargeBody",
                    "GET /api/graphs HTTP/1.1\r\nHost: @HOST@\r\nContent-Length: 100000\r\n" +
                        SsClose + "\r\n" + std::string(100000, 'a'),
                    413, "refused: a request body may hold at most 4096 bytes\n"},
        // Ranges the library cannot serve: it answers them itself, over what the routes set.
        RequestCase{"RangeBeyondThePage",
                    "GET / HTTP/1.1\r\nHost: @HOST@\r\nRange: bytes=100000-200000\r\n" + SsClose +
                        "\r\n",
                    416, ""},
        RequestCase{"RangeBeyondAnyLength",
                    "GET / HTTP/1.1\r\nHost: @HOST@\r\nRange: bytes=0-18446744073709551615\r\n" +
                        SsClose + "\r\n",
                    416, ""},
        RequestCase{"EmptyRangeOfTheGraphs",
                    "GET /api/graphs HTTP/1.1\r\nHost: @HOST@\r\nRange: bytes=5-3\r\n" + SsClose +
                        "\r\n",
                    416, ""},
        RequestCase{"NotHttp", std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11), 0,
                    ""}),
    CaseName());

namespace {
// Called only once a run has ended, when its last line is complete.
std::vector<std::string> TraceLines(const TestDirectory& oDirectory, const std::string& strName) {
    return SplitLines(oDirectory.Read(strName));
}

// The trace lines (one a frame) a run writes while the hostile clients are at it.
constexpr std::uint64_t SnHostileFrames = 150;

// The line must begin with the "frame" key: stoull stops at the first character after the digits,
// so {"frame":149,... gives 149. An empty trace also gives 0, the same as frame 0, so the caller
// rules it out first.
std::uint64_t LastFrame(const std::vector<std::string>& vecTrace) {
    if (vecTrace.empty())
        return 0;
    const std::string& strLast = vecTrace.back();
    return std::stoull(strLast.substr(std::string("{\"frame\":").size()));
}
} // namespace

TEST(InspectorE2ETest, HostileClientsChangeNothingInTheRunAndSigtermStillEndsIt) {
    TestDirectory oDirectory;
    InspectedRun oRun(oDirectory.GetFile("inspected.jsonl"));
    ASSERT_GT(oRun.GetPort(), 0) << oRun.GetProcess().GetError();
    const int nPort = oRun.GetPort();

    // Set once the run has ended: every client stops at once, none waits out a pause of its own.
    std::promise<void> oEnough;
    const std::shared_future<void> fEnough = oEnough.get_future().share();
    // A wait of zero seconds only polls: it is ready once set_value has been called.
    const auto fnEnough = [&fEnough]() {
        return fEnough.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    };
    // The clients use this function's locals by reference, so they must all be joined before it
    // returns.
    std::vector<std::thread> vecClients;
    // A request trickling in, a byte at a time.
    vecClients.emplace_back([&]() {
        const int nSocket = HttpExchange::Connect(nPort);
        const std::string strRequest = "GET / HTTP/1.1\r\nHost: " + oRun.Host() + "\r\nX-Slow: ";
        // The wait is both the pace and the stop signal: each 200 ms timeout sends one byte, about
        // five a second. The text starts over at its end, and as it contains no blank line, the
        // request is never completed.
        for (std::size_t n = 0;
             fEnough.wait_for(std::chrono::milliseconds(200)) == std::future_status::timeout; ++n)
            send(nSocket, &strRequest[n % strRequest.size()], 1, MSG_NOSIGNAL);
        close(nSocket);
    });
    // An event stream that is never read, with the smallest receive buffer.
    vecClients.emplace_back([&]() {
        const int nSocket = HttpExchange::Connect(nPort);
        // The kernel raises this to its own minimum. As nothing is read, the buffer soon fills and
        // the server can no longer get its events through.
        const int nSmall = 1;
        setsockopt(nSocket, SOL_SOCKET, SO_RCVBUF, &nSmall, sizeof nSmall);
        const std::string strRequest =
            "GET /api/events HTTP/1.1\r\nHost: " + oRun.Host() + "\r\n\r\n";
        send(nSocket, strRequest.data(), strRequest.size(), MSG_NOSIGNAL);
        // Keeps the unread connection open until the run has ended.
        fEnough.wait();
        close(nSocket);
    });
    // Many connections that say nothing, and oversized requests again and again.
    std::vector<int> vecIdle;
    // Only this thread touches vecIdle until it is joined, so no lock is needed. The sockets stay
    // open until the end, which keeps up to 500 connections in place.
    vecClients.emplace_back([&]() {
        for (int n = 0; n < 500 && !fnEnough(); ++n)
            vecIdle.push_back(HttpExchange::Connect(nPort));
    });
    vecClients.emplace_back([&]() {
        while (!fnEnough())
            HttpExchange::Send(nPort,
                               "GET / HTTP/1.1\r\nHost: " + oRun.Host() +
                                   "\r\nX-Big: " + std::string(200000, 'b') + "\r\n\r\n",
                               1.0);
    });

    // The run goes on meanwhile: its trace grows by frames. The deadline only guards a hang.
    const auto tGuard = std::chrono::steady_clock::now() +
                        std::chrono::duration<double>(60 * DfnsphereProcess::GetTimeScale());
    // Whole lines only: the run may be in the middle of writing one.
    const auto fnTracedLines = [&oDirectory]() {
        const std::string strTrace = oDirectory.Read("inspected.jsonl");
        return static_cast<std::uint64_t>(std::count(strTrace.begin(), strTrace.end(), '\n'));
    };
    // Running into the deadline is not reported here; the count of trace lines after the run shows
    // it.
    while (fnTracedLines() < SnHostileFrames && std::chrono::steady_clock::now() < tGuard)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Sent while the clients are still at work: they are released only after WaitFor, so the run
    // has to end with their connections open.
    oRun.GetProcess().SendSignal(SIGTERM);
    DfnsphereResult oResult;
    // Kept in a variable and asserted after the joins. An ASSERT here would return with threads
    // still joinable, and destroying those calls std::terminate.
    const bool bEnded = oRun.GetProcess().WaitFor(60 * DfnsphereProcess::GetTimeScale(), oResult);
    oEnough.set_value();
    for (std::thread& rClient : vecClients)
        rClient.join();
    for (const int nSocket : vecIdle)
        close(nSocket);
    ASSERT_TRUE(bEnded);
    EXPECT_EQ(oResult.nExitCode, 0) << oResult.strErr;
    EXPECT_GE(TraceLines(oDirectory, "inspected.jsonl").size(), SnHostileFrames)
        << "the run stopped making frames under the hostile clients";

    // The same frames without the inspector give the same trace.
    const std::vector<std::string> vecInspected = TraceLines(oDirectory, "inspected.jsonl");
    ASSERT_FALSE(vecInspected.empty());
    Args vecArgs = RunArgs(oDirectory.GetFile("plain.jsonl"));
    vecArgs.push_back("--frames");
    // Frames count from 0, so a trace that ends with frame 149 needs --frames 150.
    vecArgs.push_back(std::to_string(LastFrame(vecInspected) + 1));
    DfnsphereOptions oOptions;
    oOptions.strWorkingDirectory = DfnsphereProcess::GetExamplesDirectory() + "/..";
    const DfnsphereResult oPlain = DfnsphereProcess::Run(vecArgs, oOptions);
    ASSERT_EQ(oPlain.nExitCode, 0) << oPlain.strErr;
    // Holds only if both runs wrote the same lines in the same order, down to the last frame.
    EXPECT_EQ(vecInspected, TraceLines(oDirectory, "plain.jsonl"));
}

TEST(InspectorE2ETest, APortThatIsTakenEndsStartUpWith255AndOneLine) {
    // A listening socket of this test holds the port.
    const int nSocket = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in oAddress{};
    oAddress.sin_family = AF_INET;
    oAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in oAddress is still 0, so the system picks a free one; getsockname below tells
    // which.
    ASSERT_EQ(bind(nSocket, reinterpret_cast<const sockaddr*>(&oAddress), sizeof oAddress), 0);
    ASSERT_EQ(listen(nSocket, 1), 0);
    socklen_t nLength = sizeof oAddress;
    getsockname(nSocket, reinterpret_cast<sockaddr*>(&oAddress), &nLength);
    const std::string strPort = std::to_string(ntohs(oAddress.sin_port));

    // The socket stays open until this run has ended, or the port would be free again. With
    // --frames 1, a run that did start would end by itself instead of hanging the test.
    const DfnsphereResult oResult =
        DfnsphereProcess::Run({"--offscreen", "--frames", "1", "--inspect", strPort,
                               DfnsphereProcess::GetDataDirectory() + "/color_and_motion.xml"});
    close(nSocket);
    EXPECT_EQ(oResult.nExitCode, 255);
    // Comparing the whole text also rules out a second line.
    EXPECT_EQ(oResult.strErr, "cannot serve the inspector on 127.0.0.1:" + strPort +
                                  ": the port is taken or the address is not one of this "
                                  "machine\n");
}

namespace {
// A graph of 1,000 nodes with edges between nodes picked at random (a fixed sequence), which
// Graphviz takes many seconds to lay out.
std::string TangledGraph() {
    std::string strGraph = "<graph>\n  <node name=\"clock\" type=\"Timer\"/>\n";
    constexpr int SnAdds = 999;
    for (int n = 0; n < SnAdds; ++n)
        strGraph += "  <node name=\"a" + std::to_string(n) + "\" type=\"Add\"/>\n";
    unsigned int nState = 3;
    for (int n = 0; n < SnAdds; ++n)
        for (const char* pcPort : {"a", "b"}) {
            nState = nState * 1103515245u + 12345u;
            const int nFrom = static_cast<int>((nState >> 8) % static_cast<unsigned>(n + 1)) - 1;
            strGraph += "  <edge fromnode=\"" +
                        (nFrom < 0 ? std::string("clock\" fromport=\"time")
                                   : "a" + std::to_string(nFrom) + "\" fromport=\"out") +
                        "\" tonode=\"a" + std::to_string(n) + "\" toport=\"" + pcPort + "\"/>\n";
        }
    return strGraph + "</graph>\n";
}
} // namespace

// The end of the run answers a request that waits for a layout, rather than dropping it.
TEST(InspectorE2ETest, ARequestWaitingForALayoutGets503WhenTheRunEnds) {
    TestDirectory oDirectory;
    oDirectory.Write("tangled.xml", TangledGraph());
    DfnsphereOptions oOptions;
    oOptions.strWorkingDirectory = oDirectory.GetPath();
    DfnsphereProcess oProcess(
        {"--offscreen", "--fixed-step", "0.01", "--inspect", "0", "tangled.xml"}, oOptions);
    ASSERT_TRUE(oProcess.WaitForError("/\n", 30 * DfnsphereProcess::GetTimeScale()))
        << oProcess.GetError();
    const int nPort = ServedPort(oProcess.GetError());
    ASSERT_GT(nPort, 0) << oProcess.GetError();
    const std::string strHost = "Host: 127.0.0.1:" + std::to_string(nPort) + "\r\n";
    // Until the graphs are there to lay out, which the events tell by their revision.
    const auto tGuard = std::chrono::steady_clock::now() +
                        std::chrono::duration<double>(60 * DfnsphereProcess::GetTimeScale());
    while (HttpExchange::Send(nPort, "GET /api/events HTTP/1.1\r\n" + strHost + "\r\n", 0.5)
                   .find("\"revision\":1") == std::string::npos &&
           std::chrono::steady_clock::now() < tGuard)
        continue;
    const int nSocket = HttpExchange::Connect(nPort);
    ASSERT_GE(nSocket, 0);
    const std::string strRequest =
        "GET /api/graphs HTTP/1.1\r\n" + strHost + "Connection: close\r\n\r\n";
    ASSERT_EQ(send(nSocket, strRequest.data(), strRequest.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(strRequest.size()));
    // The server takes connections in turn: once a later one is answered, the request waiting
    // for the layout is in a worker's hands.
    EXPECT_EQ(HttpExchange::GetStatus(HttpExchange::Send(nPort, "GET / HTTP/1.1\r\n" + strHost +
                                                                    "Connection: close\r\n\r\n")),
              200);
    oProcess.SendSignal(SIGTERM);
    DfnsphereResult oResult;
    const bool bEnded = oProcess.WaitFor(60 * DfnsphereProcess::GetTimeScale(), oResult);
    const std::string strResponse =
        HttpExchange::Receive(nSocket, std::string(), 60 * DfnsphereProcess::GetTimeScale());
    close(nSocket);
    ASSERT_TRUE(bEnded);
    EXPECT_EQ(oResult.nExitCode, 0) << oResult.strErr;
    EXPECT_EQ(HttpExchange::GetStatus(strResponse), 503) << strResponse;
    EXPECT_EQ(HttpExchange::GetBody(strResponse), "refused: the run is ending\n");
}

// Under --watch a Python node whose callback raised stops; the page's statistics show it as not
// valid, as they show a node that cannot run.
TEST(InspectorE2ETest, APythonNodeStoppedUnderWatchIsNotValidInTheEvents) {
    TestDirectory oDirectory;
    oDirectory.Write("raises.py", "def evaluate():\n"
                                  "    raise RuntimeError('no good')\n"
                                  "dfnNode.registerEvalCallback(evaluate)\n");
    oDirectory.Write("graph.xml", "<graph>\n"
                                  "  <node name=\"raiser\" type=\"Python\">\n"
                                  "    <param path=\"raises.py\"/>\n"
                                  "  </node>\n"
                                  "</graph>\n");
    DfnsphereOptions oOptions;
    oOptions.strWorkingDirectory = oDirectory.GetPath();
    DfnsphereProcess oProcess(
        {"--offscreen", "--fixed-step", "0.01", "--watch", "--inspect", "0", "graph.xml"},
        oOptions);
    ASSERT_TRUE(oProcess.WaitForError("stopped; saving its script makes it anew\n",
                                      60 * DfnsphereProcess::GetTimeScale()))
        << oProcess.GetError();
    const int nPort = ServedPort(oProcess.GetError());
    ASSERT_GT(nPort, 0) << oProcess.GetError();
    const std::string strRequest =
        "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(nPort) + "\r\n\r\n";
    // The first event after the stop says so; the deadline only guards a hang.
    const auto tGuard = std::chrono::steady_clock::now() +
                        std::chrono::duration<double>(60 * DfnsphereProcess::GetTimeScale());
    std::string strEvents;
    while (strEvents.find("{\"valid\":false") == std::string::npos &&
           std::chrono::steady_clock::now() < tGuard)
        strEvents = HttpExchange::Send(nPort, strRequest, 0.5);
    EXPECT_NE(strEvents.find("\"nodes\":[{\"valid\":false"), std::string::npos) << strEvents;
    oProcess.SendSignal(SIGTERM);
    DfnsphereResult oResult;
    ASSERT_TRUE(oProcess.WaitFor(60 * DfnsphereProcess::GetTimeScale(), oResult));
    EXPECT_EQ(oResult.nExitCode, 0) << oResult.strErr;
}

// Every open page holds a worker for its event stream: once all workers but one hold pages, a
// further page is refused, and the one worker left still answers everything else.
TEST(InspectorE2ETest, OpenPagesLeaveAWorkerForOtherRequests) {
    TestDirectory oDirectory;
    InspectedRun oRun(oDirectory.GetFile("trace.jsonl"));
    ASSERT_GT(oRun.GetPort(), 0) << oRun.GetProcess().GetError();
    const std::string strRequest = "GET /api/events HTTP/1.1\r\nHost: " + oRun.Host() + "\r\n\r\n";
    std::vector<int> vecStreams;
    int nStatus = 200;
    // Bounded: the server has at most as many workers as the machine has cores, and at least 8.
    for (unsigned n = 0; nStatus == 200 && n <= std::max(8u, std::thread::hardware_concurrency());
         ++n) {
        const int nSocket = HttpExchange::Connect(oRun.GetPort());
        ASSERT_GE(nSocket, 0);
        vecStreams.push_back(nSocket);
        ASSERT_EQ(send(nSocket, strRequest.data(), strRequest.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(strRequest.size()));
        // A stream answers with its first event, within a few frames.
        nStatus = HttpExchange::GetStatus(
            HttpExchange::Receive(nSocket, "\r\n", 30 * DfnsphereProcess::GetTimeScale()));
    }
    EXPECT_EQ(nStatus, 503);
    EXPECT_GE(vecStreams.size(), 8u);
    EXPECT_EQ(HttpExchange::GetStatus(oRun.Request("GET", "/")), 200);
    for (const int nSocket : vecStreams)
        close(nSocket);
    oRun.GetProcess().SendSignal(SIGTERM);
    DfnsphereResult oResult;
    ASSERT_TRUE(oRun.GetProcess().WaitFor(60 * DfnsphereProcess::GetTimeScale(), oResult));
    EXPECT_EQ(oResult.nExitCode, 0) << oResult.strErr;
}
