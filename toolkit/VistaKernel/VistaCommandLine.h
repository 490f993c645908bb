#pragma once

#include <VistaKernel/VistaSystemConfig.h>

#include <string>
#include <utility>
#include <vector>

// The kernel's command line: "dfnsphere [OPTIONS] [GRAPH.xml ...]". Each option is one row of
// GetOptions(): parsing, --help and the options table of docs/command-line.md all come from the
// rows. Parsing checks every option and value; the settings it found are laid over the
// configuration file's afterwards (the command line wins). Long options also take their value as
// "--option=value"; "--" ends the options.
class VistaCommandLine {
public:
    enum eAction { ACTION_RUN, ACTION_HELP, ACTION_VERSION };

    // What options set: the action, the configuration file, and the kernel's settings.
    struct Settings {
        eAction eWhat = ACTION_RUN;
        std::string strConfigFile;
        // Whether graph files were given; the first one replaces the configuration's list.
        bool bGraphsGiven = false;
        VistaSystemConfig* pConfig = nullptr;
    };

    struct Option {
        const char* pcLongName;
        // 0 when the option has no short form.
        char cShortName;
        // Null for a switch, which takes no value.
        const char* pcValueName;
        // One text for --help and the documentation.
        const char* pcHelp;
        // Shown after the option's name when its value is refused; null when every value is
        // taken.
        const char* pcRule;
        // Checks the value and sets what it sets; false when the value is refused.
        bool (*pfSet)(const std::string& strValue, Settings& rSettings);
    };

    // In the order --help shows them.
    static const std::vector<Option>& GetOptions();

    // False on the first problem, with a one-line message in GetError(). Options are read in
    // order, and --help or --version ends the reading.
    bool Parse(const std::vector<std::string>& vecArgs);
    bool Parse(int argc, char** argv);

    const std::string& GetError() const { return m_strError; }
    eAction GetAction() const { return m_oParsed.eWhat; }
    // Empty when none was given.
    const std::string& GetConfigFile() const { return m_oParsed.strConfigFile; }

    // Writes what the command line set over rConfig, option by option in command-line order.
    // Graph files given here replace those of the configuration file.
    void ApplyTo(VistaSystemConfig& rConfig) const;

    static std::string GetUsage();

private:
    static const Option* FindOption(const std::string& strArg);
    static const Option& GraphOption();
    // Sets the option on the settings of the parse and records it for ApplyTo().
    bool Take(const Option& oOption, const std::string& strValue);

    std::string m_strError;
    // The settings as parsed, over defaults; what ApplyTo() replays comes from m_vecTaken.
    VistaSystemConfig m_oParsedConfig;
    Settings m_oParsed{ACTION_RUN, "", false, &m_oParsedConfig};
    std::vector<std::pair<const Option*, std::string>> m_vecTaken;
};
