#pragma once

#include <osg/Camera>
#include <osg/Image>
#include <osg/ref_ptr>

// A final-draw callback that reads the frame back into an RGB image while it is armed, after
// everything is drawn and before the buffers are swapped.
class VistaScreenshotCallback : public osg::Camera::DrawCallback {
public:
    VistaScreenshotCallback();

    void SetIsArmed(bool bArmed) { m_bArmed = bArmed; }
    // Null until an armed frame was drawn.
    osg::Image* GetImage() const;

    void operator()(osg::RenderInfo& rRenderInfo) const override;

private:
    bool m_bArmed = false;
    // Filled from the draw, which OpenSceneGraph calls through a const operation.
    mutable osg::ref_ptr<osg::Image> m_pImage;
    mutable bool m_bHasImage = false;
};
