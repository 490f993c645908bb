#include "DfnsphereProcess.h"
#include "PngImage.h"
#include "ScreenshotProbe.h"
#include "TraceLog.h"
#include "WindowClose.h"
#include "Xdotool.h"
#include "common/TestCases.h"
#include "common/TestDirectory.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {
// The window opens at (50, 50) on the screen; at 201 x 101 pixels the pointer's x and y run
// from -1 to 1 in steps of 0.01 and 0.02.
constexpr int SnWindowLeft = 50;
constexpr int SnWindowTop = 50;

// The sphere's x in the last position the trace reported.
float LastX(const std::string& strTrace) {
    float fX = 0.0f;
    const TraceLog oTrace(strTrace);
    for (const TraceLog::Entry& rEntry : oTrace.GetEntries())
        if (rEntry.strObject == "SpherePosition")
            fX = static_cast<float>(TraceLog::GetNumbers(rEntry.strValue).at(0));
    return fX;
}

// xdotool's "mousemove X Y" to a pixel of the window.
std::vector<std::string> MoveTo(int nX, int nY) {
    return {"mousemove", "--sync", std::to_string(SnWindowLeft + nX),
            std::to_string(SnWindowTop + nY)};
}

std::string PressEscape() {
    return Xdotool::Run({"key", "Escape"});
}

// As a window manager's close button does.
std::string CloseTheWindow() {
    return WindowClose::Request("dfnsphere");
}

// fnEnd (PressEscape, CloseTheWindow) ends the run normally: status 0, nothing on standard error,
// nothing but the trace on standard output.
void EndFromTheWindow(std::string (*fnEnd)(), DfnsphereProcess& rProcess, double dGuard,
                      DfnsphereResult& rResult) {
    ASSERT_EQ(fnEnd(), "");
    ASSERT_TRUE(rProcess.WaitFor(dGuard, rResult)) << "the main loop did not end";
    EXPECT_EQ(rResult.nExitCode, 0);
    EXPECT_EQ(rResult.strErr, "");
    EXPECT_TRUE(TraceLog(rResult.strOut).GetStrayLines().empty());
}
} // namespace

// Real X events (xdotool, through XTEST) into the window of the steering example: the mouse
// colours the sphere, the arrow keys move it. Every step waits for what the trace shows, with a
// generous guard against a hang, so the machine's speed does not matter.
TEST(InputE2ETest, DisplayKeysMoveAndTheMouseColoursTheSphereInAWindow) {
    const double dGuard = 60.0 * DfnsphereProcess::GetTimeScale();
    DfnsphereProcess oProcess({"--size", "201x101", "--fixed-step", "0.01", "--trace", "-",
                               DfnsphereProcess::GetExamplesDirectory() + "/steer/steer.xml"});
    ASSERT_TRUE(oProcess.WaitForOutput("{\"frame\":0,", dGuard)) << "the main loop never ran";

    // At pixel (50, 25) the pointer is at (-0.5, 0.5): red 0.25, green 0.75.
    ASSERT_EQ(Xdotool::Run(MoveTo(50, 25)), "");
    EXPECT_TRUE(oProcess.WaitForOutput(
        "\"object\":\"SphereColor\",\"property\":\"color\",\"value\":[0.25,0.75,0,1]}", dGuard))
        << oProcess.ReadAvailableOutput();
    ASSERT_EQ(Xdotool::Run({"mousedown", "1"}), "");
    EXPECT_TRUE(oProcess.WaitForOutput(
        "\"object\":\"SphereColor\",\"property\":\"color\",\"value\":[0.25,0.75,1,1]}", dGuard))
        << oProcess.ReadAvailableOutput();
    ASSERT_EQ(Xdotool::Run({"mouseup", "1"}), "");

    // The sphere sat still so far; holding Right moves it right until the key is let go.
    EXPECT_EQ(LastX(oProcess.ReadAvailableOutput()), 0.0f);
    ASSERT_EQ(Xdotool::Run({"keydown", "Right"}), "");
    EXPECT_TRUE(oProcess.WaitForOutputWhere(
        [](const std::string& strOut) { return LastX(strOut) > 0.05f; }, dGuard))
        << oProcess.ReadAvailableOutput();
    ASSERT_EQ(Xdotool::Run({"keyup", "Right"}), "");

    DfnsphereResult oResult;
    ASSERT_NO_FATAL_FAILURE(EndFromTheWindow(PressEscape, oProcess, dGuard, oResult));
    const TraceLog oTrace(oResult.strOut);
    for (const TraceLog::Entry& rEntry : oTrace.GetEntries()) {
        if (rEntry.strObject != "SpherePosition")
            continue;
        const std::vector<double> vecPosition = TraceLog::GetNumbers(rEntry.strValue);
        ASSERT_EQ(vecPosition.size(), 4u);
        // Rightwards only, and kept in view.
        EXPECT_GE(vecPosition[0], 0.0) << "frame " << rEntry.nFrame;
        EXPECT_LE(vecPosition[0], 0.5) << "frame " << rEntry.nFrame;
        EXPECT_EQ(vecPosition[1], 0.0) << "frame " << rEntry.nFrame;
    }
}

// The frame statistics ('s') in stereo: drawn for each eye, with no error of OpenGL's.
TEST(InputE2ETest, DisplayStatisticsShowInStereoWithoutAnError) {
    const double dGuard = 60.0 * DfnsphereProcess::GetTimeScale();
    DfnsphereProcess oProcess({"--size", "201x101", "--fixed-step", "0.01", "--stereo",
                               "side_by_side", "--trace", "-",
                               DfnsphereProcess::GetExamplesDirectory() + "/orbit/orbit.xml"});
    ASSERT_TRUE(oProcess.WaitForOutput("{\"frame\":0,", dGuard)) << "the main loop never ran";
    ASSERT_EQ(Xdotool::Run({"key", "s"}), "");
    // The orbit moves the sphere in every frame: frames well after the key have drawn them.
    const TraceLog oBefore(oProcess.ReadAvailableOutput());
    ASSERT_FALSE(oBefore.GetEntries().empty());
    const std::string strLater =
        "{\"frame\":" + std::to_string(oBefore.GetEntries().back().nFrame + 30) + ",";
    ASSERT_TRUE(oProcess.WaitForOutput(strLater, dGuard)) << oProcess.ReadAvailableOutput();
    DfnsphereResult oResult;
    ASSERT_NO_FATAL_FAILURE(EndFromTheWindow(PressEscape, oProcess, dGuard, oResult));
}

namespace {
struct WindowEndCase : NamedCase {
    std::string (*fnEnd)();
};

class InputWindowEndE2ETest : public testing::TestWithParam<WindowEndCase> {};
} // namespace

// Escape and the close are seen while a frame's events are handled, before its graphs run. After
// Escape that frame is still drawn; after the close, which leaves nothing to draw in, it is not
// run. Either way the last frame traced is the screenshot, and the statistics count the frames
// drawn.
TEST_P(InputWindowEndE2ETest, DisplayTheLastFrameTracedIsTheScreenshot) {
    const double dGuard = 60.0 * DfnsphereProcess::GetTimeScale();
    constexpr int nWidth = 300;
    constexpr int nHeight = 200;
    // x moves by at least 0.088 a frame, farther than the sphere's radius of 0.05.
    TestDirectory oDirectory;
    const std::string strGraph = oDirectory.Write(
        "wave.xml",
        "<graph>\n"
        "  <node name=\"clock\" type=\"Timer\"/>\n"
        "  <node name=\"wave\" type=\"Sine\"><param amplitude=\"0.3\" frequency=\"0.125\"/>"
        "</node>\n"
        "  <node name=\"zero\" type=\"Constant\"><param value=\"0\"/></node>\n"
        "  <node name=\"point\" type=\"Compose3DVector\"/>\n"
        "  <node name=\"sphere\" type=\"Action\"><param object=\"SpherePosition\"/></node>\n"
        "  <edge fromnode=\"clock\" fromport=\"time\" tonode=\"wave\" toport=\"x\"/>\n"
        "  <edge fromnode=\"wave\" fromport=\"out\" tonode=\"point\" toport=\"x\"/>\n"
        "  <edge fromnode=\"zero\" fromport=\"out\" tonode=\"point\" toport=\"y\"/>\n"
        "  <edge fromnode=\"zero\" fromport=\"out\" tonode=\"point\" toport=\"z\"/>\n"
        "  <edge fromnode=\"point\" fromport=\"out\" tonode=\"sphere\" toport=\"position\"/>\n"
        "</graph>\n");
    DfnsphereProcess oProcess({"--size", std::to_string(nWidth) + "x" + std::to_string(nHeight),
                               "--fixed-step", "1", "--trace", "-", "--stats-json",
                               oDirectory.GetFile("stats.json"), "--screenshot",
                               oDirectory.GetFile("shot.png"), strGraph});
    ASSERT_TRUE(oProcess.WaitForOutput("{\"frame\":2,", dGuard)) << "the main loop never ran";
    // A key goes to the window under the pointer.
    ASSERT_EQ(Xdotool::Run(MoveTo(nWidth / 2, nHeight / 2)), "");
    DfnsphereResult oResult;
    ASSERT_NO_FATAL_FAILURE(EndFromTheWindow(GetParam().fnEnd, oProcess, dGuard, oResult));

    const TraceLog oTrace(oResult.strOut);
    const unsigned long nLast = oTrace.GetLastFrame();
    ASSERT_GE(nLast, 2u);
    const nlohmann::json oStatistics = nlohmann::json::parse(oDirectory.Read("stats.json"));
    EXPECT_EQ(oStatistics["frames"], nLast + 1);

    const auto fnX = [&oTrace](unsigned long nFrame) {
        return static_cast<float>(
            TraceLog::GetNumbers(oTrace.GetValue("SpherePosition", "position", nFrame)).at(0));
    };
    const PngImage oImage(oDirectory.GetFile("shot.png"));
    ASSERT_TRUE(oImage.IsValid());
    EXPECT_EQ(ScreenshotProbe::At(fnX(nLast), 0.0f, nWidth, nHeight, ScreenshotProbe::LOOK_SPHERE)
                  .Check(oImage),
              "")
        << "the sphere is not where frame " << nLast << " put it";
    EXPECT_EQ(
        ScreenshotProbe::At(fnX(nLast - 1), 0.0f, nWidth, nHeight, ScreenshotProbe::LOOK_BACKGROUND)
            .Check(oImage),
        "")
        << "the sphere is still where frame " << nLast - 1 << " put it";
}

INSTANTIATE_TEST_SUITE_P(Ends, InputWindowEndE2ETest,
                         testing::Values(WindowEndCase{{"Escape"}, PressEscape},
                                         WindowEndCase{{"ClosedWindow"}, CloseTheWindow}),
                         CaseName());
