/*
 * Copies the current camera's viewport into one reused image on each armed draw; an unarmed draw
 * returns at once and leaves the last image available.
 */
#include <VistaKernel/VistaScreenshotCallback.h>

#include <osg/GL>
#include <osg/RenderInfo>
#include <osg/Viewport>

VistaScreenshotCallback::VistaScreenshotCallback() : m_pImage(new osg::Image) {}

osg::Image* VistaScreenshotCallback::GetImage() const {
    // The image object exists from construction, so the flag tells whether a frame was read.
    return m_bHasImage ? m_pImage.get() : nullptr;
}

void VistaScreenshotCallback::operator()(osg::RenderInfo& rRenderInfo) const {
    if (!m_bArmed)
        return;
    const osg::Viewport* pViewport = rRenderInfo.getCurrentCamera()->getViewport();
    // readPixels reuses the image's memory while the size stays the same.
    m_pImage->readPixels(static_cast<int>(pViewport->x()), static_cast<int>(pViewport->y()),
                         static_cast<int>(pViewport->width()),
                         static_cast<int>(pViewport->height()), GL_RGB, GL_UNSIGNED_BYTE);
    m_bHasImage = true;
}
