#pragma once

#include "PngImage.h"

#include <string>

// What one pixel of a screenshot should show: the default background, or the sphere, lit from
// the viewer, in a colour. Classes are coarse on purpose, so that lighting and rasterising
// details do not matter.
struct ScreenshotProbe {
    enum eLook {
        // The default clear colour, 0.1 grey.
        LOOK_BACKGROUND,
        // Anything but the background.
        LOOK_SPHERE,
        // Light and neutral: the white sphere.
        LOOK_WHITE,
        // One channel well above the other two.
        LOOK_RED,
        LOOK_GREEN,
        LOOK_BLUE,
    };

    int nX;
    int nY;
    eLook eExpected;

    // Empty when the pixel looks as expected; otherwise a description for the failure message.
    std::string Check(const PngImage& rImage) const;

    // The pixel at which the default camera (at 0 0 1, looking at the origin, 45 degrees) shows
    // the scene point (x, y, 0) in an image of that size.
    static ScreenshotProbe At(float fX, float fY, int nWidth, int nHeight, eLook eExpected);
};
