#pragma once

#include <osg/ref_ptr>

#include <array>
#include <functional>
#include <iosfwd>
#include <string>

namespace osg {
class DisplaySettings;
class Node;
} // namespace osg
namespace osgViewer {
class Viewer;
}

class VdfnInputState;
class VistaScreenshotCallback;
struct VistaSystemConfig;

// The one OpenSceneGraph viewer of the kernel: a window, or an offscreen pbuffer, on the X display
// named by DISPLAY, showing a scene from the configured view, through a trackball camera unless
// the camera is fixed, in mono or in the configured stereo mode. It runs single-threaded, since
// the main thread also runs the Python interpreter. Escape and closing the window end it; 's'
// shows OpenSceneGraph's frame statistics. The window's keyboard and mouse events go to the input
// state.
class VistaViewer {
public:
    VistaViewer();
    VistaViewer(const VistaViewer&) = delete;
    VistaViewer& operator=(const VistaViewer&) = delete;
    ~VistaViewer();

    // False with a one-line message when there is no display, no OpenGL context on it, or no
    // stereo visual for quad-buffer stereo. The scene and the input state are shared, not owned;
    // the input state may be null.
    bool Open(const VistaSystemConfig& oConfig, osg::Node* pScene, VdfnInputState* pInput,
              std::string& rstrError);

    // A frame is two calls: HandleEvents() hands the events that arrived since the last frame
    // to the input state, the viewer's keys and the camera, at the run time dTime; the graphs
    // then run, and Frame() updates and draws the scene, also when Escape among those events
    // ended the viewer (GetIsDone()). With bCapture the drawn frame is kept for WriteScreenshot().
    void HandleEvents(double dTime);
    void Frame(bool bCapture);
    // Escape was pressed or the window was closed.
    bool GetIsDone() const;
    // Whether Frame() can draw: false once the window is closed.
    bool GetCanDraw() const;

    // Replaces the symmetric perspective of the configured field of view by this frustum (as
    // glFrustum takes it), kept as it is when the window changes size: a tile of a wall.
    void SetFrustum(double dLeft, double dRight, double dBottom, double dTop, double dNear,
                    double dFar);
    // The camera's view matrix (world to eye, OpenSceneGraph's 16 numbers) that the next
    // Frame() draws with: the trackball's once HandleEvents() handed it the events.
    std::array<double, 16> GetView() const;
    // Draws from this view from now on: a tile that follows another's camera. The trackball is
    // dropped, so that this window's own mouse no longer turns the view.
    void SetView(const std::array<double, 16>& adView);
    // Switches to the camera that oConfig.oCamera names, at the configured view: the trackball
    // starts from it, and the fixed camera stays there.
    void SetCamera(const VistaSystemConfig& oConfig);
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
    // Whether the writer of strFile's format goes back in its file (TIFF's fills in offsets), so
    // that the file must be one that seeks.
    static bool GetScreenshotNeedsSeeking(const std::string& strFile);
    // The extension that chooses strFile's image format, as written (without the dot): what
    // follows the last dot of the file's name, so that ".png" has "png". Empty for none.
    static std::string GetScreenshotExtension(const std::string& strFile);

private:
    osg::ref_ptr<osgViewer::Viewer> m_pViewer;
    osg::ref_ptr<VistaScreenshotCallback> m_pScreenshot;
    // The process's display settings before this viewer's stereo changed them.
    osg::ref_ptr<osg::DisplaySettings> m_pSettingsBefore;
    VdfnInputState* m_pInput = nullptr;
    bool m_bStarted = false;
};
