/*
 * Turns option and setting text into typed values, refusing anything malformed or out of range.
 * The numeric parsers build on two strict readers, one for floating-point numbers and one for
 * unsigned counts, and then add their own limits; sizes go through the count reader, and viewports
 * through sizes. Vectors are split into words first, while modes and booleans are matched against
 * fixed words. Parsers work on locals and assign the caller's variable last, so a refused value
 * never leaves a partial result. A caller that gets false can pass the same text with the matching
 * rule to DescribeRefusal for the message.
 */
#include <VistaKernel/VistaConfigValue.h>

#include <VistaBase/VistaDiagnostic.h>
#include <VistaBase/VistaVector3D.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <sstream>
#include <vector>

namespace {
// Stream extraction skips runs of whitespace, so leading, trailing or doubled blanks give no empty
// words, and blank text gives an empty list.
std::vector<std::string> SplitBlanks(const std::string& strText) {
    std::istringstream oStream(strText);
    std::vector<std::string> vecWords;
    for (std::string strWord; oStream >> strWord;)
        vecWords.push_back(strWord);
    return vecWords;
}

// "1 2" and "1 2 3 4" fail on the word count, and so does "1,2,3", which is a single word.
bool ParseThree(const std::string& strText, VistaVector3D& rv3Value) {
    const std::vector<std::string> vecWords = SplitBlanks(strText);
    if (vecWords.size() != 3)
        return false;
    double adValues[3];
    for (int i = 0; i < 3; ++i) {
        // The values end up as floats, which would turn a larger one into infinity.
        if (!VistaConfigValue::ParseNumber(vecWords[i], adValues[i]) ||
            std::fabs(adValues[i]) > std::numeric_limits<float>::max())
            return false;
    }
    rv3Value.SetValues(static_cast<float>(adValues[0]), static_cast<float>(adValues[1]),
                       static_cast<float>(adValues[2]));
    return true;
}
} // namespace

bool VistaConfigValue::ParseNumber(const std::string& strText, double& rdNumber) {
    // from_chars takes no leading blank or '+' and ignores the locale.
    const char* pBegin = strText.data();
    const char* pEnd = pBegin + strText.size();
    double dValue = 0.0;
    const auto oResult = std::from_chars(pBegin, pEnd, dValue);
    // The end pointer catches trailing text: "1.5m" parses as 1.5 but stops at the "m". from_chars
    // also accepts "inf" and "nan", so the finite test is needed; callers' range checks rely on
    // it, since NaN would pass comparisons such as dValue < 0.0.
    if (strText.empty() || oResult.ec != std::errc() || oResult.ptr != pEnd ||
        !std::isfinite(dValue))
        return false;
    rdNumber = dValue;
    return true;
}

// Expects text that a parser has already refused: it doesn't parse again, so with SsCountRule even
// "5" would be called out of range.
std::string VistaConfigValue::DescribeRefusal(const char* pRule, const std::string& strText) {
    const std::string strQuoted = "\"" + VistaDiagnostic::Printable(strText) + "\"";
    const bool bDigitsOnly =
        !strText.empty() && strText.find_first_not_of("0123456789") == std::string::npos;
    // Wrapping pRule in a string compares the characters, not the addresses.
    // "18446744073709551616", one above the limit, gets the range message, while "-5" and "12x"
    // get the ordinary wording.
    if (std::string(pRule) == SsCountRule && bDigitsOnly)
        return strQuoted + " is out of range: the largest is " +
               std::to_string(std::numeric_limits<std::uint64_t>::max());
    return strQuoted + " is not " + pRule;
}

bool VistaConfigValue::ParseFileName(const std::string& strText, std::string& rstrFile) {
    if (strText.empty())
        return false;
    rstrFile = strText;
    return true;
}

// For an unsigned type from_chars takes no minus sign, so "-1" is refused instead of wrapping to a
// huge count.
bool VistaConfigValue::ParseCount(const std::string& strText, std::uint64_t& rnCount) {
    const char* pBegin = strText.data();
    const char* pEnd = pBegin + strText.size();
    std::uint64_t nValue = 0;
    const auto oResult = std::from_chars(pBegin, pEnd, nValue);
    if (strText.empty() || oResult.ec != std::errc() || oResult.ptr != pEnd)
        return false;
    rnCount = nValue;
    return true;
}

bool VistaConfigValue::ParseSize(const std::string& strText, int& rnSize) {
    std::uint64_t nValue = 0;
    // The range is tested on the 64-bit value before narrowing; cast first, 4294967297 could pass
    // as 1.
    if (!ParseCount(strText, nValue) || nValue < 1 || nValue > static_cast<unsigned>(SnMaxSize))
        return false;
    rnSize = static_cast<int>(nValue);
    return true;
}

bool VistaConfigValue::ParseViewport(const std::string& strText, int& rnWidth, int& rnHeight) {
    // Splits at the first lowercase "x". In "800x600x2" the second part is "600x2", which
    // ParseSize refuses, as it does the blanks in "800 x 600" and the empty part in "800x".
    const std::size_t nCross = strText.find('x');
    if (nCross == std::string::npos)
        return false;
    // Both halves must parse before either result is written, so "800x0" doesn't change the width
    // alone.
    int nWidth = 0;
    int nHeight = 0;
    if (!ParseSize(strText.substr(0, nCross), nWidth) ||
        !ParseSize(strText.substr(nCross + 1), nHeight))
        return false;
    rnWidth = nWidth;
    rnHeight = nHeight;
    return true;
}

bool VistaConfigValue::ParseSeconds(const std::string& strText, double& rdSeconds) {
    double dValue = 0.0;
    if (!ParseNumber(strText, dValue) || dValue < 0.0 || dValue > SdMaxSeconds)
        return false;
    // -0 reads as 0 and is written back as 0.
    rdSeconds = dValue + 0.0;
    return true;
}

bool VistaConfigValue::ParseAngle(const std::string& strText, double& rdDegrees) {
    double dValue = 0.0;
    if (!ParseNumber(strText, dValue) || dValue <= 0.0 || dValue >= 180.0)
        return false;
    rdDegrees = dValue;
    return true;
}

bool VistaConfigValue::ParseStereo(const std::string& strText,
                                   VistaSystemConfig::eStereo& reStereo) {
    using Config = VistaSystemConfig;
    // Matching is exact and case-sensitive, so "Off" is refused here although ParseBool would take
    // it.
    static const struct {
        const char* pText;
        Config::eStereo eStereo;
    } SaModes[] = {{"off", Config::STEREO_OFF},
                   {"anaglyph", Config::STEREO_ANAGLYPH},
                   {"side_by_side", Config::STEREO_SIDE_BY_SIDE},
                   {"top_bottom", Config::STEREO_TOP_BOTTOM},
                   {"quad_buffer", Config::STEREO_QUAD_BUFFER}};
    for (const auto& oMode : SaModes) {
        if (strText == oMode.pText) {
            reStereo = oMode.eStereo;
            return true;
        }
    }
    return false;
}

bool VistaConfigValue::ParseEyeSeparation(const std::string& strText, double& rdMetres) {
    double dValue = 0.0;
    if (!ParseNumber(strText, dValue) || dValue < 0.0 || dValue > std::numeric_limits<float>::max())
        return false;
    // -0 gets past the test above because it isn't less than 0; adding 0.0 makes it plain 0.
    rdMetres = dValue + 0.0;
    return true;
}

bool VistaConfigValue::ParseScreenDistance(const std::string& strText, double& rdMetres) {
    double dValue = 0.0;
    // Unlike the eye separation, 0 is refused here.
    if (!ParseNumber(strText, dValue) || dValue <= 0.0 ||
        dValue > std::numeric_limits<float>::max())
        return false;
    rdMetres = dValue;
    return true;
}

bool VistaConfigValue::ParseCamera(const std::string& strText,
                                   std::optional<VistaSystemConfig::eCamera>& roCamera) {
    if (strText == "trackball")
        roCamera = VistaSystemConfig::CAMERA_TRACKBALL;
    else if (strText == "fixed")
        roCamera = VistaSystemConfig::CAMERA_FIXED;
    else
        return false;
    return true;
}

bool VistaConfigValue::ParseBool(const std::string& strText, bool& rbValue) {
    std::string strLower = strText;
    // tolower is undefined for negative values other than EOF, which a plain char can hold for
    // non-ASCII bytes, hence the cast to unsigned char first.
    for (char& c : strLower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    static const struct {
        const char* pText;
        bool bValue;
    } SaWords[] = {{"true", true}, {"false", false}, {"yes", true}, {"no", false},
                   {"on", true},   {"off", false},   {"1", true},   {"0", false}};
    for (const auto& oWord : SaWords) {
        if (strLower == oWord.pText) {
            rbValue = oWord.bValue;
            return true;
        }
    }
    return false;
}

bool VistaConfigValue::ParsePoint(const std::string& strText, VistaVector3D& rv3Point) {
    return ParseThree(strText, rv3Point);
}

bool VistaConfigValue::ParseDirection(const std::string& strText, VistaVector3D& rv3Direction) {
    VistaVector3D v3Value;
    // The zero test sees the values after narrowing to float, so "1e-60 0 0" is refused too: its
    // first number becomes 0.
    if (!ParseThree(strText, v3Value) ||
        (v3Value[0] == 0.0f && v3Value[1] == 0.0f && v3Value[2] == 0.0f))
        return false;
    rv3Direction = v3Value;
    return true;
}

bool VistaConfigValue::ParseColor(const std::string& strText, VistaVector3D& rv3Color) {
    VistaVector3D v3Value;
    if (!ParseThree(strText, v3Value))
        return false;
    for (int i = 0; i < 3; ++i) {
        // Both ends are allowed, so "0 0.5 1" passes, while "0 0.5 1.2" fails on the last
        // component with rv3Color still unchanged.
        if (v3Value[i] < 0.0f || v3Value[i] > 1.0f)
            return false;
    }
    rv3Color = v3Value;
    return true;
}
