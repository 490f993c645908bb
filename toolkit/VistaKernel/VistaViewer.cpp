#include <VistaKernel/VistaViewer.h>

#include <VistaKernel/VistaInputEventHandler.h>
#include <VistaKernel/VistaNotifyHandler.h>
#include <VistaKernel/VistaScreenshotCallback.h>
#include <VistaKernel/VistaSystemConfig.h>

#include <VistaDataFlowNet/VdfnInputState.h>

#include <osg/DisplaySettings>
#include <osg/GL>
#include <osg/GraphicsContext>
#include <osgDB/FileNameUtils>
#include <osgDB/ReaderWriter>
#include <osgDB/Registry>
#include <osgGA/GUIEventAdapter>
#include <osgGA/TrackballManipulator>
#include <osgViewer/Viewer>
#include <osgViewer/ViewerEventHandlers>

#include <GL/glx.h>
#include <X11/Xlib.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>

namespace {
osg::Vec3d ToOSG(const VistaVector3D& v3Value) {
    return osg::Vec3d(v3Value[0], v3Value[1], v3Value[2]);
}

class BeforeSwapCallback : public osg::GraphicsContext::SwapCallback {
public:
    explicit BeforeSwapCallback(std::function<void()> fnBeforeSwap)
        : m_fnBeforeSwap(std::move(fnBeforeSwap)) {}

    void swapBuffersImplementation(osg::GraphicsContext* pContext) override {
        m_fnBeforeSwap();
        pContext->swapBuffersImplementation();
    }

private:
    std::function<void()> m_fnBeforeSwap;
};

osg::DisplaySettings::StereoMode ToOSG(VistaSystemConfig::eStereo eStereo) {
    switch (eStereo) {
    case VistaSystemConfig::STEREO_SIDE_BY_SIDE:
        return osg::DisplaySettings::HORIZONTAL_SPLIT;
    case VistaSystemConfig::STEREO_TOP_BOTTOM:
        return osg::DisplaySettings::VERTICAL_SPLIT;
    case VistaSystemConfig::STEREO_QUAD_BUFFER:
        return osg::DisplaySettings::QUAD_BUFFER;
    default:
        return osg::DisplaySettings::ANAGLYPHIC;
    }
}

// Asked of GLX before OpenSceneGraph is, which would report the missing visual in many lines of
// its own, or, for a pbuffer, make one without stereo.
bool HasStereoVisual(Display* pDisplay, int nScreen, bool bPbuffer) {
    const int aAttributes[] = {GLX_STEREO,
                               True,
                               GLX_DOUBLEBUFFER,
                               bPbuffer ? False : True,
                               GLX_DRAWABLE_TYPE,
                               bPbuffer ? GLX_PBUFFER_BIT : GLX_WINDOW_BIT,
                               GLX_RENDER_TYPE,
                               GLX_RGBA_BIT,
                               None};
    int nConfigs = 0;
    GLXFBConfig* pConfigs = glXChooseFBConfig(pDisplay, nScreen, aAttributes, &nConfigs);
    if (pConfigs != nullptr)
        XFree(pConfigs);
    return nConfigs > 0;
}

// Stereo through the process's display settings, which every camera reads: the statistics'
// camera, which the viewer makes when they are first shown, draws its text only with them (with
// settings of the main camera's own, it fails to link the text's shaders and draws blocks).
// rBefore keeps what they were, for the viewer to put back when it closes.
void SetUpStereo(const VistaSystemConfig& oConfig, osg::DisplaySettings& rBefore) {
    osg::DisplaySettings* pSettings = osg::DisplaySettings::instance().get();
    rBefore.setDisplaySettings(*pSettings);
    pSettings->setStereo(true);
    pSettings->setStereoMode(ToOSG(oConfig.eStereoMode));
    pSettings->setEyeSeparation(static_cast<float>(oConfig.dEyeSeparation));
    pSettings->setScreenDistance(static_cast<float>(oConfig.dScreenDistance));
    // Each half of a split viewport keeps the proportions of the whole, so the sphere stays round.
    pSettings->setSplitStereoAutoAdjustAspectRatio(true);
}

// The trackball would have the eyes' pictures meet (the screen of the stereo projection) at the
// point it turns about, at the screen distance times its distance from there; the screen stays
// the screen distance in front of the eyes instead, as with the fixed camera.
class VistaScreenDistanceTrackball : public osgGA::TrackballManipulator {
public:
    osgUtil::SceneView::FusionDistanceMode getFusionDistanceMode() const override {
        return osgUtil::SceneView::PROPORTIONAL_TO_SCREEN_DISTANCE;
    }
    float getFusionDistanceValue() const override { return 1.0f; }
};

// The image formats offered for screenshots, when their OpenSceneGraph plugin is installed.
// Formats whose writers cannot take an RGB image of any size (dds, ktx, hdr) are left out.
const char* const SapcImageExtensions[] = {"png", "jpg",  "jpeg", "bmp", "tga",
                                           "tif", "tiff", "rgb",  "ppm"};

// The display the viewer runs on, for the message when its connection breaks.
std::string SstrDisplay;

// Xlib ends the process after this handler returns, with a message of its own and status 1; the
// run ends with one line and the status of every other fatal error instead. Static destructors
// may touch the broken connection again, which must not come back here.
int OnDisplayLost(Display*) {
    static bool SbLost = false;
    if (SbLost)
        _exit(255);
    SbLost = true;
    std::fprintf(stderr,
                 "lost the X display \"%s\": its X server went away or closed the connection\n",
                 SstrDisplay.c_str());
    std::exit(-1);
}

std::string ExtensionOf(const std::string& strFile) {
    return osgDB::getLowerCaseFileExtension(strFile);
}

osgDB::ReaderWriter* FindImageWriter(const std::string& strExtension) {
    bool bOffered = false;
    for (const char* pcExtension : SapcImageExtensions)
        bOffered = bOffered || strExtension == pcExtension;
    if (!bOffered)
        return nullptr;
    osgDB::ReaderWriter* pWriter =
        osgDB::Registry::instance()->getReaderWriterForExtension(strExtension);
    if (pWriter == nullptr ||
        (pWriter->supportedFeatures() & osgDB::ReaderWriter::FEATURE_WRITE_IMAGE) == 0)
        return nullptr;
    return pWriter;
}
} // namespace

VistaViewer::VistaViewer() = default;

VistaViewer::~VistaViewer() {
    if (m_pSettingsBefore != nullptr)
        osg::DisplaySettings::instance()->setDisplaySettings(*m_pSettingsBefore);
}

bool VistaViewer::Open(const VistaSystemConfig& oConfig, osg::Node* pScene, VdfnInputState* pInput,
                       std::string& rstrError) {
    const char* pDisplay = std::getenv("DISPLAY");
    if (pDisplay == nullptr || *pDisplay == '\0') {
        rstrError = "no X display: set DISPLAY or run under xvfb-run";
        return false;
    }
    const std::string strDisplay = pDisplay;
    SstrDisplay = strDisplay;
    XSetIOErrorHandler(&OnDisplayLost);
    osg::setNotifyHandler(new VistaNotifyHandler);
    // OpenSceneGraph reports an unreachable display in several lines of its own; asking Xlib
    // first keeps the report to one line. The connection stays open until the context exists:
    // an X server resets when its last client leaves, and refuses connections while it does.
    const std::unique_ptr<Display, int (*)(Display*)> pXDisplay(XOpenDisplay(strDisplay.c_str()),
                                                                &XCloseDisplay);
    if (pXDisplay == nullptr) {
        rstrError = "cannot open X display \"" + strDisplay +
                    "\": start its X server, correct DISPLAY or run under xvfb-run";
        return false;
    }

    osg::ref_ptr<osg::GraphicsContext::Traits> pTraits = new osg::GraphicsContext::Traits;
    pTraits->readDISPLAY();
    pTraits->setUndefinedScreenDetailsToDefaultScreen();
    pTraits->x = 50;
    pTraits->y = 50;
    pTraits->width = oConfig.nWidth;
    pTraits->height = oConfig.nHeight;
    pTraits->windowName = oConfig.strTitle;
    pTraits->windowDecoration = !oConfig.bOffscreen;
    pTraits->pbuffer = oConfig.bOffscreen;
    pTraits->doubleBuffer = !oConfig.bOffscreen;
    // An alpha channel on a 24-bit screen such as Xvfb's makes X answer BadMatch.
    pTraits->alpha = 0;
    pTraits->depth = 24;
    pTraits->quadBufferStereo = oConfig.eStereoMode == VistaSystemConfig::STEREO_QUAD_BUFFER;
    if (pTraits->quadBufferStereo &&
        !HasStereoVisual(pXDisplay.get(), pTraits->screenNum, oConfig.bOffscreen)) {
        rstrError = std::string("cannot show quad-buffer stereo on X display \"") + strDisplay +
                    "\": it offers no stereo " + (oConfig.bOffscreen ? "pbuffer" : "visual") +
                    "; choose another stereo mode";
        return false;
    }
    osg::ref_ptr<osg::GraphicsContext> pContext =
        osg::GraphicsContext::createGraphicsContext(pTraits.get());
    if (!pContext.valid() || !pContext->valid()) {
        rstrError = std::string("cannot create an OpenGL ") +
                    (oConfig.bOffscreen ? "pbuffer" : "window") + " on X display \"" + strDisplay +
                    "\": check that the X server offers GLX";
        return false;
    }

    m_pViewer = new osgViewer::Viewer;
    m_pViewer->setThreadingModel(osgViewer::ViewerBase::SingleThreaded);
    osg::Camera* pCamera = m_pViewer->getCamera();
    pCamera->setGraphicsContext(pContext.get());
    pCamera->setViewport(0, 0, oConfig.nWidth, oConfig.nHeight);
    const GLenum eBuffer = pTraits->doubleBuffer ? GL_BACK : GL_FRONT;
    pCamera->setDrawBuffer(eBuffer);
    pCamera->setReadBuffer(eBuffer);
    const VistaVector3D& v3Background = oConfig.v3Background;
    pCamera->setClearColor(osg::Vec4(v3Background[0], v3Background[1], v3Background[2], 1.0f));
    pCamera->setProjectionMatrixAsPerspective(
        oConfig.dFieldOfView, static_cast<double>(oConfig.nWidth) / oConfig.nHeight, 0.01, 100.0);
    m_pScreenshot = new VistaScreenshotCallback;
    pCamera->setFinalDrawCallback(m_pScreenshot.get());
    if (oConfig.eStereoMode != VistaSystemConfig::STEREO_OFF) {
        m_pSettingsBefore = new osg::DisplaySettings;
        SetUpStereo(oConfig, *m_pSettingsBefore);
    }

    m_pViewer->setSceneData(pScene);
    SetCamera(oConfig);
    // First, so that it sees every event before anything else may claim it.
    m_pInput = pInput;
    if (m_pInput != nullptr)
        m_pViewer->addEventHandler(new VistaInputEventHandler(m_pInput));
    m_pViewer->addEventHandler(new osgViewer::StatsHandler);
    m_pViewer->setKeyEventSetsDone(osgGA::GUIEventAdapter::KEY_Escape);
    m_pViewer->realize();
    if (!m_pViewer->isRealized()) {
        m_pViewer = nullptr;
        rstrError = "cannot start rendering on X display \"" + strDisplay +
                    "\": check that the X server offers GLX";
        return false;
    }
    return true;
}

void VistaViewer::HandleEvents(double dTime) {
    // What osgViewer::Viewer::frame() does, up to its event traversal.
    if (!m_bStarted) {
        m_bStarted = true;
        m_pViewer->init();
    }
    if (m_pInput != nullptr)
        m_pInput->StartFrame();
    m_pViewer->advance(dTime);
    m_pViewer->eventTraversal();
}

void VistaViewer::Frame(bool bCapture) {
    m_pScreenshot->SetIsArmed(bCapture);
    // Escape, seen by this frame's HandleEvents(), ends the run after this frame, which the
    // graphs have run for: it is drawn all the same, so that the last frame evaluated is the last
    // one shown. OpenSceneGraph's traversals draw nothing once done.
    const bool bDone = m_pViewer->done();
    m_pViewer->setDone(false);
    m_pViewer->updateTraversal();
    m_pViewer->renderingTraversals();
    m_pViewer->setDone(bDone || m_pViewer->done());
}

bool VistaViewer::GetIsDone() const {
    return m_pViewer->done();
}

bool VistaViewer::GetCanDraw() const {
    const osg::GraphicsContext* pContext = m_pViewer->getCamera()->getGraphicsContext();
    // A window that was closed stays valid, but is no longer realized.
    return pContext != nullptr && pContext->valid() && pContext->isRealized();
}

void VistaViewer::SetFrustum(double dLeft, double dRight, double dBottom, double dTop, double dNear,
                             double dFar) {
    osg::Camera* pCamera = m_pViewer->getCamera();
    pCamera->setProjectionResizePolicy(osg::Camera::FIXED);
    pCamera->setProjectionMatrixAsFrustum(dLeft, dRight, dBottom, dTop, dNear, dFar);
}

std::array<double, 16> VistaViewer::GetView() const {
    // The trackball's matrix is what updateTraversal() gives the camera before drawing.
    const osgGA::CameraManipulator* pManipulator = m_pViewer->getCameraManipulator();
    const osg::Matrixd oView = pManipulator != nullptr ? pManipulator->getInverseMatrix()
                                                       : m_pViewer->getCamera()->getViewMatrix();
    std::array<double, 16> adView;
    std::copy(oView.ptr(), oView.ptr() + adView.size(), adView.begin());
    return adView;
}

void VistaViewer::SetView(const std::array<double, 16>& adView) {
    if (m_pViewer->getCameraManipulator() != nullptr)
        m_pViewer->setCameraManipulator(nullptr);
    m_pViewer->getCamera()->setViewMatrix(osg::Matrixd(adView.data()));
}

void VistaViewer::SetCamera(const VistaSystemConfig& oConfig) {
    if (oConfig.oCamera == VistaSystemConfig::CAMERA_FIXED) {
        m_pViewer->setCameraManipulator(nullptr);
        m_pViewer->getCamera()->setViewMatrixAsLookAt(ToOSG(oConfig.v3Position),
                                                      ToOSG(oConfig.v3LookAt), ToOSG(oConfig.v3Up));
        return;
    }
    osg::ref_ptr<osgGA::TrackballManipulator> pManipulator = new VistaScreenDistanceTrackball;
    pManipulator->setAutoComputeHomePosition(false);
    pManipulator->setHomePosition(ToOSG(oConfig.v3Position), ToOSG(oConfig.v3LookAt),
                                  ToOSG(oConfig.v3Up));
    m_pViewer->setCameraManipulator(pManipulator.get());
}

void VistaViewer::SetBeforeSwap(std::function<void()> fnBeforeSwap) {
    m_pViewer->getCamera()->getGraphicsContext()->setSwapCallback(
        new BeforeSwapCallback(std::move(fnBeforeSwap)));
}

bool VistaViewer::GetHasScreenshot() const {
    return m_pScreenshot.valid() && m_pScreenshot->GetImage() != nullptr;
}

bool VistaViewer::WriteScreenshot(const std::string& strFile, std::ostream& rStream,
                                  std::string& rstrError) const {
    const osg::Image* pImage = m_pScreenshot.valid() ? m_pScreenshot->GetImage() : nullptr;
    if (pImage == nullptr) {
        rstrError = "cannot write screenshot \"" + strFile + "\": no frame was drawn";
        return false;
    }
    osgDB::ReaderWriter* pWriter = FindImageWriter(ExtensionOf(strFile));
    if (pWriter == nullptr) {
        rstrError = "cannot write screenshot \"" + strFile + "\": its image writer is missing";
        return false;
    }
    const osgDB::ReaderWriter::WriteResult oResult = pWriter->writeImage(*pImage, rStream);
    if (!oResult.success()) {
        rstrError = "cannot write screenshot \"" + strFile + "\": " +
                    (oResult.message().empty() ? "the image writer failed" : oResult.message());
        return false;
    }
    return true;
}

bool VistaViewer::GetScreenshotNeedsSeeking(const std::string& strFile) {
    const std::string strExtension = ExtensionOf(strFile);
    return strExtension == "tif" || strExtension == "tiff";
}

std::string VistaViewer::GetScreenshotExtension(const std::string& strFile) {
    return osgDB::getFileExtension(strFile);
}

bool VistaViewer::CheckScreenshotName(const std::string& strFile, std::string& rstrError) {
    const std::string strExtension = ExtensionOf(strFile);
    std::string strProblem;
    if (strFile.empty())
        strProblem = "the name is empty";
    else if (std::filesystem::is_directory(strFile))
        strProblem = "it is a folder";
    else if (strExtension.empty())
        strProblem = "the name has no extension to choose the image format by";
    else if (FindImageWriter(strExtension) == nullptr)
        strProblem = "no image writer for \"." + strExtension + "\"";
    if (strProblem.empty())
        return true;
    std::string strSupported;
    for (const char* pcExtension : SapcImageExtensions) {
        if (FindImageWriter(pcExtension) != nullptr)
            strSupported += std::string(strSupported.empty() ? "" : ", ") + "." + pcExtension;
    }
    rstrError =
        "cannot write screenshot \"" + strFile + "\": " + strProblem + " (supported: " +
        (strSupported.empty() ? std::string("none, OpenSceneGraph's image plugins are missing")
                              : strSupported) +
        ")";
    return false;
}
