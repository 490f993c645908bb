/*
 * Loads an image through osgDB and returns its pixels as 8-bit channels.
 */
#include "PngImage.h"

#include <osgDB/ReadFile>

PngImage::PngImage(const std::string& strFile) : m_pImage(osgDB::readImageFile(strFile)) {}

int PngImage::GetWidth() const {
    return m_pImage->s();
}

int PngImage::GetHeight() const {
    return m_pImage->t();
}

PngImage::Pixel PngImage::GetPixel(int nX, int nY) const {
    // OSG may store the bottom row first: with height 100, nY 0 then reads row 99.
    const int nRow = m_pImage->getOrigin() == osg::Image::BOTTOM_LEFT ? GetHeight() - 1 - nY : nY;
    const osg::Vec4 v4Color =
        m_pImage->getColor(static_cast<unsigned>(nX), static_cast<unsigned>(nRow));
    // Adding 0.5 rounds to nearest: 0.5 gives 128.
    const auto fnByte = [](float f) { return static_cast<int>(f * 255.0f + 0.5f); };
    return {fnByte(v4Color.r()), fnByte(v4Color.g()), fnByte(v4Color.b())};
}
