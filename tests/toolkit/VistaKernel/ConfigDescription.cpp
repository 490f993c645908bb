/*
 * Writes a configuration's values into one string stream in a fixed order, each group behind a
 * label, so that equal settings give equal text. Vectors pass through a helper that turns them
 * into comma-separated triples, and optional values get a word of their own when they hold
 * nothing. Numbers use the stream's default precision of six significant digits, so values that
 * differ only beyond it read the same.
 */
#include "ConfigDescription.h"

#include <VistaKernel/VistaSystemConfig.h>

#include <sstream>

namespace {
std::string Three(const VistaVector3D& v3Value) {
    std::ostringstream oText;
    oText << v3Value[0] << ',' << v3Value[1] << ',' << v3Value[2];
    return oText.str();
}
} // namespace

std::string DescribeConfig(const VistaSystemConfig& oConfig) {
    std::ostringstream oText;
    oText << oConfig.nWidth << 'x' << oConfig.nHeight << " title=" << oConfig.strTitle
          << " offscreen=" << oConfig.bOffscreen << " background=" << Three(oConfig.v3Background)
          << " position=" << Three(oConfig.v3Position) << " look_at=" << Three(oConfig.v3LookAt)
          << " up=" << Three(oConfig.v3Up) << " fov=" << oConfig.dFieldOfView
          << " stereo=" << oConfig.eStereoMode << " eye_separation=" << oConfig.dEyeSeparation
          << " screen_distance=" << oConfig.dScreenDistance << " camera=";
    if (oConfig.oCamera)
        oText << (*oConfig.oCamera == VistaSystemConfig::CAMERA_FIXED ? "fixed" : "trackball");
    else
        oText << "unset";
    oText << " graphs=[";
    // The space goes before each entry but the first: two files a.xml and b.xml read as [a.xml
    // b.xml].
    for (std::size_t i = 0; i < oConfig.vecGraphFiles.size(); ++i)
        oText << (i > 0 ? " " : "") << oConfig.vecGraphFiles[i];
    oText << "] frames=" << oConfig.nFrames << " seed=";
    // The word keeps a missing seed apart from a seed of 0, which prints as 0.
    if (oConfig.oSeed)
        oText << *oConfig.oSeed;
    else
        oText << "none";
    oText << " fixed_step=" << oConfig.dFixedStep << " screenshot=" << oConfig.strScreenshotFile
          << " trace=" << oConfig.strTraceFile << " dot=" << oConfig.strDotFile
          << " check=" << oConfig.bCheck << " check_frames=" << oConfig.nCheckFrames
          << " list=" << oConfig.bList << " stats=" << oConfig.bStats
          << " stats_json=" << oConfig.strStatsJsonFile << " inspect=" << oConfig.strInspectAddress
          << ':' << oConfig.nInspectPort;
    return oText.str();
}
