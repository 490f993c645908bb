// What --inspect and --stats cost a frame over 10,000 "ColorChanger" nodes whose inputs all
// changed: the frame loop's part of the inspector (asking for the frame's probe, the evaluation
// turn, the end of the frame with its snapshot) with no page open and with a page reading the
// updates, and the timed runs of --stats, each against the same frame without any of it. Frames
// run back to back, so the snapshots taken twenty times a second weigh as much as they would in
// a real run's second.

#include "BenchGraphXml.h"
#include "BenchMain.h"
#include "BenchSourceNode.h"
#include "BenchSourceNodeCreate.h"

#include <ColorChangerDfnNode.h>

#include <VistaDataFlowNet/VdfnGraph.h>
#include <VistaDataFlowNet/VdfnGraphBuilder.h>
#include <VistaDataFlowNet/VdfnGraphLoader.h>
#include <VistaDataFlowNet/VdfnNodeFactory.h>
#include <VistaInspector/VistaInspector.h>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {
// About 11.1 ms of graph time per frame; the loop never waits for it.
constexpr double SdFrame = 1.0 / 90.0;

// Passed as the benchmark's second argument. Only INSPECTED and WATCHED create an inspector, and
// WATCHED adds an EventReader to it.
enum eSetting { SETTING_PLAIN, SETTING_INSPECTED, SETTING_WATCHED, SETTING_STATISTICS };

// vecInputs points to ports of pGraph's source nodes, so it may be used only while that graph
// lives.
struct FrameGraph {
    std::unique_ptr<VdfnGraph> pGraph;
    std::vector<TVdfnPort<float>*> vecInputs;
};

FrameGraph BuildFrameGraph(std::size_t nColorChangers) {
    FrameGraph oResult;
    const VdfnGraphBuilder oBuilder(VdfnNodeFactory::GetSingleton());
    oResult.pGraph = oBuilder.Build(
        VdfnGraphLoader::ParseString(MakeBenchSourceGraphXml(nColorChangers), "inspected.xml"));
    // The cast picks the sources out of all nodes. A source feeding 32 changers contributes 32 * 3
    // = 96 ports.
    for (std::size_t n = 0; n < oResult.pGraph->GetNumNodes(); ++n)
        if (const auto* pSource = dynamic_cast<const BenchSourceNode*>(oResult.pGraph->GetNode(n)))
            oResult.vecInputs.insert(oResult.vecInputs.end(), pSource->GetChannels().begin(),
                                     pSource->GetChannels().end());
    return oResult;
}

// A page: reads the update events until told to stop, and counts them.
class EventReader {
public:
    // Connects and starts reading; GetIsConnected() says whether it could.
    explicit EventReader(const std::string& strUrl) {
        const std::size_t nColon = strUrl.rfind(':');
        const int nPort = std::stoi(strUrl.substr(nColon + 1));
        m_nSocket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in oAddress{};
        oAddress.sin_family = AF_INET;
        oAddress.sin_port = htons(static_cast<std::uint16_t>(nPort));
        oAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(m_nSocket, reinterpret_cast<const sockaddr*>(&oAddress), sizeof oAddress) != 0)
            return;
        const std::string strRequest =
            "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(nPort) + "\r\n\r\n";
        if (send(m_nSocket, strRequest.data(), strRequest.size(), MSG_NOSIGNAL) < 0)
            return;
        m_bConnected = true;
        m_oThread = std::thread([this]() {
            // Each event is a "data: " line; the headers, chunk sizes and idle comments are not.
            static constexpr char SacMark[] = "data: ";
            constexpr std::size_t nMark = sizeof SacMark - 1;
            std::string strText;
            char acBuffer[65536];
            ssize_t nRead = 0;
            while ((nRead = recv(m_nSocket, acBuffer, sizeof acBuffer, 0)) > 0) {
                strText.append(acBuffer, static_cast<std::size_t>(nRead));
                for (std::size_t nAt = strText.find(SacMark); nAt != std::string::npos;
                     nAt = strText.find(SacMark, nAt + nMark))
                    ++m_nEvents;
                // A mark cut by the end of the read is counted with the next read.
                strText.erase(0, strText.size() - std::min(strText.size(), nMark - 1));
            }
        });
    }
    ~EventReader() {
        shutdown(m_nSocket, SHUT_RDWR);
        if (m_oThread.joinable())
            m_oThread.join();
        close(m_nSocket);
    }
    bool GetIsConnected() const { return m_bConnected; }
    std::uint64_t GetEvents() const { return m_nEvents; }

private:
    int m_nSocket = -1;
    bool m_bConnected = false;
    std::atomic<std::uint64_t> m_nEvents{0};
    std::thread m_oThread;
};

void BM_InspectedFrame(benchmark::State& rState) {
    const eSetting eWhat = static_cast<eSetting>(rState.range(1));
    const FrameGraph oGraph = BuildFrameGraph(static_cast<std::size_t>(rState.range(0)));
    std::unique_ptr<VistaInspector> pInspector;
    std::unique_ptr<EventReader> pPage;
    if (eWhat == SETTING_INSPECTED || eWhat == SETTING_WATCHED) {
        pInspector = std::make_unique<VistaInspector>([]() { return std::string("[]"); });
        std::string strError;
        if (!pInspector->Start("127.0.0.1", 0, strError)) {
            rState.SkipWithError(strError.c_str());
            return;
        }
        pInspector->SetGraphs({oGraph.pGraph.get()});
    }
    if (eWhat == SETTING_WATCHED) {
        pPage = std::make_unique<EventReader>(pInspector->GetUrl());
        // A guard against a page that never comes, not a measure.
        const auto tGiveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (pPage->GetIsConnected() && !pInspector->GetIsWatched() &&
               std::chrono::steady_clock::now() < tGiveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!pInspector->GetIsWatched()) {
            rState.SkipWithError("no page could watch the inspector");
            return;
        }
    }

    double dTime = 0.0;
    std::uint64_t nFrame = 0;
    const auto fnFrame = [&]() {
        const auto tStart = std::chrono::steady_clock::now();
        dTime += SdFrame;
        for (std::size_t n = 0; n < oGraph.vecInputs.size(); ++n)
            oGraph.vecInputs[n]->SetValue(static_cast<float>((n + nFrame) % 21) / 20.0f, dTime);
        VistaInspector::eProbe eProbe =
            pInspector != nullptr ? pInspector->GetFrameProbe() : VistaInspector::PROBE_NONE;
        if (eWhat == SETTING_STATISTICS)
            eProbe = VistaInspector::PROBE_TIME;
        if (pInspector == nullptr || pInspector->TakeEvaluationTurn()) {
            if (eProbe == VistaInspector::PROBE_NONE)
                oGraph.pGraph->EvaluateGraph(dTime);
            else
                oGraph.pGraph->EvaluateGraph(dTime, eProbe == VistaInspector::PROBE_TIME
                                                        ? VdfnGraph::PROBE_TIME
                                                        : VdfnGraph::PROBE_COUNT);
        }
        if (pInspector != nullptr)
            pInspector->EndFrame(
                nFrame, dTime,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count());
        ++nFrame;
    };
    // Untimed frames until the page has an update in hand, so that every timed frame is one of a
    // run whose page reads them; a run of a few frames may end before the first arrives.
    if (pPage != nullptr) {
        const auto tGiveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (pPage->GetEvents() == 0 && std::chrono::steady_clock::now() < tGiveUp)
            fnFrame();
        if (pPage->GetEvents() == 0) {
            rState.SkipWithError("the page received no update");
            return;
        }
    }
    for (auto _ : rState)
        fnFrame();
    rState.counters["nodes"] = static_cast<double>(oGraph.pGraph->GetNumNodes());
}
} // namespace

BENCHMARK(BM_InspectedFrame)
    ->ArgNames({"changers", "setting"})
    ->Args({10000, SETTING_PLAIN})
    ->Args({10000, SETTING_INSPECTED})
    ->Args({10000, SETTING_WATCHED})
    ->Args({10000, SETTING_STATISTICS})
    ->MinTime(2.0)
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    // The factory owns the creators and frees them at exit.
    VdfnNodeFactory* pFactory = VdfnNodeFactory::GetSingleton();
    // Both types must be registered before the benchmarks run, as BuildFrameGraph creates its
    // nodes through this factory.
    pFactory->SetNodeCreator("BenchSource", new BenchSourceNodeCreate);
    pFactory->SetNodeCreator("ColorChanger", new TVdfnDefaultNodeCreate<ColorChangerDfnNode>);
    return RunBenchmarks(argc, argv);
}
