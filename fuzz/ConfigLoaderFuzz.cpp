// Fuzzes reading the kernel's INI configuration: any input either gives settings within their
// ranges or is refused with one line naming file and line. Everything else (a crash, an
// exception, a leak, a hang, a setting out of range) is a fault.
#include "FuzzChecks.h"

#include <VistaKernel/VistaConfigFile.h>
#include <VistaKernel/VistaConfigValue.h>
#include <VistaKernel/VistaSystemConfig.h>

#include <cmath>
#include <cstdint>
#include <string>

namespace {
// In a folder, so that relative graph files get one put before them.
const std::string SsFile("configs/fuzz.ini");

[[noreturn]] void Fault(const std::string& strWhat, const std::string& strDetail) {
    FuzzFault("ConfigLoaderFuzz", strWhat, strDetail);
}

// "configs/fuzz.ini:LINE: " and some text after it, on one line.
void CheckMessage(const std::string& strMessage) {
    FuzzCheckFileAndLine("ConfigLoaderFuzz", SsFile, strMessage);
    if (strMessage.find('\n') != std::string::npos)
        Fault("a message of more than one line", strMessage);
}

bool IsFinite(const VistaVector3D& v3Value) {
    return std::isfinite(v3Value[0]) && std::isfinite(v3Value[1]) && std::isfinite(v3Value[2]);
}

void CheckSettings(const VistaSystemConfig& oConfig) {
    const auto fnSize = [](int n) { return n >= 1 && n <= VistaConfigValue::SnMaxSize; };
    if (!fnSize(oConfig.nWidth) || !fnSize(oConfig.nHeight))
        Fault("size out of range",
              std::to_string(oConfig.nWidth) + "x" + std::to_string(oConfig.nHeight));
    if (!(oConfig.dFieldOfView > 0.0 && oConfig.dFieldOfView < 180.0))
        Fault("field of view out of range", std::to_string(oConfig.dFieldOfView));
    if (!(std::isfinite(oConfig.dFixedStep) && oConfig.dFixedStep >= 0.0))
        Fault("fixed step out of range", std::to_string(oConfig.dFixedStep));
    if (!IsFinite(oConfig.v3Position) || !IsFinite(oConfig.v3LookAt) || !IsFinite(oConfig.v3Up))
        Fault("camera", "a coordinate that is not finite");
    if (oConfig.v3Up[0] == 0.0f && oConfig.v3Up[1] == 0.0f && oConfig.v3Up[2] == 0.0f)
        Fault("camera", "up is 0 0 0");
    for (int i = 0; i < 3; ++i)
        if (!(oConfig.v3Background[i] >= 0.0f && oConfig.v3Background[i] <= 1.0f))
            Fault("background out of range", std::to_string(oConfig.v3Background[i]));
    for (const std::string& strGraph : oConfig.vecGraphFiles)
        if (strGraph.empty())
            Fault("graph files", "an empty file name");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
    const std::string strText(reinterpret_cast<const char*>(pData), nSize);
    VistaSystemConfig oConfig;
    VistaDiagnostic oProblem;
    if (VistaConfigFile::ReadString(strText, SsFile, oConfig, oProblem)) {
        if (!oProblem.strMessage.empty())
            Fault("read and refused", oProblem.Format());
        CheckSettings(oConfig);
    } else {
        CheckMessage(oProblem.Format());
    }
    return 0;
}
