/*
 * Renders the white sphere with the dfnsphere binary in its stereo modes and judges each mode by
 * the pixels of the screenshot. Shoot runs the binary and returns the picture; the anaglyph tests
 * reduce it to Fringes with FindFringes, while the split modes are probed at chosen pixels. The
 * quad-buffer test calls DfnsphereProcess::Run itself, because Shoot expects a run that succeeds.
 */
#include "DfnsphereProcess.h"
#include "PngImage.h"
#include "ScreenshotProbe.h"
#include "XvfbServer.h"
#include "common/TestDirectory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {
using Args = std::vector<std::string>;

constexpr int SnWidth = 320;
constexpr int SnHeight = 240;

// Where only one eye sees the white sphere, an anaglyph shows that eye's colour: red (the red
// channel alone) or cyan (green and blue alone). Counts such pixels and their mean column.
struct Fringe {
    int nPixels = 0;
    // Stays 0 when no pixel was counted, so it is a position only if nPixels is above 0.
    double dMeanX = 0.0;
};

struct Fringes {
    Fringe oRed;
    Fringe oCyan;
};

// One channel must stand out by more than 15, so white, grey and nearly grey pixels count for
// neither eye. (200, 40, 40) is red and (40, 200, 200) is cyan; a pixel with green alone is
// neither, as cyan needs both channels.
Fringes FindFringes(const PngImage& rImage) {
    Fringes oFringes;
    const auto Add = [](Fringe& rFringe, int nX) {
        // A running mean, whose count goes up before the division, so the first pixel never
        // divides by zero. Columns 100 and 104 give 0 + 100 / 1 = 100, then 100 + 4 / 2 = 102.
        rFringe.dMeanX += (nX - rFringe.dMeanX) / ++rFringe.nPixels;
    };
    for (int nY = 0; nY < rImage.GetHeight(); ++nY) {
        for (int nX = 0; nX < rImage.GetWidth(); ++nX) {
            const PngImage::Pixel oPixel = rImage.GetPixel(nX, nY);
            if (oPixel.nRed > oPixel.nGreen + 15 && oPixel.nRed > oPixel.nBlue + 15)
                Add(oFringes.oRed, nX);
            else if (oPixel.nGreen > oPixel.nRed + 15 && oPixel.nBlue > oPixel.nRed + 15)
                Add(oFringes.oCyan, nX);
        }
    }
    return oFringes;
}

class StereoE2ETest : public testing::Test {
protected:
    // An offscreen run of the scene alone, white sphere at the origin; its screenshot.
    PngImage Shoot(const Args& vecStereo) {
        const std::string strShot = m_oDirectory.GetFile("stereo.png");
        Args vecArgs = {"--offscreen",
                        "--frames",
                        "2",
                        "--size",
                        std::to_string(SnWidth) + "x" + std::to_string(SnHeight),
                        "--screenshot",
                        strShot};
        vecArgs.insert(vecArgs.end(), vecStereo.begin(), vecStereo.end());
        const DfnsphereResult oResult = DfnsphereProcess::Run(vecArgs);
        // Expectations, not assertions: ASSERT_EQ returns without a value, which this function
        // cannot do. Callers therefore assert IsValid() before they use the picture.
        EXPECT_EQ(oResult.nExitCode, 0) << oResult.strErr;
        EXPECT_EQ(oResult.strErr, "");
        return PngImage(strShot);
    }

    ScreenshotProbe At(int nX, int nY, ScreenshotProbe::eLook eLook) const {
        return ScreenshotProbe{nX, nY, eLook};
    }

    // GoogleTest makes a new fixture for each test, so tests share no files; the runs within one
    // test do, as they all write stereo.png.
    TestDirectory m_oDirectory;
};
} // namespace

TEST_F(StereoE2ETest, DisplayAnaglyphFringesTheSphereRedOnOneSideAndCyanOnTheOther) {
    const PngImage oImage = Shoot({"--stereo", "anaglyph"});
    ASSERT_TRUE(oImage.IsValid());
    const Fringes oFringes = FindFringes(oImage);
    // A minimum that a few stray pixels at the sphere's edge do not reach.
    EXPECT_GE(oFringes.oRed.nPixels, 20);
    EXPECT_GE(oFringes.oCyan.nPixels, 20);
    // Columns run from 0 to 319, so the centre is 159.5. The product below is negative only if the
    // fringes lie on opposite sides of it: means of 150 and 169 give -9.5 * 9.5. Which colour is
    // on which side is left open.
    const double dCentre = (SnWidth - 1) / 2.0;
    EXPECT_LT((oFringes.oRed.dMeanX - dCentre) * (oFringes.oCyan.dMeanX - dCentre), 0.0)
        << "red fringe around column " << oFringes.oRed.dMeanX << ", cyan around "
        << oFringes.oCyan.dMeanX;
    // Both eyes see the middle of the sphere.
    EXPECT_EQ(At(SnWidth / 2, SnHeight / 2, ScreenshotProbe::LOOK_WHITE).Check(oImage), "");
}

TEST_F(StereoE2ETest, DisplayMonoHasNoFringes) {
    const PngImage oImage = Shoot({"--stereo", "off"});
    ASSERT_TRUE(oImage.IsValid());
    const Fringes oFringes = FindFringes(oImage);
    // Also shows that the sphere's own shading is not taken for a fringe, which the other tests
    // rely on.
    EXPECT_EQ(oFringes.oRed.nPixels, 0);
    EXPECT_EQ(oFringes.oCyan.nPixels, 0);
}

TEST_F(StereoE2ETest, DisplayWiderEyeSeparationWidensTheFringes) {
    m_oDirectory.Write("wide.ini", "[display]\nstereo = anaglyph\neye_separation = 0.2\n");
    // Both runs write the same file, so the comparison needs the first picture to keep its pixels
    // after the second run. The narrow one uses the default eye separation.
    const PngImage oNarrow = Shoot({"--stereo", "anaglyph"});
    const PngImage oWide = Shoot({"-c", m_oDirectory.GetFile("wide.ini")});
    ASSERT_TRUE(oNarrow.IsValid());
    ASSERT_TRUE(oWide.IsValid());
    // The eyes' pictures lie further apart.
    const auto Apart = [](const Fringes& rFringes) {
        return std::abs(rFringes.oRed.dMeanX - rFringes.oCyan.dMeanX);
    };
    const Fringes oNarrowFringes = FindFringes(oNarrow);
    const Fringes oWideFringes = FindFringes(oWide);
    EXPECT_GT(oWideFringes.oRed.nPixels, oNarrowFringes.oRed.nPixels);
    EXPECT_GT(Apart(oWideFringes), 1.5 * Apart(oNarrowFringes))
        << Apart(oWideFringes) << " against " << Apart(oNarrowFringes);
}

// The screen lies the screen distance in front of the eyes, however far the point the trackball
// turns about: the trackball's picture is the fixed camera's of the same view.
TEST_F(StereoE2ETest, DisplayTheTrackballKeepsTheScreenWhereTheFixedCameraHasIt) {
    // From 0 0 1 both points lie straight along -z, so the view is the same, but the trackball
    // turns about a point 11 units away in one case and 0.5 in the other.
    for (const char* pcLookAt : {"0 0 -10", "0 0 0.5"}) {
        SCOPED_TRACE(pcLookAt);
        Fringes aFringes[2];
        for (int nCamera = 0; nCamera < 2; ++nCamera) {
            // Written anew for each camera; the fixed one comes first and is the reference.
            m_oDirectory.Write("view.ini", std::string("[display]\nstereo = anaglyph\n"
                                                       "[camera]\nposition = 0 0 1\nlook_at = ") +
                                               pcLookAt + "\n[input]\ncamera = " +
                                               (nCamera == 0 ? "fixed" : "trackball") + "\n");
            const PngImage oImage = Shoot({"-c", m_oDirectory.GetFile("view.ini")});
            ASSERT_TRUE(oImage.IsValid());
            aFringes[nCamera] = FindFringes(oImage);
        }
        // Without this, two pictures with no fringes at all would count as equal.
        EXPECT_GE(aFringes[0].oRed.nPixels, 20);
        EXPECT_NEAR(aFringes[1].oRed.nPixels, aFringes[0].oRed.nPixels, 4);
        EXPECT_NEAR(aFringes[1].oCyan.nPixels, aFringes[0].oCyan.nPixels, 4);
        EXPECT_NEAR(aFringes[1].oRed.dMeanX, aFringes[0].oRed.dMeanX, 1.0);
        EXPECT_NEAR(aFringes[1].oCyan.dMeanX, aFringes[0].oCyan.dMeanX, 1.0);
    }
}

TEST_F(StereoE2ETest, DisplaySplitModesShowTwoSpheres) {
    using L = ScreenshotProbe;
    // The spheres are expected at columns 80 and 240, or at rows 60 and 180. The background
    // between them rules out a single sphere in the middle.
    const struct {
        const char* pcMode;
        std::vector<ScreenshotProbe> vecProbes;
    } aModes[] = {
        {"side_by_side",
         {At(SnWidth / 4, SnHeight / 2, L::LOOK_WHITE),
          At(SnWidth / 2, SnHeight / 2, L::LOOK_BACKGROUND),
          At(3 * SnWidth / 4, SnHeight / 2, L::LOOK_WHITE)}},
        {"top_bottom",
         {At(SnWidth / 2, SnHeight / 4, L::LOOK_WHITE),
          At(SnWidth / 2, SnHeight / 2, L::LOOK_BACKGROUND),
          At(SnWidth / 2, 3 * SnHeight / 4, L::LOOK_WHITE)}},
    };
    for (const auto& oMode : aModes) {
        SCOPED_TRACE(oMode.pcMode);
        const PngImage oImage = Shoot({"--stereo", oMode.pcMode});
        ASSERT_TRUE(oImage.IsValid());
        for (const ScreenshotProbe& rProbe : oMode.vecProbes)
            EXPECT_EQ(rProbe.Check(oImage), "");
    }
}

TEST_F(StereoE2ETest, DisplayQuadBufferWithoutAStereoVisualEndsWithOneLine) {
    // Xvfb offers no stereo visual, for windows or pbuffers.
    const struct {
        Args vecArgs;
        const char* pcError;
    } aCases[] = {
        {{"--stereo", "quad_buffer", "--frames", "1"},
         "cannot show quad-buffer stereo on X display \"%\": it offers no stereo visual; "
         "choose another stereo mode\n"},
        {{"--stereo", "quad_buffer", "--frames", "1", "--offscreen"},
         "cannot show quad-buffer stereo on X display \"%\": it offers no stereo pbuffer; "
         "choose another stereo mode\n"},
    };
    for (const auto& oCase : aCases) {
        // The last argument, "1" or "--offscreen", tells the two cases apart.
        SCOPED_TRACE(oCase.vecArgs.back());
        const DfnsphereResult oResult = DfnsphereProcess::Run(oCase.vecArgs);
        EXPECT_EQ(oResult.nExitCode, 255);
        std::string strError = oCase.pcError;
        // The display is known only at run time; each message holds exactly one '%', and only the
        // first is replaced.
        strError.replace(strError.find('%'), 1, XvfbServer::GetDisplay());
        EXPECT_EQ(oResult.strErr, strError);
        EXPECT_EQ(oResult.strOut, "");
    }
}
