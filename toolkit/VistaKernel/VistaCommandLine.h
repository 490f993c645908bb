#pragma once

#include <VistaKernel/VistaSystemConfig.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The kernel's command line: "dfnsphere [OPTIONS] [GRAPH.xml ...]". Parsing checks every option
// and value; the settings it found are laid over the configuration file's afterwards (the command
// line wins). Long options also take their value as "--option=value"; "--" ends the options.
class VistaCommandLine {
public:
    enum eAction { ACTION_RUN, ACTION_HELP, ACTION_VERSION };

    // False on the first problem, with a one-line message in GetError(). Options are read in
    // order, and --help or --version ends the reading.
    bool Parse(const std::vector<std::string>& vecArgs);
    bool Parse(int argc, char** argv);

    const std::string& GetError() const { return m_strError; }
    eAction GetAction() const { return m_eAction; }
    // Empty when none was given.
    const std::string& GetConfigFile() const { return m_strConfigFile; }

    // Writes what the command line set over rConfig. Graph files given here replace those of the
    // configuration file.
    void ApplyTo(VistaSystemConfig& rConfig) const;

    static std::string GetUsage();

private:
    struct Option;
    static const Option* FindOption(const std::string& strArg);

    bool SetConfig(const std::string& strValue);
    bool AddGraph(const std::string& strValue);
    bool SetFrames(const std::string& strValue);
    bool SetOffscreen(const std::string& strValue);
    bool SetSize(const std::string& strValue);
    bool SetScreenshot(const std::string& strValue);
    bool SetTrace(const std::string& strValue);
    bool SetDot(const std::string& strValue);
    bool SetSeed(const std::string& strValue);
    bool SetFixedStep(const std::string& strValue);
    bool SetCheck(const std::string& strValue);
    bool SetCluster(const std::string& strValue);
    bool SetClusterDivergence(const std::string& strValue);
    bool SetWatch(const std::string& strValue);
    bool SetStereo(const std::string& strValue);
    bool SetStats(const std::string& strValue);
    bool SetStatsJson(const std::string& strValue);
    bool SetInspect(const std::string& strValue);
    bool SetHelp(const std::string& strValue);
    bool SetVersion(const std::string& strValue);

    eAction m_eAction = ACTION_RUN;
    std::string m_strError;
    std::string m_strConfigFile;
    std::vector<std::string> m_vecGraphFiles;
    std::optional<std::uint64_t> m_oFrames;
    std::optional<std::uint64_t> m_oSeed;
    std::optional<double> m_oFixedStep;
    std::optional<int> m_oWidth;
    std::optional<int> m_oHeight;
    std::optional<std::string> m_oScreenshotFile;
    std::optional<std::string> m_oTraceFile;
    std::optional<std::string> m_oDotFile;
    std::optional<VistaSystemConfig::eStereo> m_oStereo;
    std::optional<std::string> m_oStatsJsonFile;
    std::optional<std::string> m_oInspectAddress;
    std::optional<int> m_oInspectPort;
    bool m_bStats = false;
    bool m_bOffscreen = false;
    bool m_bCheck = false;
    bool m_bCluster = false;
    std::optional<bool> m_oClusterDivergenceWarn;
    bool m_bWatch = false;
};
