#include <VistaKernel/VistaConfigFile.h>

#include <VistaKernel/VistaCameraView.h>
#include <VistaKernel/VistaConfigValue.h>
#include <VistaKernel/VistaSystemConfig.h>

#include <VistaBase/VistaFileReader.h>

#include <ini.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

namespace {
// What one key does with its value: false when the value is refused. oFolder is the folder of
// the file being read.
using KeySetter = bool (*)(const std::string& strValue, const std::filesystem::path& oFolder,
                           VistaSystemConfig& rConfig);

// One row of the key table. A new key needs only a row here: lookup, error text and the list of
// allowed keys all follow from it.
struct Key {
    // Compared exactly, so "Width" is not "width".
    const char* pName;
    // Null for keys that take any text.
    const char* pRule;
    // A setter whose pRule is null must return true for every value, because HandleKey builds the
    // refusal message from pRule.
    KeySetter pfSet;
};

// The order of vecKeys is the order in which an unknown-key message lists them.
struct Section {
    const char* pName;
    std::vector<Key> vecKeys;
};

// Written by hand for the messages, so it has to be kept in step with the sections of GetSections.
const char* const SsSectionList = "[display], [camera], [input], [graphs], [system] or [cluster]";

// The state of one reading, shared by the line reader and the key handler.
struct Reading {
    // Borrowed from the caller of ReadString, as pConfig is; a Reading must not outlive that call.
    const std::string* pText;
    // Offset of the first byte not yet handed to inih; it moves a whole line at a time.
    std::size_t nPos = 0;
    // 0 before the first line, then counted from 1. While HandleKey runs it is the line of that
    // key, because inih handles a line before it asks for the next.
    int nLine = 0;
    bool bAtLineStart = true;
    std::string strFile;
    std::filesystem::path oFolder;
    // Changed in place as keys arrive, and read again by FindFixedViewProblem once all of them are
    // in.
    VistaSystemConfig* pConfig;
    // The line and value text of the last setting of each key, by "section key": for keys that
    // only together can be wrong, and for problems found after the reading.
    std::map<std::string, std::pair<int, std::string>> mapSetKeys;
    // The first problem; the reading stops there.
    bool bFailed = false;
    VistaDiagnostic oProblem;

    // Takes the line number from nLine, so ReadLine has to count a line before it can report it. A
    // second call would overwrite the first problem; callers therefore end the reading right after
    // it.
    void Fail(const std::string& strMessage) {
        bFailed = true;
        oProblem = {strFile, nLine, strMessage};
    }
};

// The table is built on the first call and lives until the program ends, so pointers that
// FindSection returns into it stay valid. The lambdas capture nothing, which is what lets them
// convert to the plain function pointers of KeySetter.
const std::vector<Section>& GetSections() {
    using Path = std::filesystem::path;
    using Config = VistaSystemConfig;
    static const std::vector<Section> SvecSections = {
        {"display",
         {{"width", VistaConfigValue::SsSizeRule,
           [](const std::string& s, const Path&, Config& c) {
               return VistaConfigValue::ParseSize(s, c.nWidth);
           }},
          {"height", VistaConfigValue::SsSizeRule,
           [](const std::string& s, const Path&, Config& c) {
               return VistaConfigValue::ParseSize(s, c.nHeight);
           }},
          {"title", nullptr,
           [](const std::string& s, const Path&, Config& c) {
               c.strTitle = s;
               return true;
           }},
          {"offscreen", VistaConfigValue::SsBoolRule,
           [](const std::string& s, const Path&, Config& c) {
               return VistaConfigValue::ParseBool(s, c.bOffscreen);
           }},
          {"background", VistaConfigValue::SsColorRule,
           [](const std::string& s, const Path&, Config& c) {
               return VistaConfigValue::ParseColor(s, c.v3Background);
           }},
          {"stereo", VistaConfigValue::SsStereoRule,
           [](const std::string& s, const Path&, Config& c) {
               return VistaConfigValue::ParseStereo(s, c.eStereoMode);
           }},
          {"eye_separation", VistaConfigValue::SsEyeSeparationRule,
           [](const std::string& s, const Path&, Config& c) {
               return VistaConfigValue::ParseEyeSeparation(s, c.dEyeSeparation);
           }},
          {"screen_distance", VistaConfigValue::SsScreenDistanceRule,
           [](const std::string& s, const Path&, Config& c) {
               return VistaConfigValue::ParseScreenDistance(s, c.dScreenDistance);
           }}}},
        {"camera",
         {{"position", VistaConfigValue::SsPointRule,
           [](const std::string& s, const Path&, Config& c) {
               return VistaConfigValue::ParsePoint(s, c.v3Position);
           }},
          {"look_at", VistaConfigValue::SsPointRule,
           [](const std::string& s, const Path&, Config& c) {
               return VistaConfigValue::ParsePoint(s, c.v3LookAt);
           }},
          {"up", VistaConfigValue::SsDirectionRule,
           [](const std::string& s, const Path&, Config& c) {
               return VistaConfigValue::ParseDirection(s, c.v3Up);
           }},
          {"fov", VistaConfigValue::SsAngleRule,
           [](const std::string& s, const Path&, Config& c) {
               return VistaConfigValue::ParseAngle(s, c.dFieldOfView);
           }}}},
        {"input",
         {{"camera", VistaConfigValue::SsCameraRule,
           [](const std::string& s, const Path&, Config& c) {
               return VistaConfigValue::ParseCamera(s, c.oCamera);
           }}}},
        {"graphs",
         {{"files", nullptr,
           [](const std::string& s, const Path& oFolder, Config& c) {
               // A repeated "files" key replaces the earlier list instead of adding to it, and an
               // empty value leaves no graph files.
               c.vecGraphFiles.clear();
               std::istringstream oStream(s);
               // Names are split at blanks, so one name cannot contain a blank. Each is joined to
               // the folder and tidied: with the folder "conf", "../g.xml" becomes "g.xml". An
               // absolute name replaces the folder in the join.
               for (std::string strFile; oStream >> strFile;)
                   c.vecGraphFiles.push_back((oFolder / strFile).lexically_normal().string());
               return true;
           }}}},
        {"system",
         {{"frames", VistaConfigValue::SsCountRule,
           [](const std::string& s, const Path&, Config& c) {
               return VistaConfigValue::ParseCount(s, c.nFrames);
           }},
          {"seed", VistaConfigValue::SsCountRule,
           [](const std::string& s, const Path&, Config& c) {
               std::uint64_t nSeed = 0;
               // ParseCount fills a plain 64-bit number, so the value passes through a local and
               // oSeed is touched only when the text was accepted.
               if (!VistaConfigValue::ParseCount(s, nSeed))
                   return false;
               c.oSeed = nSeed;
               return true;
           }},
          {"fixed_step", VistaConfigValue::SsSecondsRule,
           [](const std::string& s, const Path&, Config& c) {
               return VistaConfigValue::ParseSeconds(s, c.dFixedStep);
           }}}},
        {"cluster",
         {{"tiles", VistaConfigValue::SsTilesRule,
           [](const std::string& s, const Path&, Config& c) {
               return VistaConfigValue::ParseViewport(s, c.nTileColumns, c.nTileRows);
           }},
          {"timeout", VistaConfigValue::SsTimeLimitRule,
           [](const std::string& s, const Path&, Config& c) {
               double dSeconds = 0.0;
               // ParseSeconds accepts 0, which is no usable limit here, so it is refused
               // separately. "-0" is refused too, as it compares equal to 0.
               if (!VistaConfigValue::ParseSeconds(s, dSeconds) || dSeconds == 0.0)
                   return false;
               c.dClusterTimeLimit = dSeconds;
               return true;
           }}}},
    };
    return SvecSections;
}

// Matches the whole name, case included; null means there is no such section. The pointer points
// into vecSections.
const Section* FindSection(const std::vector<Section>& vecSections, const std::string& strName) {
    for (const Section& oSection : vecSections) {
        if (strName == oSection.pName)
            return &oSection;
    }
    return nullptr;
}

// Joins the names for a message: "frames, seed or fixed_step" for three keys, "tiles or timeout"
// for two, and the bare name for one.
std::string ListKeys(const Section& oSection) {
    std::string strList;
    for (std::size_t i = 0; i < oSection.vecKeys.size(); ++i) {
        if (i > 0)
            strList += i + 1 == oSection.vecKeys.size() ? " or " : ", ";
        strList += oSection.vecKeys[i].pName;
    }
    return strList;
}

// Hands inih the text piece by piece as fgets would, counting lines, and checks section headers
// as they pass: inih calls the key handler only for keys, so an empty unknown section would
// otherwise go unnoticed. Returning null ends the reading.
char* ReadLine(char* pBuffer, int nSize, void* pStream) {
    auto& oReading = *static_cast<Reading*>(pStream);
    const std::string& strText = *oReading.pText;
    if (oReading.nPos >= strText.size() || oReading.bFailed)
        return nullptr;
    if (oReading.bAtLineStart)
        ++oReading.nLine;

    const std::size_t nEnd = strText.find('\n', oReading.nPos);
    const std::size_t nLineEnd = nEnd == std::string::npos ? strText.size() : nEnd + 1;
    std::string strLine = strText.substr(oReading.nPos, nLineEnd - oReading.nPos);
    // The line's end takes none of its room: inih would drop the carriage return before the line
    // feed anyway, as blank space at the end.
    if (strLine.size() >= 2 && strLine.compare(strLine.size() - 2, 2, "\r\n") == 0)
        strLine.erase(strLine.size() - 2, 1);
    // A UTF-8 byte order mark at the start of the text is no character either; inih would skip
    // it, so it is left out of what inih gets.
    if (oReading.nPos == 0 && strLine.rfind("\xEF\xBB\xBF", 0) == 0)
        strLine.erase(0, 3);
    const std::size_t nCharacters =
        strLine.size() - (!strLine.empty() && strLine.back() == '\n' ? 1 : 0);
    // inih would read the rest of a longer line as a line of its own; its buffer holds the line
    // feed and a NUL besides.
    if (nCharacters > static_cast<std::size_t>(nSize - 2)) {
        oReading.Fail("line is longer than " + std::to_string(nSize - 2) + " characters");
        return nullptr;
    }

    // inih reads lines as C strings and would end this one at the NUL, dropping what follows.
    if (strLine.find('\0') != std::string::npos) {
        oReading.Fail("the line holds a NUL byte");
        return nullptr;
    }

    const std::size_t nStart = strLine.find_first_not_of(" \t\r");
    if (nStart != std::string::npos && strLine[nStart] == '[') {
        const std::size_t nClose = strLine.find(']', nStart);
        if (nClose != std::string::npos) {
            const std::string strSection = strLine.substr(nStart + 1, nClose - nStart - 1);
            if (FindSection(GetSections(), strSection) == nullptr) {
                oReading.Fail("unknown section [" + VistaDiagnostic::Printable(strSection) +
                              "]: use " + SsSectionList);
                return nullptr;
            }
            // inih ignores whatever follows the "]".
            const std::size_t nRest = strLine.find_first_not_of(" \t\r\n", nClose + 1);
            if (nRest != std::string::npos && strLine[nRest] != ';' && strLine[nRest] != '#') {
                const std::size_t nRestEnd = strLine.find_last_not_of(" \t\r\n");
                oReading.Fail(
                    "unexpected text \"" +
                    VistaDiagnostic::Printable(strLine.substr(nRest, nRestEnd + 1 - nRest)) +
                    "\" after [" + strSection +
                    "]: only a comment, starting with ; or #, may follow a section header");
                return nullptr;
            }
        }
    }

    std::memcpy(pBuffer, strLine.data(), strLine.size());
    pBuffer[strLine.size()] = '\0';
    oReading.nPos = nLineEnd;
    oReading.bAtLineStart = nEnd != std::string::npos;
    return pBuffer;
}

int HandleKey(void* pUser, const char* pSection, const char* pName, const char* pValue) {
    auto& oReading = *static_cast<Reading*>(pUser);
    const std::string strSection = pSection;
    const std::string strName = pName;
    const Section* pFound = FindSection(GetSections(), strSection);
    if (pFound == nullptr) {
        oReading.Fail("key \"" + strName + "\" stands outside any section: put it under " +
                      SsSectionList);
        return 0;
    }
    for (const Key& oKey : pFound->vecKeys) {
        if (strName != oKey.pName)
            continue;
        if (!oKey.pfSet(pValue, oReading.oFolder, *oReading.pConfig)) {
            oReading.Fail("[" + strSection + "] " + strName + ": " +
                          VistaConfigValue::DescribeRefusal(oKey.pRule, pValue));
            return 0;
        }
        oReading.mapSetKeys[strSection + " " + strName] = {oReading.nLine, pValue};
        return 1;
    }
    oReading.Fail("unknown key \"" + VistaDiagnostic::Printable(strName) + "\" in [" + strSection +
                  "]: use " + ListKeys(*pFound));
    return 0;
}

// The camera's keys together: a position on the point looked at, or up along the view, leave a
// fixed camera without a view. The line named is the last of the keys that make it so.
std::optional<VistaDiagnostic> FindFixedViewProblem(const Reading& oReading) {
    const VistaSystemConfig& oConfig = *oReading.pConfig;
    const VistaCameraView::eFault eFault =
        VistaCameraView::FindFault(oConfig.v3Position, oConfig.v3LookAt, oConfig.v3Up);
    if (eFault == VistaCameraView::FAULT_NONE)
        return std::nullopt;
    // Only keys that take part in the fault may be blamed: when position and look_at coincide, up
    // has no share in it.
    std::vector<const char*> vecKeys = {"position", "look_at"};
    if (eFault == VistaCameraView::FAULT_UP_ALONG_VIEW)
        vecKeys.push_back("up");
    const char* pLast = nullptr;
    int nLastLine = 0;
    std::string strValue;
    for (const char* pKey : vecKeys) {
        const auto itSet = oReading.mapSetKeys.find(std::string("camera ") + pKey);
        if (itSet != oReading.mapSetKeys.end() && itSet->second.first > nLastLine) {
            pLast = pKey;
            nLastLine = itSet->second.first;
            strValue = itSet->second.second;
        }
    }
    // Settings given before this file are not its problem.
    if (pLast == nullptr)
        return std::nullopt;
    const std::string strKey = pLast;
    std::string strWhy;
    if (eFault == VistaCameraView::FAULT_NO_DIRECTION)
        strWhy = "is the same point as " +
                 std::string(strKey == "position" ? "look_at" : "position") +
                 ": a fixed camera cannot tell which way to look";
    else
        strWhy = std::string(strKey == "up" ? "is parallel to the view from position to look_at"
                                            : "makes the view from position to look_at parallel "
                                              "to up") +
                 ": a fixed camera cannot tell which way is up";
    return VistaDiagnostic{oReading.strFile, nLastLine,
                           "[camera] " + strKey + ": \"" + strValue + "\" " + strWhy};
}
} // namespace

bool VistaConfigFile::Read(const std::string& strFile, VistaSystemConfig& rConfig,
                           VistaDiagnostic& rProblem) {
    // About the file as a whole, so the message names it itself.
    const auto fnFail = [&](const std::string& strWhy) {
        rProblem = {"", 0, "cannot read configuration file \"" + strFile + "\": " + strWhy};
        return false;
    };
    // A device or pipe (/dev/zero, a FIFO) could be read without end, so only a regular file is.
    std::string strProblem;
    const VistaFileReader::FilePtr pFile = VistaFileReader::Open(strFile, strProblem);
    if (pFile == nullptr)
        return fnFail(strProblem);
    const std::optional<std::string> oText = VistaFileReader::ReadAll(pFile.get());
    if (!oText)
        return fnFail(std::strerror(errno));
    return ReadString(*oText, strFile, rConfig, rProblem);
}

bool VistaConfigFile::ReadString(const std::string& strText, const std::string& strFile,
                                 VistaSystemConfig& rConfig, VistaDiagnostic& rProblem) {
    Reading oReading;
    oReading.pText = &strText;
    oReading.strFile = strFile;
    // "conf/a.ini" gives "conf"; a bare "a.ini" gives an empty folder, which leaves relative graph
    // names relative to the working directory.
    oReading.oFolder = std::filesystem::path(strFile).parent_path();
    oReading.pConfig = &rConfig;

    // A continued value would swallow an indented "key = value" line into the key before it.
    ini_allow_multiline = false;
    ini_stop_on_first_error = true;
    const int nResult = ini_parse_stream(&ReadLine, &oReading, &HandleKey, &oReading);
    // Has to come before the test of nResult: a failure in ReadLine looks like the end of the text
    // to inih, and one in HandleKey also sets nResult, but with no reason attached.
    if (oReading.bFailed) {
        rProblem = oReading.oProblem;
        return false;
    }
    // What remains is a line inih itself could not parse; a positive result is the number of that
    // line.
    if (nResult != 0) {
        rProblem = {strFile, nResult, "not a \"key = value\" line or a [section] header"};
        return false;
    }
    const auto itFiles = oReading.mapSetKeys.find("graphs files");
    // Without a "files" key in this text the list is still the earlier one, so its recorded origin
    // is left alone too.
    if (itFiles != oReading.mapSetKeys.end()) {
        rConfig.strGraphFilesConfigFile = strFile;
        rConfig.nGraphFilesLine = itFiles->second.first;
    }
    // Stored even when the reading succeeds, and emptied when there is no problem, so rConfig does
    // not keep the finding of an earlier file.
    rConfig.oFixedViewProblem = FindFixedViewProblem(oReading);
    // The fault is an error only for a fixed camera. An oCamera that was never set compares
    // unequal to CAMERA_FIXED, so the reading then succeeds.
    if (rConfig.oFixedViewProblem && rConfig.oCamera == VistaSystemConfig::CAMERA_FIXED) {
        rProblem = *rConfig.oFixedViewProblem;
        return false;
    }
    return true;
}
