// Fuzzes the command line parser: the input is the arguments after the program, separated by NUL
// bytes. Any command line is either taken, with settings within their ranges that ApplyTo() lays
// over a configuration the same way each time, or refused with one printable line that names the
// program and points to --help.
#include "FuzzChecks.h"

#include <VistaKernel/VistaCommandLine.h>
#include <VistaKernel/VistaConfigValue.h>
#include <VistaKernel/VistaSystemConfig.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {
[[noreturn]] void Fault(const std::string& strWhat, const std::string& strDetail) {
    FuzzFault("CommandLineFuzz", strWhat, strDetail);
}

// Compares the two ends of the message and then each byte. A message shorter than strStart just
// compares unequal, but the size test must come before the suffix comparison: the subtraction
// would wrap around and compare() would throw on the position.
void CheckMessage(const std::string& strMessage) {
    const std::string strStart = "dfnsphere: ";
    const std::string strEnd = ": see dfnsphere --help";
    if (strMessage.compare(0, strStart.size(), strStart) != 0 ||
        strMessage.size() < strEnd.size() ||
        strMessage.compare(strMessage.size() - strEnd.size(), strEnd.size(), strEnd) != 0)
        Fault("a message without program or pointer to --help", strMessage);
    // Without the cast, bytes from 0x80 up would be negative where char is signed and count as
    // control characters.
    for (const char c : strMessage)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            Fault("a message with a control character", strMessage);
}

// Also holds for settings the command line leaves alone, so the defaults of VistaSystemConfig have
// to lie within these ranges too.
void CheckSettings(const VistaSystemConfig& oConfig) {
    const auto fnSize = [](int n) { return n >= 1 && n <= VistaConfigValue::SnMaxSize; };
    if (!fnSize(oConfig.nWidth) || !fnSize(oConfig.nHeight))
        Fault("size out of range",
              std::to_string(oConfig.nWidth) + "x" + std::to_string(oConfig.nHeight));
    // Written as a negated condition so that NaN fails it; 0 and 3600 both pass.
    if (!(std::isfinite(oConfig.dFixedStep) && oConfig.dFixedStep >= 0.0 &&
          oConfig.dFixedStep <= 3600.0))
        Fault("fixed step out of range", std::to_string(oConfig.dFixedStep));
    // -1 passes besides the port numbers 0 to 65535.
    if (oConfig.nInspectPort < -1 || oConfig.nInspectPort > 65535)
        Fault("inspector port out of range", std::to_string(oConfig.nInspectPort));
    for (const std::string& strFile :
         {oConfig.strScreenshotFile, oConfig.strTraceFile, oConfig.strDotFile})
        if (strFile.find('\0') != std::string::npos)
            Fault("a file name with a NUL byte", strFile);
    for (const std::string& strGraph : oConfig.vecGraphFiles)
        if (strGraph.empty())
            Fault("graph files", "an empty file name");
}

// ApplyTo() results are compared only by the fields listed here, so a difference in another field
// goes unnoticed.
bool operator!=(const VistaSystemConfig& a, const VistaSystemConfig& b) {
    return a.nWidth != b.nWidth || a.nHeight != b.nHeight || a.nFrames != b.nFrames ||
           a.dFixedStep != b.dFixedStep || a.vecGraphFiles != b.vecGraphFiles ||
           a.strInspectAddress != b.strInspectAddress || a.nInspectPort != b.nInspectPort ||
           a.oSeed != b.oSeed || a.eStereoMode != b.eStereoMode || a.bCheck != b.bCheck ||
           a.strScreenshotFile != b.strScreenshotFile;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
    std::vector<std::string> vecArgs;
    if (nSize > 0) {
        // back() below needs an element. A NUL starts a new argument, so "a", NUL, NUL, "b" gives
        // "a", "" and "b", and a NUL at the end adds an empty argument; no input at all gives no
        // arguments.
        vecArgs.emplace_back();
        for (std::size_t n = 0; n < nSize; ++n) {
            if (pData[n] == 0)
                vecArgs.emplace_back();
            else
                vecArgs.back() += static_cast<char>(pData[n]);
        }
    }
    VistaCommandLine oCommandLine;
    if (!oCommandLine.Parse(vecArgs)) {
        CheckMessage(oCommandLine.GetError());
        return 0;
    }
    if (!oCommandLine.GetError().empty())
        Fault("taken and refused", oCommandLine.GetError());
    VistaSystemConfig oFirst;
    oCommandLine.ApplyTo(oFirst);
    CheckSettings(oFirst);
    // Over a configuration that names graphs of its own, the same again.
    VistaSystemConfig oSecond;
    oSecond.vecGraphFiles = {"from-config.xml"};
    oCommandLine.ApplyTo(oSecond);
    // With a.xml on the command line both lists must be just a.xml; from-config.xml followed by
    // a.xml is a fault. With no files given, oFirst stays empty and oSecond keeps its one entry.
    if (oSecond.vecGraphFiles != oFirst.vecGraphFiles &&
        !(oFirst.vecGraphFiles.empty() && oSecond.vecGraphFiles.size() == 1))
        Fault("graph files", "the command line's files do not replace the configuration's");
    // Levels the one difference allowed above, which operator!= would otherwise report.
    oSecond.vecGraphFiles = oFirst.vecGraphFiles;
    if (oSecond != oFirst)
        Fault("ApplyTo", "two configurations came out differently");
    return 0;
}
