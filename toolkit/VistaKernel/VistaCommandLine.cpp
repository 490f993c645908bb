#include <VistaKernel/VistaCommandLine.h>

#include <VistaKernel/VistaConfigValue.h>
#include <VistaKernel/VistaSystemConfig.h>

#include <arpa/inet.h>

#include <iterator>

struct VistaCommandLine::Option {
    const char* pLongName;
    // 0 when the option has no short form.
    char cShortName;
    bool bTakesValue;
    // Shown after the option's name when its value is refused.
    const char* pRule;
    bool (VistaCommandLine::*pfSet)(const std::string&);
};

namespace {
const char* const SsSeeHelp = ": see dfnsphere --help";
const char* const SsInspectRule =
    "[ADDRESS:]PORT, a port from 0 to 65535 after an optional IPv4 address";
} // namespace

const VistaCommandLine::Option* VistaCommandLine::FindOption(const std::string& strArg) {
    static const Option SaOptions[] = {
        {"config", 'c', true, nullptr, &VistaCommandLine::SetConfig},
        {"graph", 'g', true, nullptr, &VistaCommandLine::AddGraph},
        {"frames", 0, true, VistaConfigValue::SsCountRule, &VistaCommandLine::SetFrames},
        {"offscreen", 0, false, nullptr, &VistaCommandLine::SetOffscreen},
        {"size", 0, true, VistaConfigValue::SsViewportRule, &VistaCommandLine::SetSize},
        {"screenshot", 0, true, "an image file name such as shot.png",
         &VistaCommandLine::SetScreenshot},
        {"trace", 0, true, nullptr, &VistaCommandLine::SetTrace},
        {"dot", 0, true, nullptr, &VistaCommandLine::SetDot},
        {"seed", 0, true, VistaConfigValue::SsCountRule, &VistaCommandLine::SetSeed},
        {"fixed-step", 0, true, VistaConfigValue::SsSecondsRule, &VistaCommandLine::SetFixedStep},
        {"check", 0, false, nullptr, &VistaCommandLine::SetCheck},
        {"cluster", 0, false, nullptr, &VistaCommandLine::SetCluster},
        {"cluster-divergence", 0, true, VistaConfigValue::SsDivergenceRule,
         &VistaCommandLine::SetClusterDivergence},
        {"watch", 0, false, nullptr, &VistaCommandLine::SetWatch},
        {"stereo", 0, true, VistaConfigValue::SsStereoRule, &VistaCommandLine::SetStereo},
        {"stats", 0, false, nullptr, &VistaCommandLine::SetStats},
        {"stats-json", 0, true, nullptr, &VistaCommandLine::SetStatsJson},
        {"inspect", 0, true, SsInspectRule, &VistaCommandLine::SetInspect},
        {"help", 'h', false, nullptr, &VistaCommandLine::SetHelp},
        {"version", 0, false, nullptr, &VistaCommandLine::SetVersion},
    };
    for (const Option& oOption : SaOptions) {
        if (strArg == std::string("--") + oOption.pLongName ||
            (oOption.cShortName != 0 && strArg == std::string("-") + oOption.cShortName))
            return &oOption;
    }
    return nullptr;
}

bool VistaCommandLine::Parse(int argc, char** argv) {
    // argv[0] is the program.
    return Parse(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
}

bool VistaCommandLine::Parse(const std::vector<std::string>& vecArgs) {
    bool bOptionsEnded = false;
    for (auto itArg = vecArgs.begin(); itArg != vecArgs.end(); ++itArg) {
        const std::string& strArg = *itArg;
        if (bOptionsEnded || strArg.size() < 2 || strArg[0] != '-') {
            AddGraph(strArg);
            continue;
        }
        if (strArg == "--") {
            bOptionsEnded = true;
            continue;
        }

        std::string strName = strArg;
        std::optional<std::string> oInlineValue;
        const std::size_t nEquals = strArg.find('=');
        if (strArg.compare(0, 2, "--") == 0 && nEquals != std::string::npos) {
            strName = strArg.substr(0, nEquals);
            oInlineValue = strArg.substr(nEquals + 1);
        }
        const Option* pOption = FindOption(strName);
        if (pOption == nullptr) {
            m_strError = "unknown option \"" + strName + "\"" + SsSeeHelp;
            return false;
        }

        std::string strValue;
        if (pOption->bTakesValue) {
            if (oInlineValue) {
                strValue = *oInlineValue;
            } else if (std::next(itArg) != vecArgs.end()) {
                strValue = *++itArg;
            } else {
                m_strError = "option " + strName + " needs a value" + SsSeeHelp;
                return false;
            }
        } else if (oInlineValue) {
            m_strError = "option " + strName + " takes no value" + SsSeeHelp;
            return false;
        }

        if (!(this->*pOption->pfSet)(strValue)) {
            m_strError = "option " + strName + ": \"" + strValue + "\" is not " + pOption->pRule;
            return false;
        }
        if (m_eAction != ACTION_RUN)
            return true;
    }
    return true;
}

void VistaCommandLine::ApplyTo(VistaSystemConfig& rConfig) const {
    if (!m_vecGraphFiles.empty())
        rConfig.vecGraphFiles = m_vecGraphFiles;
    if (m_oFrames)
        rConfig.nFrames = *m_oFrames;
    if (m_oSeed)
        rConfig.oSeed = m_oSeed;
    if (m_oFixedStep)
        rConfig.dFixedStep = *m_oFixedStep;
    if (m_oWidth)
        rConfig.nWidth = *m_oWidth;
    if (m_oHeight)
        rConfig.nHeight = *m_oHeight;
    if (m_oScreenshotFile)
        rConfig.strScreenshotFile = *m_oScreenshotFile;
    if (m_oTraceFile)
        rConfig.strTraceFile = *m_oTraceFile;
    if (m_oDotFile)
        rConfig.strDotFile = *m_oDotFile;
    if (m_oStereo)
        rConfig.eStereoMode = *m_oStereo;
    if (m_bOffscreen)
        rConfig.bOffscreen = true;
    if (m_bCheck)
        rConfig.bCheck = true;
    if (m_bCluster)
        rConfig.bCluster = true;
    if (m_oClusterDivergenceWarn)
        rConfig.bClusterDivergenceWarn = *m_oClusterDivergenceWarn;
    if (m_bWatch)
        rConfig.bWatch = true;
    if (m_bStats)
        rConfig.bStats = true;
    if (m_oStatsJsonFile)
        rConfig.strStatsJsonFile = *m_oStatsJsonFile;
    if (m_oInspectPort) {
        rConfig.strInspectAddress = *m_oInspectAddress;
        rConfig.nInspectPort = *m_oInspectPort;
    }
}

bool VistaCommandLine::SetConfig(const std::string& strValue) {
    m_strConfigFile = strValue;
    return true;
}

bool VistaCommandLine::AddGraph(const std::string& strValue) {
    m_vecGraphFiles.push_back(strValue);
    return true;
}

bool VistaCommandLine::SetFrames(const std::string& strValue) {
    std::uint64_t nFrames = 0;
    if (!VistaConfigValue::ParseCount(strValue, nFrames))
        return false;
    m_oFrames = nFrames;
    return true;
}

bool VistaCommandLine::SetOffscreen(const std::string&) {
    m_bOffscreen = true;
    return true;
}

bool VistaCommandLine::SetSize(const std::string& strValue) {
    int nWidth = 0;
    int nHeight = 0;
    if (!VistaConfigValue::ParseViewport(strValue, nWidth, nHeight))
        return false;
    m_oWidth = nWidth;
    m_oHeight = nHeight;
    return true;
}

bool VistaCommandLine::SetScreenshot(const std::string& strValue) {
    // An empty name would silently write nothing.
    if (strValue.empty())
        return false;
    m_oScreenshotFile = strValue;
    return true;
}

bool VistaCommandLine::SetTrace(const std::string& strValue) {
    m_oTraceFile = strValue;
    return true;
}

bool VistaCommandLine::SetDot(const std::string& strValue) {
    m_oDotFile = strValue;
    return true;
}

bool VistaCommandLine::SetSeed(const std::string& strValue) {
    std::uint64_t nSeed = 0;
    if (!VistaConfigValue::ParseCount(strValue, nSeed))
        return false;
    m_oSeed = nSeed;
    return true;
}

bool VistaCommandLine::SetFixedStep(const std::string& strValue) {
    double dStep = 0.0;
    if (!VistaConfigValue::ParseSeconds(strValue, dStep))
        return false;
    m_oFixedStep = dStep;
    return true;
}

bool VistaCommandLine::SetCheck(const std::string&) {
    m_bCheck = true;
    return true;
}

bool VistaCommandLine::SetCluster(const std::string&) {
    m_bCluster = true;
    return true;
}

bool VistaCommandLine::SetClusterDivergence(const std::string& strValue) {
    if (strValue != "exit" && strValue != "warn")
        return false;
    m_oClusterDivergenceWarn = strValue == "warn";
    return true;
}

bool VistaCommandLine::SetWatch(const std::string&) {
    m_bWatch = true;
    return true;
}

bool VistaCommandLine::SetStereo(const std::string& strValue) {
    VistaSystemConfig::eStereo eStereo = VistaSystemConfig::STEREO_OFF;
    if (!VistaConfigValue::ParseStereo(strValue, eStereo))
        return false;
    m_oStereo = eStereo;
    return true;
}

bool VistaCommandLine::SetStats(const std::string&) {
    m_bStats = true;
    return true;
}

bool VistaCommandLine::SetStatsJson(const std::string& strValue) {
    m_oStatsJsonFile = strValue;
    return true;
}

bool VistaCommandLine::SetInspect(const std::string& strValue) {
    const std::size_t nColon = strValue.rfind(':');
    const std::string strAddress =
        nColon == std::string::npos ? "127.0.0.1" : strValue.substr(0, nColon);
    const std::string strPort =
        nColon == std::string::npos ? strValue : strValue.substr(nColon + 1);
    in_addr oAddress{};
    if (inet_pton(AF_INET, strAddress.c_str(), &oAddress) != 1)
        return false;
    if (strPort.empty() || strPort.size() > 5 ||
        strPort.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const int nPort = std::stoi(strPort);
    if (nPort > 65535)
        return false;
    m_oInspectAddress = strAddress;
    m_oInspectPort = nPort;
    return true;
}

bool VistaCommandLine::SetHelp(const std::string&) {
    m_eAction = ACTION_HELP;
    return true;
}

bool VistaCommandLine::SetVersion(const std::string&) {
    m_eAction = ACTION_VERSION;
    return true;
}

std::string VistaCommandLine::GetUsage() {
    return "Usage: dfnsphere [OPTIONS] [GRAPH.xml ...]\n"
           "\n"
           "Shows the scene and runs the data-flow graphs named in the configuration file and\n"
           "on the command line, frame by frame, until the window closes.\n"
           "\n"
           "Options:\n"
           "  -c, --config FILE      INI configuration file; the graph files it names are\n"
           "                         relative to its folder\n"
           "  -g, --graph FILE       load a graph file; may be repeated, and bare arguments are\n"
           "                         graph files too; these replace the configuration's graphs\n"
           "      --frames N         end after N frames; 0, the default, runs until the window\n"
           "                         closes\n"
           "      --offscreen        render without showing a window (still needs an X\n"
           "                         display, such as Xvfb)\n"
           "      --size WxH         viewport size, default 800x600\n"
           "      --screenshot FILE  write the last frame drawn when the main loop ends, in\n"
           "                         the format of FILE's extension (.png, .jpg, ...)\n"
           "      --trace FILE       write a JSON Lines trace of the registered objects'\n"
           "                         properties; - is standard output\n"
           "      --dot FILE         write the built graphs as Graphviz dot before the first\n"
           "                         frame\n"
           "      --seed N           seed the random number generator (default:\n"
           "                         std::random_device)\n"
           "      --fixed-step S     advance the clock by S seconds each frame instead of\n"
           "                         following the wall clock (0 follows the wall clock)\n"
           "      --check            build the graphs without opening any display, report\n"
           "                         every problem found, and exit\n"
           "      --cluster          run as one rank of a render cluster started by mpirun\n"
           "                         (see docs/cluster.md); alone, a cluster of one\n"
           "      --cluster-divergence MODE\n"
           "                         when the ranks' values differ: exit (the default) ends\n"
           "                         the run with status 255, warn reports each divergent\n"
           "                         node once and goes on\n"
           "      --watch            reload a graph between two frames when its file or one\n"
           "                         of its scripts changes, keeping the unchanged nodes;\n"
           "                         errors then stop only the reload or the node\n"
           "      --stereo MODE      stereo display: off (the default), anaglyph,\n"
           "                         side_by_side, top_bottom or quad_buffer\n"
           "      --stats            at the end, print the frame times and the twenty nodes\n"
           "                         with the most evaluation time on standard error\n"
           "      --stats-json FILE  at the end, write every node's statistics as JSON; - is\n"
           "                         standard output\n"
           "      --inspect [ADDRESS:]PORT\n"
           "                         serve a live view of the graphs at http://ADDRESS:PORT/\n"
           "                         (ADDRESS defaults to 127.0.0.1; port 0 picks a free one)\n"
           "  -h, --help             show this help and exit\n"
           "      --version          show the version and exit\n"
           "\n"
           "Options on the command line win over the configuration file. SIGINT or SIGTERM\n"
           "ends the main loop after the current frame; Escape or closing the window ends it\n"
           "too, and 's' shows the frame statistics.\n"
           "Exit status: 0 after a normal end, 255 after an error.\n";
}
