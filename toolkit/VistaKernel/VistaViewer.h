#pragma once

#include <osg/ref_ptr>

#include <functional>
#include <iosfwd>
#include <string>

namespace osg {
class Node;
}
namespace osgViewer {
class Viewer;
}

class VistaScreenshotCallback;
struct VistaSystemConfig;

// The one OpenSceneGraph viewer of the kernel: a window, or an offscreen pbuffer, on the X display
// named by DISPLAY, showing a scene through a trackball camera that starts at the configured view.
// It runs single-threaded, since the main thread also runs the Python interpreter. Escape and
// closing the window end it; 's' shows OpenSceneGraph's frame statistics.
class VistaViewer {
public:
    VistaViewer();
    VistaViewer(const VistaViewer&) = delete;
    VistaViewer& operator=(const VistaViewer&) = delete;
    ~VistaViewer();

    // False with a one-line message when there is no display or no OpenGL context on it. The
    // scene is shared, not owned.
    bool Open(const VistaSystemConfig& oConfig, osg::Node* pScene, std::string& rstrError);

    // One frame at the run time dTime: window events, update, draw. With bCapture the drawn
    // frame is kept for WriteScreenshot().
    void Frame(double dTime, bool bCapture);
    // Escape was pressed or the window was closed.
    bool GetIsDone() const;

    // Replaces the symmetric perspective of the configured field of view by this frustum (as
    // glFrustum takes it), kept as it is when the window changes size: a tile of a wall.
    void SetFrustum(double dLeft, double dRight, double dBottom, double dTop, double dNear,
                    double dFar);
    // Called in every frame after drawing, just before the buffers are swapped.
    void SetBeforeSwap(std::function<void()> fnBeforeSwap);

    // Writes the last captured frame as PNG, whatever the file's extension; false with a
    // one-line message when nothing was captured or the file cannot be written.
    bool WriteScreenshot(const std::string& strFile, std::string& rstrError) const;
    // Whether a frame was captured.
    bool GetHasScreenshot() const;
    // Writes the last captured frame in the format that strFile's extension names (see
    // CheckScreenshotName()) to the stream; false with a one-line message naming strFile when
    // nothing was captured or the image writer failed.
    bool WriteScreenshot(const std::string& strFile, std::ostream& rStream,
                         std::string& rstrError) const;
    // True when strFile names a file, not a folder, whose extension names an image format that a
    // writer exists for; false with a one-line message naming the supported formats.
    static bool CheckScreenshotName(const std::string& strFile, std::string& rstrError);

private:
    osg::ref_ptr<osgViewer::Viewer> m_pViewer;
    osg::ref_ptr<VistaScreenshotCallback> m_pScreenshot;
};
