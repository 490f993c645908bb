#pragma once

#include <VistaKernel/VistaSystemConfig.h>

#include <cstdint>
#include <string>

class VistaVector3D;

// The value parsers shared by the command line and the configuration file, with the rule each one
// enforces, worded for error messages ("\"abc\" is not " + rule). A parser takes the whole text or
// nothing: on failure it returns false and leaves the result alone.
class VistaConfigValue {
public:
    static constexpr const char* SsSizeRule = "a whole number from 1 to 16384";
    static constexpr const char* SsViewportRule =
        "WIDTHxHEIGHT, two whole numbers from 1 to 16384 such as 800x600";
    static constexpr const char* SsCountRule = "a whole number of 0 or more";
    static constexpr const char* SsSecondsRule = "a number of seconds from 0 to 3600";
    static constexpr const char* SsFileRule = "a file name";
    static constexpr const char* SsTimeLimitRule = "a number of seconds above 0, at most 3600";
    static constexpr const char* SsTilesRule =
        "COLUMNSxROWS, two whole numbers from 1 to 16384 such as 3x1";
    static constexpr const char* SsDivergenceRule = "exit or warn";
    static constexpr const char* SsAngleRule = "an angle in degrees between 0 and 180";
    static constexpr const char* SsBoolRule = "true or false";
    static constexpr const char* SsPointRule = "three numbers x y z";
    static constexpr const char* SsDirectionRule = "three numbers x y z, not all 0";
    static constexpr const char* SsColorRule = "three numbers red green blue from 0 to 1";
    static constexpr const char* SsStereoRule =
        "off, anaglyph, side_by_side, top_bottom or quad_buffer";
    static constexpr const char* SsEyeSeparationRule = "a distance in metres of 0 or more";
    static constexpr const char* SsScreenDistanceRule = "a distance in metres greater than 0";
    static constexpr const char* SsCameraRule = "trackball or fixed";

    static constexpr int SnMaxSize = 16384;
    // A longer step is no frame rate any more; far larger ones overflow the scene's matrices.
    static constexpr double SdMaxSeconds = 3600.0;

    // What follows the option or key in an error message: "\"TEXT\" is not RULE", or, for a
    // count whose digits do not fit 64 bits, that it is out of range.
    static std::string DescribeRefusal(const char* pRule, const std::string& strText);

    // 1 to SnMaxSize.
    static bool ParseSize(const std::string& strText, int& rnSize);
    // "800x600".
    static bool ParseViewport(const std::string& strText, int& rnWidth, int& rnHeight);
    // Digits only, up to the largest 64-bit unsigned value.
    static bool ParseCount(const std::string& strText, std::uint64_t& rnCount);
    // Finite, from 0 to SdMaxSeconds.
    static bool ParseSeconds(const std::string& strText, double& rdSeconds);
    // Strictly between 0 and 180.
    static bool ParseAngle(const std::string& strText, double& rdDegrees);
    // true/false, yes/no, on/off, 1/0, in any case.
    static bool ParseBool(const std::string& strText, bool& rbValue);
    // Three finite numbers separated by blanks; w becomes 1.
    static bool ParsePoint(const std::string& strText, VistaVector3D& rv3Point);
    static bool ParseDirection(const std::string& strText, VistaVector3D& rv3Direction);
    static bool ParseColor(const std::string& strText, VistaVector3D& rv3Color);

    // One of the words of SsStereoRule.
    static bool ParseStereo(const std::string& strText, VistaSystemConfig::eStereo& reStereo);
    // Finite, in float range, not negative; and greater than 0.
    static bool ParseEyeSeparation(const std::string& strText, double& rdMetres);
    static bool ParseScreenDistance(const std::string& strText, double& rdMetres);
    // "trackball" or "fixed".
    static bool ParseCamera(const std::string& strText,
                            std::optional<VistaSystemConfig::eCamera>& roCamera);

    // A finite number, the whole text.
    static bool ParseNumber(const std::string& strText, double& rdNumber);
    // Not empty.
    static bool ParseFileName(const std::string& strText, std::string& rstrFile);
};
