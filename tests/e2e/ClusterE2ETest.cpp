#include "DfnsphereProcess.h"
#include "MpiRun.h"
#include "PngImage.h"
#include "TextLines.h"
#include "TraceLog.h"
#include "Xdotool.h"
#include "common/TestDirectory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

// --cluster through the real binary: three ranks of one mpirun job on this machine, drawing on
// the test's Xvfb, on the graphs and scripts of tests/e2e/cluster.

namespace {
using Args = std::vector<std::string>;

constexpr int SnRanks = 3;

std::string ClusterDirectory() {
    return (std::filesystem::path(__FILE__).parent_path() / "cluster").string();
}

DfnsphereOptions InClusterDirectory(DfnsphereOptions oOptions) {
    oOptions.strWorkingDirectory = ClusterDirectory();
    return oOptions;
}

Args Offscreen(Args vecArgs) {
    Args vecAll = {"--cluster", "--offscreen", "--size", "100x100", "--fixed-step", "0.1"};
    vecAll.insert(vecAll.end(), vecArgs.begin(), vecArgs.end());
    return vecAll;
}

std::string RankFile(const TestDirectory& rDirectory, const std::string& strStem, int nRank,
                     const std::string& strExtension) {
    return rDirectory.GetFile(strStem + ".rank" + std::to_string(nRank) + strExtension);
}

std::string Describe(const DfnsphereResult& rResult) {
    return "exit " + std::to_string(rResult.nExitCode) + ", signal " +
           std::to_string(rResult.nSignal) + ", stderr:\n" + rResult.strErr;
}

// The seeded master-only random numbers reach every rank: all traces equal each other and the
// trace of the same run on one machine.
TEST(ClusterE2ETest, SeededRandomColoursAreTheSameOnEveryRankAndOnOneMachine) {
    TestDirectory oDirectory;
    const Args vecGraph = {"--frames", "12", "--seed", "7", "random_color.xml"};
    Args vecClusterArgs = Offscreen(vecGraph);
    vecClusterArgs.push_back("--trace");
    vecClusterArgs.push_back(oDirectory.GetFile("t.jsonl"));
    const DfnsphereResult oCluster =
        DfnsphereProcess::Run(vecClusterArgs, InClusterDirectory(MpiRun::Options(SnRanks)));
    ASSERT_EQ(oCluster.nExitCode, 0) << Describe(oCluster);

    Args vecAloneArgs = {"--offscreen",
                         "--size",
                         "100x100",
                         "--fixed-step",
                         "0.1",
                         "--trace",
                         oDirectory.GetFile("alone.jsonl")};
    vecAloneArgs.insert(vecAloneArgs.end(), vecGraph.begin(), vecGraph.end());
    DfnsphereOptions oAlone;
    oAlone.strWorkingDirectory = ClusterDirectory();
    const DfnsphereResult oOne = DfnsphereProcess::Run(vecAloneArgs, oAlone);
    ASSERT_EQ(oOne.nExitCode, 0) << oOne.strErr;

    const std::string strAlone = oDirectory.Read("alone.jsonl");
    const TraceLog oTrace(strAlone);
    ASSERT_EQ(oTrace.GetLastFrame(), 11u);
    // The colour changes from frame to frame, so equal traces mean equal numbers.
    EXPECT_NE(oTrace.GetValue("SphereColor", "color", 0),
              oTrace.GetValue("SphereColor", "color", 1));
    for (int nRank = 0; nRank < SnRanks; ++nRank)
        EXPECT_EQ(oDirectory.Read("t.rank" + std::to_string(nRank) + ".jsonl"), strAlone)
            << "rank " << nRank;
}

// Three 100x100 tiles of a 3x1 wall, side by side, are the 300x100 picture of one machine; the
// sphere lies across the border of the middle and the right tile.
TEST(ClusterE2ETest, ThreeTilesSideBySideShowTheSinglePicture) {
    TestDirectory oDirectory;
    const Args vecGraphs = {"--frames", "2", "offset.xml"};
    Args vecClusterArgs = Offscreen(vecGraphs);
    vecClusterArgs.insert(vecClusterArgs.end(),
                          {"--config", "tiles.ini", "--screenshot", oDirectory.GetFile("t.png")});
    const DfnsphereResult oCluster =
        DfnsphereProcess::Run(vecClusterArgs, InClusterDirectory(MpiRun::Options(SnRanks)));
    ASSERT_EQ(oCluster.nExitCode, 0) << Describe(oCluster);

    Args vecAloneArgs = {"--offscreen", "--size", "300x100", "--screenshot",
                         oDirectory.GetFile("whole.png")};
    vecAloneArgs.insert(vecAloneArgs.end(), vecGraphs.begin(), vecGraphs.end());
    DfnsphereOptions oAlone;
    oAlone.strWorkingDirectory = ClusterDirectory();
    ASSERT_EQ(DfnsphereProcess::Run(vecAloneArgs, oAlone).nExitCode, 0);

    const PngImage oWhole(oDirectory.GetFile("whole.png"));
    ASSERT_TRUE(oWhole.IsValid());
    ASSERT_EQ(oWhole.GetWidth(), 300);
    int nSpherePixels = 0;
    for (int nRank = 0; nRank < SnRanks; ++nRank) {
        const PngImage oTile(RankFile(oDirectory, "t", nRank, ".png"));
        ASSERT_TRUE(oTile.IsValid()) << "rank " << nRank;
        ASSERT_EQ(oTile.GetWidth(), 100);
        ASSERT_EQ(oTile.GetHeight(), 100);
        for (int nY = 0; nY < 100; ++nY) {
            for (int nX = 0; nX < 100; ++nX) {
                const PngImage::Pixel oTilePixel = oTile.GetPixel(nX, nY);
                const PngImage::Pixel oWholePixel = oWhole.GetPixel(nRank * 100 + nX, nY);
                // Exactly equal: the tiles' frusta split the one frustum without a gap.
                ASSERT_EQ(oTilePixel.nRed, oWholePixel.nRed) << nRank << ": " << nX << "," << nY;
                ASSERT_EQ(oTilePixel.nGreen, oWholePixel.nGreen);
                ASSERT_EQ(oTilePixel.nBlue, oWholePixel.nBlue);
                nSpherePixels += oTilePixel.nRed > 100 ? 1 : 0;
            }
        }
    }
    EXPECT_GT(nSpherePixels, 50);
}

// Whether two screenshots are the same picture, pixel for pixel.
bool SamePicture(const PngImage& rFirst, const PngImage& rSecond) {
    if (rFirst.GetWidth() != rSecond.GetWidth() || rFirst.GetHeight() != rSecond.GetHeight())
        return false;
    for (int nY = 0; nY < rFirst.GetHeight(); ++nY) {
        for (int nX = 0; nX < rFirst.GetWidth(); ++nX) {
            const PngImage::Pixel oFirst = rFirst.GetPixel(nX, nY);
            const PngImage::Pixel oSecond = rSecond.GetPixel(nX, nY);
            if (oFirst.nRed != oSecond.nRed || oFirst.nGreen != oSecond.nGreen ||
                oFirst.nBlue != oSecond.nBlue)
                return false;
        }
    }
    return true;
}

// The frame number of the last "frame N" line that tests/e2e/cluster/master_frames.py wrote.
int LastFrame(const std::string& strOut) {
    int nFrame = -1;
    for (const std::string& strLine : SplitLines(strOut))
        if (strLine.rfind("frame ", 0) == 0)
            nFrame = std::stoi(strLine.substr(6));
    return nFrame;
}

// The master's window is the wall's mouse: a drag there turns the trackball camera of every
// rank (each shows the whole view here), and a drag in another rank's window turns nothing.
// Real X events (xdotool) into the windows on the test's Xvfb: the master's window, found by the
// title that tests/e2e/cluster/master_window.ini gives it, is moved beside the others (which
// open at (50, 50)) and given the keyboard. Escape, which ends the run, follows once the master
// has begun three more frames (master_frames.py counts them), so that the drag was handled in a
// frame of its own; every rank captures the last frame, drawn from one view.
TEST(ClusterE2ETest, TheMastersMouseTurnsTheCameraOfEveryRankInWindows) {
    const double dGuard = 60.0 * DfnsphereProcess::GetTimeScale();
    TestDirectory oDirectory;
    const Args vecCommon = {"--cluster",
                            "--size",
                            "100x100",
                            "--fixed-step",
                            "0.1",
                            "--screenshot",
                            oDirectory.GetFile("shot.png")};
    const Args vecGraphs = {"offset.xml", "master_frames.xml"};
    Args vecMaster = vecCommon;
    vecMaster.insert(vecMaster.end(), {"--config", "master_window.ini"});
    vecMaster.insert(vecMaster.end(), vecGraphs.begin(), vecGraphs.end());
    Args vecOthers = vecCommon;
    vecOthers.insert(vecOthers.end(), vecGraphs.begin(), vecGraphs.end());
    DfnsphereProcess oProcess(vecOthers,
                              InClusterDirectory(MpiRun::SplitOptions(1, vecMaster, SnRanks - 1)));
    // Every rank opened its window before the master's first frame.
    ASSERT_TRUE(oProcess.WaitForOutput("frame 0\n", dGuard))
        << "the main loop never ran: " << oProcess.GetError();
    ASSERT_EQ(Xdotool::Run({"search", "--sync", "--name", "^master$", "windowmove", "%1", "400",
                            "50", "windowfocus", "--sync", "%1"}),
              "");
    for (const int nLeft : {50, 400}) {
        ASSERT_EQ(Xdotool::Run({"mousemove", "--sync", std::to_string(nLeft + 50), "100"}), "");
        ASSERT_EQ(Xdotool::Run({"mousedown", "1"}), "");
        for (const int nStep : {5, 10, 15})
            ASSERT_EQ(Xdotool::Run({"mousemove", "--sync", std::to_string(nLeft + 50 + nStep),
                                    std::to_string(100 + nStep / 5)}),
                      "");
        ASSERT_EQ(Xdotool::Run({"mouseup", "1"}), "");
    }
    const int nDragged = LastFrame(oProcess.ReadAvailableOutput());
    ASSERT_TRUE(oProcess.WaitForOutput("frame " + std::to_string(nDragged + 3) + "\n", dGuard))
        << oProcess.GetError();
    ASSERT_EQ(Xdotool::Run({"key", "Escape"}), "");
    DfnsphereResult oResult;
    ASSERT_TRUE(oProcess.WaitFor(dGuard, oResult)) << "Escape did not end the run";
    ASSERT_EQ(oResult.nExitCode, 0) << Describe(oResult);

    DfnsphereOptions oAlone;
    oAlone.strWorkingDirectory = ClusterDirectory();
    ASSERT_EQ(DfnsphereProcess::Run({"--offscreen", "--size", "100x100", "--frames", "2",
                                     "--screenshot", oDirectory.GetFile("home.png"), "offset.xml"},
                                    oAlone)
                  .nExitCode,
              0);
    const PngImage oHome(oDirectory.GetFile("home.png"));
    const PngImage oMaster(RankFile(oDirectory, "shot", 0, ".png"));
    ASSERT_TRUE(oHome.IsValid());
    ASSERT_TRUE(oMaster.IsValid());
    EXPECT_FALSE(SamePicture(oMaster, oHome)) << "the drag did not turn the master's camera";
    for (int nRank = 1; nRank < SnRanks; ++nRank)
        EXPECT_TRUE(SamePicture(PngImage(RankFile(oDirectory, "shot", nRank, ".png")), oMaster))
            << "rank " << nRank << " shows another view than the master";
}

struct DivergenceCase {
    const char* pcName;
    Args vecOptions;
    int nExitCode;
    std::vector<std::string> vecLines;
    unsigned long nLastFrame;
};

class ClusterDivergenceE2ETest : public testing::TestWithParam<DivergenceCase> {};

// A script that reads its rank from the environment parts the ranks' values at frame 5.
TEST_P(ClusterDivergenceE2ETest, IsCaughtAtItsFrameNamingNodeAndPort) {
    const DivergenceCase& rCase = GetParam();
    TestDirectory oDirectory;
    Args vecArgs = Offscreen({"--frames", "8", "--trace", oDirectory.GetFile("t.jsonl")});
    vecArgs.insert(vecArgs.end(), rCase.vecOptions.begin(), rCase.vecOptions.end());
    vecArgs.push_back("rank_red.xml");
    const DfnsphereResult oResult =
        DfnsphereProcess::Run(vecArgs, InClusterDirectory(MpiRun::Options(SnRanks)));
    EXPECT_EQ(oResult.nExitCode, rCase.nExitCode) << Describe(oResult);
    std::vector<std::string> vecReports;
    for (const std::string& strLine : SplitLines(oResult.strErr))
        if (strLine.rfind("cluster: ", 0) == 0 || strLine.find(": cluster: ") != std::string::npos)
            vecReports.push_back(strLine);
    EXPECT_EQ(vecReports, rCase.vecLines);
    EXPECT_EQ(TraceLog(oDirectory.Read("t.rank0.jsonl")).GetLastFrame(), rCase.nLastFrame);
}

const char* const SsRed =
    "cluster: frame 5: rank 1 differs from rank 0 at node 'ranked' (Python, rank_red.xml:4) "
    "port 'red': 0.875 != 0.625";

INSTANTIATE_TEST_SUITE_P(
    Modes, ClusterDivergenceE2ETest,
    testing::Values(
        DivergenceCase{"EndsTheRunByDefault", {}, 255, {SsRed}, 5},
        DivergenceCase{"EndsTheRunWithExit", {"--cluster-divergence", "exit"}, 255, {SsRed}, 5},
        DivergenceCase{"WarnReportsEachDivergentNodeOnceAndGoesOn",
                       {"--cluster-divergence=warn"},
                       0,
                       {SsRed,
                        "cluster: frame 5: rank 1 differs from rank 0 at node 'mixer' "
                        "(ColorChanger, rank_red.xml:7) port 'color': [0.875,0.875,0.875,1] != "
                        "[0.625,0.625,0.625,1]",
                        "cluster: frame 5: rank 1 differs from rank 0 at node 'sphere' (Action, "
                        "rank_red.xml:8) port 'color': [0.875,0.875,0.875,1] != "
                        "[0.625,0.625,0.625,1]"},
                       7}),
    [](const testing::TestParamInfo<DivergenceCase>& rInfo) { return rInfo.param.pcName; });

// A port name with a line end, as a script may register one, keeps the report on one line.
TEST(ClusterE2ETest, DivergentPortIsQuotedEscaped) {
    TestDirectory oDirectory;
    oDirectory.Write("g.xml", "<graph>\n  <node name=\"p\" type=\"Python\">"
                              "<param path=\"p.py\"/></node>\n</graph>\n");
    oDirectory.Write("p.py", "import os\n"
                             "dfnNode.registerOutPortFloat('o\\nx')\n"
                             "rank = float(os.environ.get('OMPI_COMM_WORLD_RANK', '0'))\n"
                             "dfnNode.registerEvalCallback(\n"
                             "    lambda: dfnNode.setOutPortValue('o\\nx', rank))\n");
    DfnsphereOptions oOptions = MpiRun::Options(2);
    oOptions.strWorkingDirectory = oDirectory.GetPath();
    const DfnsphereResult oResult =
        DfnsphereProcess::Run(Offscreen({"--frames", "3", "g.xml"}), oOptions);
    EXPECT_EQ(oResult.nExitCode, 255) << Describe(oResult);
    EXPECT_EQ(MpiRun::CountLines(oResult.strErr, "cluster: frame 0: rank 1 differs from rank 0 at "
                                                 "node 'p' (Python, g.xml:2) port 'o\\nx': 1 != 0"),
              1)
        << oResult.strErr;
}

struct StopCase {
    const char* pcName;
    const char* pcStop;
    Args vecMpirunArgs;
};

class ClusterStoppedRankE2ETest : public testing::TestWithParam<StopCase> {};

// Rank 2 stops in frame 5; the master notices within the time limit of tests/e2e/cluster/fast.ini
// (2 seconds), names the rank and ends the whole run, the stopped rank too. Killed, the rank is
// run under --enable-recovery: otherwise mpirun ends the job itself at once, in its own words.
TEST_P(ClusterStoppedRankE2ETest, EndsTheOthersPromptlyWithOneLineNamingIt) {
    const StopCase& rCase = GetParam();
    TestDirectory oDirectory;
    DfnsphereOptions oOptions = InClusterDirectory(MpiRun::Options(SnRanks, rCase.vecMpirunArgs));
    oOptions.vecEnvironment.push_back(std::string("STOP=") + rCase.pcStop);
    DfnsphereProcess oProcess(
        Offscreen({"--config", "fast.ini", "--frames", "1000", "stop_rank.xml"}), oOptions);
    DfnsphereResult oResult;
    // Start-up, five frames, the time limit and the end, with room to spare for a loaded machine.
    ASSERT_TRUE(oProcess.WaitFor(60.0 * DfnsphereProcess::GetTimeScale(), oResult))
        << "the run hangs";
    EXPECT_EQ(MpiRun::CountLines(oResult.strErr,
                                 "cluster: rank 2 did not finish frame 5 within 2 seconds"),
              1)
        << oResult.strErr;
    EXPECT_EQ(oResult.strErr.find("rank 1: "), std::string::npos) << oResult.strErr;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ClusterStoppedRankE2ETest,
    testing::Values(StopCase{"Killed", "kill", {"--enable-recovery"}}, StopCase{"Hung", "hang", {}},
                    StopCase{"HungUnderRecovery", "hang", {"--enable-recovery"}}),
    [](const testing::TestParamInfo<StopCase>& rInfo) { return rInfo.param.pcName; });

// A rank that hangs ends the run with mpirun's status 255 (under --enable-recovery mpirun itself
// answers 0 whatever its ranks did).
TEST(ClusterE2ETest, AHungRankEndsTheRunWithStatus255) {
    DfnsphereOptions oOptions = InClusterDirectory(MpiRun::Options(SnRanks));
    oOptions.vecEnvironment.push_back("STOP=hang");
    const DfnsphereResult oResult = DfnsphereProcess::Run(
        Offscreen({"--config", "fast.ini", "--frames", "1000", "stop_rank.xml"}), oOptions);
    EXPECT_EQ(oResult.nExitCode, 255) << Describe(oResult);
}

struct EndCase {
    const char* pcName;
    const char* pcStop;
    int nExitCode;
    // Of ranks 0, 1 and 2: the last frame traced (the frame that a rank abandons is not), or
    // SnNoFrame when the run ends before the first.
    std::uint64_t anLastFrames[3];
};

constexpr std::uint64_t SnNoFrame = ~std::uint64_t{0};
// The frame after the one in which a thread of rank 2's script sent the signal, which it writes
// to the file SIGNALLED_AFTER names: the thread runs once the main loop lets go of the
// interpreter, which may be in a later frame on a busy machine.
constexpr std::uint64_t SnFrameAfterTheSignal = SnNoFrame - 1;

class ClusterEndedE2ETest : public testing::TestWithParam<EndCase> {};

// A signal that comes to one rank while no script runs interrupts none: every rank traces the
// frame after it, and ends after that one. A script's exit on every rank, or a signal that
// interrupts the script of one, abandons frame 5 there. The ranks still close it together, compare
// nothing in it (the abandoned rank's values are half-made) and all end after it, as the run on one
// machine ends, instead of waiting for each other until one is declared lost. The same while one
// rank builds its graph: every rank ends before the first frame.
TEST_P(ClusterEndedE2ETest, EveryRankEndsWithTheOneThatEnded) {
    const EndCase& rCase = GetParam();
    TestDirectory oDirectory;
    DfnsphereOptions oOptions = InClusterDirectory(MpiRun::Options(SnRanks));
    oOptions.vecEnvironment.push_back(std::string("STOP=") + rCase.pcStop);
    oOptions.vecEnvironment.push_back("SIGNALLED_AFTER=" + oDirectory.GetFile("signalled"));
    DfnsphereProcess oProcess(Offscreen({"--config", "fast.ini", "--frames", "1000", "--trace",
                                         oDirectory.GetFile("t.jsonl"), "stop_rank.xml"}),
                              oOptions);
    DfnsphereResult oResult;
    ASSERT_TRUE(oProcess.WaitFor(60.0 * DfnsphereProcess::GetTimeScale(), oResult))
        << "the run hangs";
    EXPECT_EQ(oResult.nExitCode, rCase.nExitCode) << Describe(oResult);
    EXPECT_EQ(oResult.strErr.find("cluster: "), std::string::npos) << oResult.strErr;
    for (int nRank = 0; nRank < SnRanks; ++nRank) {
        const std::string strTrace = oDirectory.Read("t.rank" + std::to_string(nRank) + ".jsonl");
        std::uint64_t nLastFrame = rCase.anLastFrames[nRank];
        if (nLastFrame == SnFrameAfterTheSignal)
            nLastFrame = std::stoull(oDirectory.Read("signalled"));
        if (nLastFrame == SnNoFrame)
            EXPECT_EQ(strTrace, "") << "rank " << nRank;
        else
            EXPECT_EQ(TraceLog(strTrace).GetLastFrame(), nLastFrame) << "rank " << nRank;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ends, ClusterEndedE2ETest,
    testing::Values(
        EndCase{"ScriptExitOnEveryRank", "exit", 3, {4, 4, 4}},
        EndCase{"SignalInterruptingTheScriptOfOne", "interrupt", 0, {5, 5, 4}},
        EndCase{"SignalToOneBetweenItsScriptsRuns",
                "signal-later",
                0,
                {SnFrameAfterTheSignal, SnFrameAfterTheSignal, SnFrameAfterTheSignal}},
        // The script that loops in the frame after the signal is interrupted, as one that ran
        // at the signal is.
        EndCase{"SignalToOneBeforeItsScriptLoops", "signal-later-loop", 0, {6, 6, 5}},
        EndCase{"ScriptExitWhileOneRankBuilds", "build-exit", 0, {SnNoFrame, SnNoFrame, SnNoFrame}},
        EndCase{
            "SignalWhileOneRankBuilds", "build-interrupt", 0, {SnNoFrame, SnNoFrame, SnNoFrame}}),
    [](const testing::TestParamInfo<EndCase>& rInfo) { return rInfo.param.pcName; });

struct FailureCase {
    const char* pcName;
    // Split: the first nFirstRanks ranks run the other graph; 0 runs stop_rank.xml on all.
    int nFirstRanks;
    const char* pcFirstGraph;
    const char* pcOtherGraph;
    const char* pcStop;
    // The failing rank's line; "DIR" stands for the test's folder.
    std::string strLine;
};

class ClusterFailedRankE2ETest : public testing::TestWithParam<FailureCase> {};

// A rank that fails on its own (a graph file it cannot read, an output it cannot write) ends the
// whole run at once with its own message and status 255, instead of waiting for the others in
// MPI's finalisation while they wait for it until they declare it lost. tests/e2e/cluster/slow.ini
// gives the ranks 60 seconds a frame, twelve times as long until the first: more than the guard.
TEST_P(ClusterFailedRankE2ETest, EndsTheRunAtOnceWithItsOwnMessage) {
    const FailureCase& rCase = GetParam();
    TestDirectory oDirectory;
    const Args vecCommon = Offscreen(
        {"--config", "slow.ini", "--frames", "3", "--trace", oDirectory.GetFile("t.jsonl")});
    Args vecFirst = vecCommon;
    vecFirst.push_back(rCase.pcFirstGraph);
    Args vecOther = vecCommon;
    vecOther.push_back(rCase.pcOtherGraph);
    DfnsphereOptions oOptions = InClusterDirectory(
        rCase.nFirstRanks == 0
            ? MpiRun::Options(SnRanks)
            : MpiRun::SplitOptions(rCase.nFirstRanks, vecFirst, SnRanks - rCase.nFirstRanks));
    oOptions.vecEnvironment.push_back(std::string("STOP=") + rCase.pcStop);
    DfnsphereProcess oProcess(vecOther, oOptions);
    DfnsphereResult oResult;
    ASSERT_TRUE(oProcess.WaitFor(60.0 * DfnsphereProcess::GetTimeScale(), oResult))
        << "the run waits for the failed rank: " << oProcess.GetError();
    EXPECT_EQ(oResult.nExitCode, 255) << Describe(oResult);
    std::string strLine = rCase.strLine;
    const std::size_t nDirectory = strLine.find("DIR");
    if (nDirectory != std::string::npos)
        strLine.replace(nDirectory, 3, oDirectory.GetPath());
    EXPECT_EQ(MpiRun::CountLines(oResult.strErr, strLine), 1) << oResult.strErr;
    EXPECT_EQ(oResult.strErr.find(" did not "), std::string::npos) << oResult.strErr;
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ClusterFailedRankE2ETest,
    testing::Values(FailureCase{"GraphFileMissingOnOneRank", 2, "offset.xml", "nothere.xml", "",
                                "rank 2: nothere.xml:0: cannot read the file: No such file or "
                                "directory"},
                    FailureCase{"GraphFileMissingOnTheMaster", 1, "nothere.xml", "offset.xml", "",
                                "nothere.xml:0: cannot read the file: No such file or directory"},
                    FailureCase{"TraceFailingOnOneRankInTheFirstFrame", 0, "", "stop_rank.xml",
                                "file-limit",
                                "rank 2: cannot write trace file \"DIR/t.rank2.jsonl\": File too "
                                "large"}),
    [](const testing::TestParamInfo<FailureCase>& rInfo) { return rInfo.param.pcName; });

// One rank loads another graph file: refused before the first frame, naming the first node
// that differs.
TEST(ClusterE2ETest, GraphsThatDifferBetweenRanksAreRefusedBeforeTheFirstFrame) {
    TestDirectory oDirectory;
    const Args vecCommon = Offscreen({"--frames", "5", "--trace", oDirectory.GetFile("t.jsonl")});
    Args vecFirst = vecCommon;
    vecFirst.push_back("random_color.xml");
    Args vecOther = vecCommon;
    vecOther.push_back("rank_red.xml");
    const DfnsphereResult oResult =
        DfnsphereProcess::Run(vecOther, InClusterDirectory(MpiRun::SplitOptions(2, vecFirst, 1)));
    EXPECT_EQ(oResult.nExitCode, 255) << Describe(oResult);
    EXPECT_EQ(MpiRun::CountLines(oResult.strErr,
                                 "cluster: rank 2 loads other graphs than rank 0: they differ "
                                 "first at node 'red' (RandomNumber, random_color.xml:3)"),
              1)
        << oResult.strErr;
    for (int nRank = 0; nRank < SnRanks; ++nRank)
        EXPECT_EQ(oDirectory.Read("t.rank" + std::to_string(nRank) + ".jsonl"), "")
            << "rank " << nRank;
}

// The master's messages are as on one machine; the other ranks' begin with their rank.
TEST(ClusterE2ETest, MessagesOfOtherRanksBeginWithTheirRank) {
    const DfnsphereResult oResult = DfnsphereProcess::Run(
        Offscreen({"--frames", "2", "invalid_node.xml"}), InClusterDirectory(MpiRun::Options(3)));
    ASSERT_EQ(oResult.nExitCode, 0) << Describe(oResult);
    const std::string strLine = "invalid_node.xml:4: node 'mixer' (ColorChanger) is not valid: "
                                "in-port 'change_blue' is not connected";
    for (const char* pcPrefix : {"", "rank 1: ", "rank 2: "})
        EXPECT_EQ(MpiRun::CountLines(oResult.strErr, pcPrefix + strLine), 1) << oResult.strErr;
}

// A rank that ends at once, without exit handlers (a script's os._exit()), still passes on what
// it wrote to standard error just before.
TEST(ClusterE2ETest, LinesOfARankThatEndsAbruptlyAreKept) {
    DfnsphereOptions oOptions = InClusterDirectory(MpiRun::Options(SnRanks));
    oOptions.vecEnvironment.push_back("STOP=abrupt");
    DfnsphereProcess oProcess(
        Offscreen({"--config", "fast.ini", "--frames", "1000", "stop_rank.xml"}), oOptions);
    DfnsphereResult oResult;
    ASSERT_TRUE(oProcess.WaitFor(60.0 * DfnsphereProcess::GetTimeScale(), oResult))
        << "the run hangs";
    EXPECT_EQ(oResult.nExitCode, 3) << Describe(oResult);
    EXPECT_EQ(MpiRun::CountLines(oResult.strErr, "rank 2: ending abruptly"), 1) << oResult.strErr;
}

struct EarlyMessageCase {
    const char* pcName;
    Args vecArgs;
    std::string strLine;
};

class ClusterEarlyMessageE2ETest : public testing::TestWithParam<EarlyMessageCase> {};

// Messages written before MPI starts carry the rank too. Each rank writes its line once; mpirun
// may end a rank before it wrote, once another ended with status 255.
TEST_P(ClusterEarlyMessageE2ETest, BeginWithTheRank) {
    const EarlyMessageCase& rCase = GetParam();
    const DfnsphereResult oResult =
        DfnsphereProcess::Run(rCase.vecArgs, InClusterDirectory(MpiRun::Options(SnRanks)));
    EXPECT_EQ(oResult.nExitCode, 255) << Describe(oResult);
    std::vector<std::string> vecLines;
    for (const std::string& strLine : SplitLines(oResult.strErr))
        if (strLine.find(rCase.strLine) != std::string::npos)
            vecLines.push_back(strLine);
    EXPECT_FALSE(vecLines.empty()) << oResult.strErr;
    for (const char* pcPrefix : {"", "rank 1: ", "rank 2: "})
        EXPECT_LE(std::count(vecLines.begin(), vecLines.end(), pcPrefix + rCase.strLine), 1)
            << oResult.strErr;
    for (const std::string& strLine : vecLines)
        EXPECT_TRUE(strLine == rCase.strLine || strLine == "rank 1: " + rCase.strLine ||
                    strLine == "rank 2: " + rCase.strLine)
            << strLine;
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ClusterEarlyMessageE2ETest,
    testing::Values(
        EarlyMessageCase{"UnknownOption",
                         {"--cluster", "--frobnicate", "offset.xml"},
                         "dfnsphere: unknown option \"--frobnicate\": see dfnsphere --help"},
        EarlyMessageCase{"ConfigurationFile",
                         {"--cluster", "--config", "bogus_section.ini", "offset.xml"},
                         "bogus_section.ini:1: unknown section [bogus]: use [display], [camera], "
                         "[input], [graphs], [system] or [cluster]"}),
    [](const testing::TestParamInfo<EarlyMessageCase>& rInfo) { return rInfo.param.pcName; });

// The inspector is the master's alone: one server, on one port, for the whole wall.
TEST(ClusterE2ETest, OnlyTheMasterServesTheInspector) {
    const DfnsphereResult oResult = DfnsphereProcess::Run(
        Offscreen({"--frames", "3", "--inspect", "127.0.0.1:0", "offset.xml"}),
        InClusterDirectory(MpiRun::Options(SnRanks)));
    ASSERT_EQ(oResult.nExitCode, 0) << Describe(oResult);
    int nServers = 0;
    for (const std::string& strLine : SplitLines(oResult.strErr))
        nServers += strLine.find("inspector: http://127.0.0.1:") != std::string::npos ? 1 : 0;
    EXPECT_EQ(nServers, 1) << oResult.strErr;
    EXPECT_EQ(oResult.strErr.find("rank 1: inspector"), std::string::npos) << oResult.strErr;
}

// Without mpirun, --cluster is a cluster of one: the outputs still carry the rank.
TEST(ClusterE2ETest, AloneItIsAClusterOfOne) {
    TestDirectory oDirectory;
    DfnsphereOptions oOptions = MpiRun::AloneOptions();
    oOptions.strWorkingDirectory = ClusterDirectory();
    const DfnsphereResult oResult = DfnsphereProcess::Run(
        Offscreen({"--frames", "3", "--seed", "1", "--trace", oDirectory.GetFile("t.jsonl"),
                   "--screenshot", oDirectory.GetFile("shot.png"), "random_color.xml"}),
        oOptions);
    ASSERT_EQ(oResult.nExitCode, 0) << Describe(oResult);
    EXPECT_EQ(TraceLog(oDirectory.Read("t.rank0.jsonl")).GetLastFrame(), 2u);
    EXPECT_TRUE(PngImage(oDirectory.GetFile("shot.rank0.png")).IsValid());
    EXPECT_FALSE(std::filesystem::exists(oDirectory.GetFile("t.jsonl")));
}

struct InPlaceCase {
    const char* pcName;
    // A FIFO the test makes and reads, or else the ranks' own standard output.
    bool bFifo;
    const char* pcTrace;
};

class ClusterInPlaceOutputE2ETest : public testing::TestWithParam<InPlaceCase> {};

// An output with no file of its own (a FIFO, a name of one of the process's own descriptors) is
// written in place, as on one machine, by the master alone, like "-": it gets the trace that one
// machine writes, and no rank makes a ranked file beside it.
TEST_P(ClusterInPlaceOutputE2ETest, IsTheMastersAlone) {
    const InPlaceCase& rCase = GetParam();
    TestDirectory oDirectory;
    const Args vecGraph = {"--frames", "3", "--seed", "7", "random_color.xml", "--trace"};
    DfnsphereOptions oAlone;
    oAlone.strWorkingDirectory = ClusterDirectory();
    Args vecAloneArgs = {"--offscreen", "--size", "100x100", "--fixed-step", "0.1"};
    vecAloneArgs.insert(vecAloneArgs.end(), vecGraph.begin(), vecGraph.end());
    vecAloneArgs.push_back("-");
    const DfnsphereResult oOne = DfnsphereProcess::Run(vecAloneArgs, oAlone);
    ASSERT_EQ(oOne.nExitCode, 0) << oOne.strErr;
    ASSERT_EQ(TraceLog(oOne.strOut).GetLastFrame(), 2u) << oOne.strOut;

    const std::string strTrace = rCase.bFifo ? oDirectory.GetFile(rCase.pcTrace) : rCase.pcTrace;
    std::string strRead;
    std::thread oReader;
    if (rCase.bFifo) {
        ASSERT_EQ(mkfifo(strTrace.c_str(), 0644), 0);
        oReader = std::thread([&strTrace, &strRead] {
            std::ifstream oFifo(strTrace);
            strRead.assign(std::istreambuf_iterator<char>(oFifo), std::istreambuf_iterator<char>());
        });
    }
    Args vecArgs = Offscreen(vecGraph);
    vecArgs.push_back(strTrace);
    const DfnsphereResult oCluster =
        DfnsphereProcess::Run(vecArgs, InClusterDirectory(MpiRun::Options(SnRanks)));
    if (rCase.bFifo) {
        // A reader still waiting for a writer gets none but this one, which ends its wait.
        const int nWriter = open(strTrace.c_str(), O_WRONLY | O_NONBLOCK);
        if (nWriter >= 0)
            close(nWriter);
        oReader.join();
    } else {
        strRead = oCluster.strOut;
    }
    ASSERT_EQ(oCluster.nExitCode, 0) << Describe(oCluster);
    EXPECT_EQ(strRead, oOne.strOut);
    std::vector<std::string> vecFiles;
    for (const auto& rEntry : std::filesystem::directory_iterator(oDirectory.GetPath()))
        vecFiles.push_back(rEntry.path().filename().string());
    EXPECT_EQ(vecFiles,
              rCase.bFifo ? std::vector<std::string>{rCase.pcTrace} : std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(Outputs, ClusterInPlaceOutputE2ETest,
                         testing::Values(InPlaceCase{"Fifo", true, "trace.fifo"},
                                         InPlaceCase{"OwnDescriptor", false, "/proc/self/fd/1"}),
                         [](const testing::TestParamInfo<InPlaceCase>& rInfo) {
                             return rInfo.param.pcName;
                         });

struct StandardOutputCase {
    const char* pcName;
    int nRanks;
    // Of the run under mpirun; the same without "--cluster" runs on one machine for comparison.
    Args vecArgs;
};

class MpirunStandardOutputE2ETest : public testing::TestWithParam<StandardOutputCase> {};

// mpirun gives its processes a terminal even when its own output goes to a pipe or a file: the
// results written to standard output are those of one machine, once, with no banner before them.
TEST_P(MpirunStandardOutputE2ETest, HoldsTheResultsOfOneMachineAlone) {
    const StandardOutputCase& rCase = GetParam();
    Args vecAloneArgs;
    std::copy_if(rCase.vecArgs.begin(), rCase.vecArgs.end(), std::back_inserter(vecAloneArgs),
                 [](const std::string& strArg) { return strArg != "--cluster"; });
    DfnsphereOptions oAlone;
    oAlone.strWorkingDirectory = ClusterDirectory();
    const DfnsphereResult oOne = DfnsphereProcess::Run(vecAloneArgs, oAlone);
    ASSERT_EQ(oOne.nExitCode, 0) << oOne.strErr;
    ASSERT_NE(oOne.strOut, "");
    const DfnsphereResult oRun =
        DfnsphereProcess::Run(rCase.vecArgs, InClusterDirectory(MpiRun::Options(rCase.nRanks)));
    ASSERT_EQ(oRun.nExitCode, 0) << Describe(oRun);
    EXPECT_EQ(oRun.strOut, oOne.strOut);
}

INSTANTIATE_TEST_SUITE_P(
    Results, MpirunStandardOutputE2ETest,
    testing::Values(StandardOutputCase{"ClusterTrace", SnRanks,
                                       Offscreen({"--frames", "3", "--seed", "7", "--trace", "-",
                                                  "random_color.xml"})},
                    StandardOutputCase{"TraceOfOneProcessWithoutCluster",
                                       1,
                                       {"--offscreen", "--size", "100x100", "--fixed-step", "0.1",
                                        "--frames", "3", "--seed", "7", "--trace", "-",
                                        "random_color.xml"}},
                    StandardOutputCase{"ClusterListing", SnRanks, {"--cluster", "--list"}}),
    [](const testing::TestParamInfo<StandardOutputCase>& rInfo) { return rInfo.param.pcName; });

struct ScreenshotNameCase {
    const char* pcName;
    const char* pcGiven;
    const char* pcWritten;
};

class ClusterScreenshotNameE2ETest : public testing::TestWithParam<ScreenshotNameCase> {};

// The rank goes before the extension that chooses the image format, as the image writer finds it:
// a name that one machine takes for a screenshot is one on the cluster too.
TEST_P(ClusterScreenshotNameE2ETest, PutsTheRankBeforeTheImageExtension) {
    TestDirectory oDirectory;
    DfnsphereOptions oOptions = MpiRun::AloneOptions();
    oOptions.strWorkingDirectory = oDirectory.GetPath();
    const DfnsphereResult oResult =
        DfnsphereProcess::Run(Offscreen({"--frames", "1", "--screenshot", GetParam().pcGiven,
                                         ClusterDirectory() + "/offset.xml"}),
                              oOptions);
    ASSERT_EQ(oResult.nExitCode, 0) << Describe(oResult);
    EXPECT_TRUE(PngImage(oDirectory.GetFile(GetParam().pcWritten)).IsValid());
}

INSTANTIATE_TEST_SUITE_P(
    Names, ClusterScreenshotNameE2ETest,
    testing::Values(ScreenshotNameCase{"AllExtension", ".png", ".rank0.png"},
                    ScreenshotNameCase{"SeveralDotsAndASpace", "a b.c.png", "a b.c.rank0.png"}),
    [](const testing::TestParamInfo<ScreenshotNameCase>& rInfo) { return rInfo.param.pcName; });

struct OutputNameCase {
    const char* pcName;
    Args vecOutput;
    // Made in the folder before the run.
    const char* pcFolder;
};

class ClusterOutputNameE2ETest : public testing::TestWithParam<OutputNameCase> {};

// The rank goes into the name only after the name as given was checked: a folder or a screenshot
// without an extension is refused as on one machine, with its message, and nothing is written.
TEST_P(ClusterOutputNameE2ETest, IsRefusedAsOnOneMachine) {
    const OutputNameCase& rCase = GetParam();
    std::string strAlone;
    for (const bool bCluster : {false, true}) {
        TestDirectory oDirectory;
        if (rCase.pcFolder != nullptr)
            std::filesystem::create_directory(oDirectory.GetFile(rCase.pcFolder));
        DfnsphereOptions oOptions = MpiRun::AloneOptions();
        oOptions.strWorkingDirectory = oDirectory.GetPath();
        Args vecArgs = {"--offscreen", "--size", "100x100", "--frames", "2"};
        if (bCluster)
            vecArgs.insert(vecArgs.begin(), "--cluster");
        vecArgs.insert(vecArgs.end(), rCase.vecOutput.begin(), rCase.vecOutput.end());
        vecArgs.push_back(ClusterDirectory() + "/offset.xml");
        const DfnsphereResult oResult = DfnsphereProcess::Run(vecArgs, oOptions);
        EXPECT_EQ(oResult.nExitCode, 255) << (bCluster ? "cluster: " : "alone: ") << oResult.strErr;
        if (!bCluster) {
            strAlone = oResult.strErr;
            EXPECT_NE(strAlone, "");
        } else {
            EXPECT_EQ(oResult.strErr, strAlone);
        }
        std::vector<std::string> vecWritten;
        for (const auto& rEntry :
             std::filesystem::recursive_directory_iterator(oDirectory.GetPath()))
            if (!rEntry.is_directory())
                vecWritten.push_back(rEntry.path().string());
        EXPECT_EQ(vecWritten, std::vector<std::string>()) << (bCluster ? "cluster" : "alone");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, ClusterOutputNameE2ETest,
    testing::Values(OutputNameCase{"TraceEndingInASlash", {"--trace", "sub/"}, nullptr},
                    OutputNameCase{"TraceInAFolderEndingInADot", {"--trace", "sub/."}, "sub"},
                    OutputNameCase{"TraceThatIsAFolder", {"--trace", "sub"}, "sub"},
                    OutputNameCase{"StatisticsEndingInASlash", {"--stats-json", "sub/"}, nullptr},
                    OutputNameCase{"DotThatIsAFolder", {"--dot", "sub"}, "sub"},
                    OutputNameCase{"ScreenshotWithoutExtension", {"--screenshot", "shot"}, nullptr},
                    OutputNameCase{"ScreenshotEndingInASlash", {"--screenshot", "a.b/"}, nullptr}),
    [](const testing::TestParamInfo<OutputNameCase>& rInfo) { return rInfo.param.pcName; });

struct RefusalCase {
    const char* pcName;
    Args vecArgs;
    std::string strLine;
};

class ClusterRefusalE2ETest : public testing::TestWithParam<RefusalCase> {};

TEST_P(ClusterRefusalE2ETest, EndsWith255AndOneLine) {
    DfnsphereOptions oOptions = MpiRun::AloneOptions();
    oOptions.strWorkingDirectory = ClusterDirectory();
    const DfnsphereResult oResult = DfnsphereProcess::Run(GetParam().vecArgs, oOptions);
    EXPECT_EQ(oResult.nExitCode, 255);
    EXPECT_EQ(oResult.strErr, GetParam().strLine + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ClusterRefusalE2ETest,
    testing::Values(
        RefusalCase{"TilesThatDoNotFitTheRanks", Offscreen({"--config", "tiles.ini", "offset.xml"}),
                    "cluster: [cluster] tiles = 3x1 needs 3 ranks, but 1 run"},
        RefusalCase{"Check",
                    {"--cluster", "--check", "offset.xml"},
                    "dfnsphere: option --cluster cannot be combined with --check: check the graphs "
                    "on one machine"},
        RefusalCase{"Watch",
                    {"--cluster", "--watch", "offset.xml"},
                    "dfnsphere: option --cluster cannot be combined with --watch: every rank must "
                    "run the same graphs"},
        RefusalCase{"UnknownDivergenceMode",
                    {"--cluster", "--cluster-divergence", "ignore", "offset.xml"},
                    "dfnsphere: option --cluster-divergence: \"ignore\" is not exit or warn: see "
                    "dfnsphere --help"},
        RefusalCase{"DivergenceModeWithoutCluster",
                    {"--offscreen", "--frames", "1", "--cluster-divergence=warn", "offset.xml"},
                    "dfnsphere: option --cluster-divergence needs --cluster: only the ranks of a "
                    "cluster compare their values"}),
    [](const testing::TestParamInfo<RefusalCase>& rInfo) { return rInfo.param.pcName; });
} // namespace
