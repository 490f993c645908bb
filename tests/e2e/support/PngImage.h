#pragma once

#include <osg/Image>
#include <osg/ref_ptr>

#include <string>

// A PNG file read through OpenSceneGraph, with pixels addressed from the top left as image
// viewers show them.
class PngImage {
public:
    struct Pixel {
        int nRed;
        int nGreen;
        int nBlue;
    };

    // IsValid() tells whether the file could be read.
    explicit PngImage(const std::string& strFile);

    bool IsValid() const { return m_pImage.valid(); }
    int GetWidth() const;
    int GetHeight() const;
    // 0 to 255 per channel.
    Pixel GetPixel(int nX, int nY) const;

private:
    osg::ref_ptr<osg::Image> m_pImage;
};
