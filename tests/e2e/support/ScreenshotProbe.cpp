/*
 * Decides whether one pixel of a screenshot has the expected look. At turns a scene point into
 * pixel coordinates; Check reads that pixel and lets Shows classify it by colour thresholds. On a
 * mismatch Check builds a message from the position, the measured colour and the look's Name.
 */
#include "ScreenshotProbe.h"

#include <cmath>
#include <cstdlib>

namespace {
// The comparisons are strict: (100, 49, 49) passes, (100, 50, 50) does not.
bool Dominates(int nChannel, int nOther1, int nOther2) {
    return nChannel > 40 && nChannel > 2 * nOther1 && nChannel > 2 * nOther2;
}

bool Shows(const PngImage::Pixel& oPixel, ScreenshotProbe::eLook eLook) {
    // 0.1 of 255.
    const auto fnNearBackground = [](int nChannel) { return std::abs(nChannel - 26) <= 4; };
    // Each channel must lie in 22 to 30; one outside that range makes the pixel count as sphere.
    const bool bBackground = fnNearBackground(oPixel.nRed) && fnNearBackground(oPixel.nGreen) &&
                             fnNearBackground(oPixel.nBlue);
    switch (eLook) {
    case ScreenshotProbe::LOOK_BACKGROUND:
        return bBackground;
    case ScreenshotProbe::LOOK_SPHERE:
        return !bBackground;
    case ScreenshotProbe::LOOK_WHITE:
        // Green and blue are compared with red only, so they may differ from each other by up to
        // 22.
        return oPixel.nRed > 150 && oPixel.nGreen > 150 && oPixel.nBlue > 150 &&
               std::abs(oPixel.nRed - oPixel.nGreen) < 12 &&
               std::abs(oPixel.nRed - oPixel.nBlue) < 12;
    case ScreenshotProbe::LOOK_RED:
        return Dominates(oPixel.nRed, oPixel.nGreen, oPixel.nBlue);
    case ScreenshotProbe::LOOK_GREEN:
        return Dominates(oPixel.nGreen, oPixel.nRed, oPixel.nBlue);
    case ScreenshotProbe::LOOK_BLUE:
        return Dominates(oPixel.nBlue, oPixel.nRed, oPixel.nGreen);
    }
    return false;
}

const char* Name(ScreenshotProbe::eLook eLook) {
    switch (eLook) {
    case ScreenshotProbe::LOOK_BACKGROUND:
        return "background";
    case ScreenshotProbe::LOOK_SPHERE:
        return "sphere";
    case ScreenshotProbe::LOOK_WHITE:
        return "white sphere";
    case ScreenshotProbe::LOOK_RED:
        return "red";
    case ScreenshotProbe::LOOK_GREEN:
        return "green";
    case ScreenshotProbe::LOOK_BLUE:
        return "blue";
    }
    return "?";
}
} // namespace

// The image must have loaded and the probe must lie inside it, as neither is checked here.
std::string ScreenshotProbe::Check(const PngImage& rImage) const {
    const PngImage::Pixel oPixel = rImage.GetPixel(nX, nY);
    if (Shows(oPixel, eExpected))
        return "";
    return "pixel (" + std::to_string(nX) + ", " + std::to_string(nY) + ") is (" +
           std::to_string(oPixel.nRed) + ", " + std::to_string(oPixel.nGreen) + ", " +
           std::to_string(oPixel.nBlue) + "), not " + Name(eExpected);
}

ScreenshotProbe ScreenshotProbe::At(float fX, float fY, int nWidth, int nHeight, eLook eExpected) {
    // The camera is one unit away: half the image height spans tan(22.5 degrees) units.
    const double dPixelsPerUnit = 0.5 * nHeight / std::tan(22.5 * M_PI / 180.0);
    // Rows grow downwards while scene y grows upwards, hence the minus. At 400 by 400 a unit is
    // 200 / 0.4142 = 482.8 pixels, so (0.2, 0.1) lands on pixel (297, 152).
    return {static_cast<int>(std::lround(0.5 * nWidth + fX * dPixelsPerUnit)),
            static_cast<int>(std::lround(0.5 * nHeight - fY * dPixelsPerUnit)), eExpected};
}
