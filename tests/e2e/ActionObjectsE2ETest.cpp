#include "DfnsphereProcess.h"
#include "PngImage.h"
#include "TextLines.h"
#include "TraceLog.h"
#include "common/TestCases.h"
#include "common/TestDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

// "SpherePosition" and "SphereColor" driven by graphs of constants: what the screenshot shows of
// the sphere and what the trace reads back through the objects' getters.

namespace {
constexpr int SnWidth = 160;
constexpr int SnHeight = 120;
// The default camera sits one unit in front of the origin with a field of view of 45 degrees.
const double SdPixelsPerUnit = 0.5 * SnHeight / std::tan(22.5 * M_PI / 180.0);
constexpr double SdSphereRadius = 0.05;

// The graphs of these tests; the binary runs there, so the trace and messages name them alike on
// every machine.
std::string GraphDirectory() {
    return DfnsphereProcess::GetDataDirectory() + "/../graphs";
}

// The pixels that are not the default background, 0.1 grey.
struct SphereExtent {
    int nMinX = SnWidth;
    int nMaxX = -1;
    int nMinY = SnHeight;
    int nMaxY = -1;

    double GetCentreX() const { return 0.5 * (nMinX + nMaxX); }
    double GetCentreY() const { return 0.5 * (nMinY + nMaxY); }
    int GetWidth() const { return nMaxX - nMinX + 1; }
};

bool IsBackground(const PngImage::Pixel& oPixel) {
    return std::abs(oPixel.nRed - 26) <= 4 && std::abs(oPixel.nGreen - 26) <= 4 &&
           std::abs(oPixel.nBlue - 26) <= 4;
}

SphereExtent FindSphere(const PngImage& rImage) {
    SphereExtent oExtent;
    for (int nY = 0; nY < rImage.GetHeight(); ++nY) {
        for (int nX = 0; nX < rImage.GetWidth(); ++nX) {
            if (IsBackground(rImage.GetPixel(nX, nY)))
                continue;
            oExtent.nMinX = std::min(oExtent.nMinX, nX);
            oExtent.nMaxX = std::max(oExtent.nMaxX, nX);
            oExtent.nMinY = std::min(oExtent.nMinY, nY);
            oExtent.nMaxY = std::max(oExtent.nMaxY, nY);
        }
    }
    return oExtent;
}

class ActionObjectsE2ETest : public testing::Test {
protected:
    // Runs a few frames of the graph offscreen, with the trace on standard output.
    DfnsphereResult RunGraph(const std::string& strGraph) {
        DfnsphereOptions oOptions;
        oOptions.strWorkingDirectory = GraphDirectory();
        return DfnsphereProcess::Run({"--offscreen", "--size",
                                      std::to_string(SnWidth) + "x" + std::to_string(SnHeight),
                                      "--frames", "3", "--trace", "-", "--screenshot",
                                      m_oDirectory.GetFile("shot.png"), strGraph},
                                     oOptions);
    }

    TestDirectory m_oDirectory;
};

struct PositionCase : NamedCase {
    const char* pcGraph;
    float fX;
    float fY;
    float fZ;
    // As the trace writes the position.
    const char* pcTraced;
};

class ActionObjectsPositionE2ETest : public ActionObjectsE2ETest,
                                     public testing::WithParamInterface<PositionCase> {};
} // namespace

TEST_P(ActionObjectsPositionE2ETest, DisplayPositionMovesTheSphereWhereTheCameraSeesIt) {
    const PositionCase& oCase = GetParam();
    const DfnsphereResult oResult = RunGraph(oCase.pcGraph);
    EXPECT_EQ(oResult.nExitCode, 0) << oResult.strErr;
    EXPECT_EQ(oResult.strErr, "");
    // Written once by the constants, read back through the node in the first frame, unchanged
    // after that. The colour object reports the value it starts with.
    EXPECT_EQ(SplitLines(oResult.strOut),
              (std::vector<std::string>{
                  "{\"frame\":0,\"time\":0,\"object\":\"SphereColor\",\"property\":\"color\","
                  "\"value\":[0,0,0,1]}",
                  std::string("{\"frame\":0,\"time\":0,\"object\":\"SpherePosition\",\"property\":"
                              "\"position\",\"value\":") +
                      oCase.pcTraced + "}"}));

    const PngImage oImage(m_oDirectory.GetFile("shot.png"));
    ASSERT_TRUE(oImage.IsValid());
    EXPECT_TRUE(IsBackground(oImage.GetPixel(SnWidth / 2, SnHeight / 2)))
        << "the sphere still covers the centre";
    // Seen in perspective: a sphere that came closer looks bigger and further off centre.
    const double dDistance = 1.0 - oCase.fZ;
    const SphereExtent oSphere = FindSphere(oImage);
    EXPECT_NEAR(oSphere.GetCentreX(), 0.5 * SnWidth + oCase.fX / dDistance * SdPixelsPerUnit, 1.5);
    EXPECT_NEAR(oSphere.GetCentreY(), 0.5 * SnHeight - oCase.fY / dDistance * SdPixelsPerUnit, 1.5);
    EXPECT_NEAR(oSphere.GetWidth(), 2.0 * SdSphereRadius / dDistance * SdPixelsPerUnit, 2.0);
    // Still the white sphere.
    const PngImage::Pixel oMiddle = oImage.GetPixel(static_cast<int>(oSphere.GetCentreX()),
                                                    static_cast<int>(oSphere.GetCentreY()));
    EXPECT_GT(oMiddle.nRed, 150);
    EXPECT_EQ(oMiddle.nRed, oMiddle.nGreen);
    EXPECT_EQ(oMiddle.nRed, oMiddle.nBlue);
}

INSTANTIATE_TEST_SUITE_P(Graphs, ActionObjectsPositionE2ETest,
                         testing::Values(PositionCase{"RightAndUp", "sphere_offset.xml", 0.2f, 0.1f,
                                                      0.0f, "[0.200000003,0.100000001,0,1]"},
                                         PositionCase{"CloserLeftAndDown", "sphere_closer.xml",
                                                      -0.1f, -0.05f, 0.5f,
                                                      "[-0.100000001,-0.0500000007,0.5,1]"}),
                         CaseName());

// The sphere starts white; a graph that makes it black makes it black, though the colour object
// reports black before its first write too.
TEST_F(ActionObjectsE2ETest, DisplayBlackMakesTheWhiteSphereBlack) {
    const DfnsphereResult oResult = RunGraph("sphere_black.xml");
    EXPECT_EQ(oResult.nExitCode, 0) << oResult.strErr;
    EXPECT_EQ(oResult.strErr, "");
    const PngImage oImage(m_oDirectory.GetFile("shot.png"));
    ASSERT_TRUE(oImage.IsValid());
    const PngImage::Pixel oMiddle = oImage.GetPixel(SnWidth / 2, SnHeight / 2);
    EXPECT_LT(std::max({oMiddle.nRed, oMiddle.nGreen, oMiddle.nBlue}), 20)
        << oMiddle.nRed << ", " << oMiddle.nGreen << ", " << oMiddle.nBlue;
}

TEST_F(ActionObjectsE2ETest, DisplayColorTintsEverySpherePixel) {
    const DfnsphereResult oResult = RunGraph("sphere_tint.xml");
    EXPECT_EQ(oResult.nExitCode, 0) << oResult.strErr;
    EXPECT_EQ(oResult.strErr, "");
    const TraceLog oTrace(oResult.strOut);
    EXPECT_TRUE(oTrace.GetStrayLines().empty());
    EXPECT_EQ(oTrace.GetValue("SphereColor", "color", 0), "[0.200000003,0.600000024,1,1]");
    EXPECT_EQ(oTrace.GetValue("SphereColor", "color", 2), "[0.200000003,0.600000024,1,1]");

    const PngImage oImage(m_oDirectory.GetFile("shot.png"));
    ASSERT_TRUE(oImage.IsValid());
    const SphereExtent oSphere = FindSphere(oImage);
    EXPECT_NEAR(oSphere.GetCentreX(), 0.5 * SnWidth, 1.0);
    EXPECT_NEAR(oSphere.GetCentreY(), 0.5 * SnHeight, 1.0);
    // Lighting scales the colour, so every well-lit pixel keeps its proportions, 0.2 : 0.6 : 1.
    int nLit = 0;
    int nBrightestBlue = 0;
    for (int nY = oSphere.nMinY; nY <= oSphere.nMaxY; ++nY) {
        for (int nX = oSphere.nMinX; nX <= oSphere.nMaxX; ++nX) {
            const PngImage::Pixel oPixel = oImage.GetPixel(nX, nY);
            nBrightestBlue = std::max(nBrightestBlue, oPixel.nBlue);
            if (oPixel.nBlue < 100)
                continue;
            ++nLit;
            EXPECT_NEAR(oPixel.nRed / double(oPixel.nBlue), 0.2, 0.03) << nX << ", " << nY;
            EXPECT_NEAR(oPixel.nGreen / double(oPixel.nBlue), 0.6, 0.03) << nX << ", " << nY;
        }
    }
    EXPECT_GT(nLit, 50);
    EXPECT_GT(nBrightestBlue, 180);
}
