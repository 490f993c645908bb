// The cluster's cost per frame, run as the ranks of one mpirun job (bench/run-bench.sh starts it
// with three ranks on this machine): the frame of 1,000 master-only nodes (their values and
// counters sent to every rank and written into its ports, every rank's digest of all its values,
// the barrier with the digests' comparison) against one MPI_Bcast of as many bytes as the frame
// message. Every rank runs the same benchmarks with the same fixed number of iterations, in the
// same order, since each iteration meets the other ranks; the three are registered five times,
// in turn, which interleaves them. Only rank 0 reports.

#include <VistaCluster/VistaClusterComm.h>
#include <VistaCluster/VistaClusterPortSet.h>
#include <VistaCluster/VistaClusterSession.h>
#include <VistaDataFlowNet/VdfnGraph.h>
#include <VistaDataFlowNet/VdfnGraphDescription.h>
#include <VistaDataFlowNet/VdfnNode.h>
#include <VistaDataFlowNet/VdfnPort.h>

#include <benchmark/benchmark.h>
#include <mpi.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

constexpr int SnNodes = 1000;
constexpr int SnIterations = 2000;
constexpr int SnRepetitions = 5;

// The next value of a master-only node: a float grows, a bool flips.
float NextValue(float fValue) {
    return fValue + 0.25f;
}
bool NextValue(bool bValue) {
    return !bValue;
}

// A master-only node that writes a new value in every evaluation, as a random number would. With
// a bool, as a button of an input device: a type whose values go through the value type table
// rather than being copied in place.
template <class T> class TMasterValueNode : public IVdfnNode {
public:
    TMasterValueNode() : m_pOut(new TVdfnPort<T>) {
        RegisterOutPort("out", m_pOut);
        SetEvaluationFlag(true);
    }
    bool GetIsMasterSim() const override { return true; }
    bool DoEvalNode() override {
        m_pOut->SetValue(NextValue(m_pOut->GetValue()), GetUpdateTimeStamp());
        return true;
    }

private:
    TVdfnPort<T>* m_pOut;
};

struct Graph {
    // bWithFlag: the node in the middle writes a bool.
    explicit Graph(bool bWithFlag = false) {
        oDescription.strFile = "bench.xml";
        std::vector<VdfnGraph::Node> vecNodes;
        for (int n = 0; n < SnNodes; ++n) {
            IVdfnNode* pNode = bWithFlag && n == SnNodes / 2
                                   ? static_cast<IVdfnNode*>(new TMasterValueNode<bool>)
                                   : new TMasterValueNode<float>;
            pNode->SetNameForNameable("n" + std::to_string(n));
            vecNodes.push_back({std::unique_ptr<IVdfnNode>(pNode), "MasterValue"});
            oDescription.vecNodes.push_back(
                {"n" + std::to_string(n), "MasterValue", n + 2, false, {}});
        }
        pGraph = std::make_unique<VdfnGraph>("bench.xml", std::move(vecNodes),
                                             std::vector<VdfnGraph::Edge>());
    }

    VdfnGraphDescription oDescription;
    std::unique_ptr<VdfnGraph> pGraph;
};

VistaClusterComm* SpComm = nullptr;

double Seconds(Clock::duration oDuration) {
    return std::chrono::duration<double>(oDuration).count();
}

void BM_ClusterFrame(benchmark::State& rState) {
    Graph oGraph;
    VistaClusterSession oSession(SpComm, VistaClusterSession::DIVERGENCE_EXIT, 60.0);
    oSession.SetGraphs({oGraph.pGraph.get()}, {&oGraph.oDescription});
    std::uint64_t nFrame = 0;
    // Where the time goes: the master's sending (its part of the frame, the message, its
    // digest) and the barrier (waiting for every rank's digest and answering).
    double dSend = 0.0;
    double dBarrier = 0.0;
    for (auto _ : rState) {
        double dTime = 0.01 * static_cast<double>(nFrame);
        const Clock::time_point oStart = Clock::now();
        bool bEvaluate = true;
        oSession.BeginFrame(nFrame, false, dTime, bEvaluate);
        const Clock::time_point oReceived = Clock::now();
        // The graph's own evaluation is no cost of the cluster's.
        oGraph.pGraph->EvaluateGraph(dTime);
        const Clock::time_point oEvaluated = Clock::now();
        oSession.EndEvaluation(true);
        const Clock::time_point oSent = Clock::now();
        oSession.SwapBarrier();
        const Clock::time_point oBarrier = Clock::now();
        oSession.EndFrame();
        dSend += Seconds(oSent - oEvaluated);
        dBarrier += Seconds(oBarrier - oSent);
        rState.SetIterationTime(Seconds(oReceived - oStart) + Seconds(Clock::now() - oEvaluated));
        ++nFrame;
    }
    rState.counters["nodes"] = SnNodes;
    rState.counters["send_us"] = dSend * 1e6 / SnIterations;
    rState.counters["barrier_us"] = dBarrier * 1e6 / SnIterations;
}

// What the frame spends on copying values, without messages: the master's part of a frame,
// the image and its digest, and writing the master's values into another rank's ports. With
// range(0) one of the values is a bool, which goes through its type.
void BM_ClusterPortSet(benchmark::State& rState) {
    Graph oGraph(rState.range(0) != 0);
    VistaClusterPortSet oPorts({oGraph.pGraph.get()}, {&oGraph.oDescription});
    std::vector<unsigned char> vecBytes;
    double dPack = 0.0;
    double dImage = 0.0;
    double dRead = 0.0;
    for (auto _ : rState) {
        const Clock::time_point o0 = Clock::now();
        vecBytes.clear();
        oPorts.AppendMasterValues(vecBytes);
        const Clock::time_point o1 = Clock::now();
        benchmark::DoNotOptimize(oPorts.TakeImage());
        const Clock::time_point o2 = Clock::now();
        const unsigned char* p = vecBytes.data();
        oPorts.ReadMasterValues(p, p + vecBytes.size(), 1.0);
        const Clock::time_point o3 = Clock::now();
        dPack += Seconds(o1 - o0);
        dImage += Seconds(o2 - o1);
        dRead += Seconds(o3 - o2);
    }
    rState.counters["pack_us"] = dPack * 1e6 / rState.iterations();
    rState.counters["image_us"] = dImage * 1e6 / rState.iterations();
    rState.counters["read_us"] = dRead * 1e6 / rState.iterations();
}

// The frame message's size: frame number, end flag, time, evaluation flag and the camera's view
// (16 doubles), then a counter and a float per node.
constexpr std::size_t SnFrameBytes = 8 + 1 + 8 + 1 + 16 * 8 + SnNodes * (4 + 4);

void BM_BcastSameBytes(benchmark::State& rState) {
    std::vector<unsigned char> vecBytes(SnFrameBytes, 1);
    for (auto _ : rState) {
        const Clock::time_point oStart = Clock::now();
        MPI_Bcast(vecBytes.data(), static_cast<int>(vecBytes.size()), MPI_BYTE, 0, MPI_COMM_WORLD);
        rState.SetIterationTime(Seconds(Clock::now() - oStart));
    }
    rState.counters["bytes"] = static_cast<double>(SnFrameBytes);
}

// Not the floor, but what sets it apart from a frame: the same broadcast of bytes that the root
// writes anew before each, as a frame's values are new in every frame. On one machine the other
// ranks' caches hold the lines they read last time, so that the root first has to take each line
// back; the floor's bytes never change and skip that.
void BM_BcastNewBytes(benchmark::State& rState) {
    std::vector<unsigned char> vecBytes(SnFrameBytes, 1);
    unsigned char cValue = 0;
    for (auto _ : rState) {
        const Clock::time_point oStart = Clock::now();
        if (SpComm->GetIsMaster())
            std::memset(vecBytes.data(), ++cValue, vecBytes.size());
        MPI_Bcast(vecBytes.data(), static_cast<int>(vecBytes.size()), MPI_BYTE, 0, MPI_COMM_WORLD);
        rState.SetIterationTime(Seconds(Clock::now() - oStart));
    }
    rState.counters["bytes"] = static_cast<double>(SnFrameBytes);
}
} // namespace

int main(int argc, char** argv) {
    auto pComm = std::make_unique<VistaClusterComm>(&argc, &argv, 60.0);
    SpComm = pComm.get();
    std::vector<char*> vecArgs(argv, argv + argc);
    if (!pComm->GetIsMaster()) {
        // The master reports for all: the others print nothing and write no file.
        if (std::freopen("/dev/null", "w", stdout) == nullptr)
            return 1;
        std::vector<char*> vecKept;
        for (char* pcArg : vecArgs)
            if (std::strncmp(pcArg, "--benchmark_out", 15) != 0)
                vecKept.push_back(pcArg);
        vecArgs = vecKept;
    }
    benchmark::RegisterBenchmark("BM_ClusterPortSet/1000", &BM_ClusterPortSet)
        ->Arg(0)
        ->Arg(1)
        ->ArgName("with_a_bool")
        ->Iterations(SnIterations);
    for (int n = 0; n < SnRepetitions; ++n) {
        benchmark::RegisterBenchmark("BM_ClusterFrame/1000", &BM_ClusterFrame)
            ->Iterations(SnIterations)
            ->UseManualTime();
        benchmark::RegisterBenchmark("BM_BcastSameBytes/1000", &BM_BcastSameBytes)
            ->Iterations(SnIterations)
            ->UseManualTime();
        benchmark::RegisterBenchmark("BM_BcastNewBytes/1000", &BM_BcastNewBytes)
            ->Iterations(SnIterations)
            ->UseManualTime();
    }
    int nArgs = static_cast<int>(vecArgs.size());
    benchmark::Initialize(&nArgs, vecArgs.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    pComm.reset();
    return 0;
}
