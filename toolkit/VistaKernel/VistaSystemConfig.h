#pragma once

#include <VistaBase/VistaDiagnostic.h>
#include <VistaBase/VistaVector3D.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The kernel's settings: the defaults, then the configuration file over them, then the command
// line over both. The fields after the file's sections come from the command line only.
struct VistaSystemConfig {
    // [display]
    int nWidth = 800;
    int nHeight = 600;
    std::string strTitle = "dfnsphere";
    bool bOffscreen = false;
    VistaVector3D v3Background{0.1f, 0.1f, 0.1f};
    enum eStereo {
        STEREO_OFF,
        STEREO_ANAGLYPH,
        STEREO_SIDE_BY_SIDE,
        STEREO_TOP_BOTTOM,
        STEREO_QUAD_BUFFER
    };
    eStereo eStereoMode = STEREO_OFF;
    // Metres, as OpenSceneGraph's display settings take them.
    double dEyeSeparation = 0.065;
    double dScreenDistance = 0.5;

    // [camera]
    VistaVector3D v3Position{0.0f, 0.0f, 1.0f};
    VistaVector3D v3LookAt{0.0f, 0.0f, 0.0f};
    VistaVector3D v3Up{0.0f, 1.0f, 0.0f};
    double dFieldOfView = 45.0;
    // The configuration file's line that leaves a fixed camera without a view (position on
    // look_at, or up along the view); the trackball copes, so it matters only once the camera
    // is settled as fixed.
    std::optional<VistaDiagnostic> oFixedViewProblem;

    // [input]
    enum eCamera { CAMERA_TRACKBALL, CAMERA_FIXED };
    // Unset: fixed when a graph has a "Mouse" node, so that the mouse is the graph's alone;
    // trackball otherwise. The kernel settles it before it opens the viewer.
    std::optional<eCamera> oCamera;

    // [graphs]
    std::vector<std::string> vecGraphFiles;
    // The configuration file and its line that named them, where one that cannot be read is
    // reported; line 0 when the command line named them.
    std::string strGraphFilesConfigFile;
    int nGraphFilesLine = 0;

    // [system]
    // 0 runs until the window closes.
    std::uint64_t nFrames = 0;
    // Unset: the random number generator keeps its std::random_device seed.
    std::optional<std::uint64_t> oSeed;
    // 0 follows the wall clock.
    double dFixedStep = 0.0;

    // [cluster]
    // The wall's columns and rows, one tile per rank; 0 x 0: every rank shows the whole view.
    int nTileColumns = 0;
    int nTileRows = 0;
    // How long a rank waits for the others in a frame, in seconds.
    double dClusterTimeLimit = 5.0;

    bool bCluster = false;
    // --cluster-divergence=warn: divergent nodes are reported and the run goes on.
    bool bClusterDivergenceWarn = false;
    // --cluster-divergence was given, which only a cluster heeds.
    bool bClusterDivergenceGiven = false;
    std::string strScreenshotFile;
    // "-" is standard output.
    std::string strTraceFile;
    std::string strDotFile;
    bool bCheck = false;
    // --list: Run() lists node types and action objects instead of running anything.
    bool bList = false;
    // With --check: how many frames to evaluate without display; the kernel takes them from
    // --frames on the command line only, so that a configuration file's frames do not turn a
    // check into a run.
    std::uint64_t nCheckFrames = 0;
    // Reload graphs whose files change (not with bCheck).
    bool bWatch = false;
    // --stats; a run with statistics times every node's evaluations.
    bool bStats = false;
    // "-" is standard output; empty writes none.
    std::string strStatsJsonFile;
    // -1: no inspector.
    int nInspectPort = -1;
    std::string strInspectAddress;
};
