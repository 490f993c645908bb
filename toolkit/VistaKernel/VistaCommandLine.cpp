/*
 * Turns the arguments of the program into settings in two passes over one table of options.
 * Parse() splits the arguments into options, values and graph files and, through Take(), runs each
 * option's setter on a private configuration, so a bad value is found before the caller's
 * configuration is touched. Take() also notes the row and value text, and ApplyTo() later runs the
 * same setters in the same order on the configuration it is given. Between the two the caller can
 * ask for the action and the configuration file, read that file, and then call ApplyTo() so that
 * the command line wins. GetUsage() prints the same table.
 */
#include <VistaKernel/VistaCommandLine.h>

#include <VistaKernel/VistaConfigValue.h>

#include <VistaBase/VistaDiagnostic.h>

#include <arpa/inet.h>

#include <iterator>

namespace {
// Usage errors name the program and end with where to look, unlike file errors ("FILE:LINE: ").
const char* const SsProgram = "dfnsphere: ";
// Begins with a colon because it is appended straight to the message, which therefore must not end
// in punctuation.
const char* const SsSeeHelp = ": see dfnsphere --help";
// An empty name would write nothing; the extension is checked against the installed image
// writers once the run starts.
const char* const SsScreenshotRule =
    "a file name ending in .png, .jpg, .jpeg, .bmp, .tga, .tif, .tiff, .rgb or .ppm";
const char* const SsInspectRule =
    "[ADDRESS:]PORT, a port from 0 to 65535 after an optional IPv4 address";

using Settings = VistaCommandLine::Settings;

// Where the help texts begin in --help, and how wide its lines are.
constexpr std::size_t SnHelpColumn = 25;
constexpr std::size_t SnLineWidth = 88;

// "-c, --config FILE" or "--frames N", as --help names an option.
std::string HelpName(const VistaCommandLine::Option& oOption) {
    // Four blanks stand in for "-c, ", so that long names line up whether or not there is a short
    // one.
    std::string strName = oOption.cShortName != 0 ? std::string("-") + oOption.cShortName + ", "
                                                  : std::string("    ");
    strName += std::string("--") + oOption.pcLongName;
    if (oOption.pcValueName != nullptr)
        strName += std::string(" ") + oOption.pcValueName;
    return strName;
}

// The text in lines of at most SnLineWidth, the first continuing a line of nFirstUsed characters,
// the others indented to SnHelpColumn.
std::string Wrapped(const std::string& strText, std::size_t nFirstUsed) {
    // Greedy word wrap: each word goes on the current line if it fits, otherwise on a new one.
    // Words are not split, so one longer than the room between the help column and the line width
    // runs past the edge.
    std::string strOut;
    std::size_t nUsed = nFirstUsed;
    std::size_t nPos = 0;
    bool bLineEmpty = true;
    while (nPos < strText.size()) {
        std::size_t nEnd = strText.find(' ', nPos);
        if (nEnd == std::string::npos)
            nEnd = strText.size();
        const std::string strWord = strText.substr(nPos, nEnd - nPos);
        // The 1 is the blank before the word. With 80 characters used, a word of 7 gives 88 and
        // still fits, while one of 8 gives 89 and starts a new line. An empty line takes its word
        // whatever the length; otherwise an overlong word would leave a blank line before it.
        if (!bLineEmpty && nUsed + 1 + strWord.size() > SnLineWidth) {
            strOut += "\n" + std::string(SnHelpColumn, ' ');
            nUsed = SnHelpColumn;
            bLineEmpty = true;
        }
        if (!bLineEmpty) {
            strOut += ' ';
            ++nUsed;
        }
        strOut += strWord;
        nUsed += strWord.size();
        bLineEmpty = false;
        // Steps over the blank. After the last word this is one past the text's size, which ends
        // the loop.
        nPos = nEnd + 1;
    }
    return strOut;
}

// The name goes into the settings, not into the kernel's configuration, since the file must be
// known before ApplyTo() runs. When ApplyTo() replays this option, the name lands in its temporary
// settings and has no effect.
bool SetConfigFile(const std::string& strValue, Settings& rSettings) {
    return VistaConfigValue::ParseFileName(strValue, rSettings.strConfigFile);
}

bool SetInspect(const std::string& strValue, Settings& rSettings) {
    const std::size_t nColon = strValue.rfind(':');
    const std::string strAddress =
        nColon == std::string::npos ? "127.0.0.1" : strValue.substr(0, nColon);
    const std::string strPort =
        nColon == std::string::npos ? strValue : strValue.substr(nColon + 1);
    // Filled by the check and then dropped; what is stored is the address text.
    in_addr oAddress{};
    // With AF_INET, inet_pton takes dotted decimal notation and returns 1 on success, so host
    // names such as "localhost" and IPv6 addresses are refused.
    if (inet_pton(AF_INET, strAddress.c_str(), &oAddress) != 1)
        return false;
    // Must come before std::stoi, which throws on text without a number or out of range and would
    // accept a sign or leading blanks. Five digits are at most 99999, which fits an int.
    if (strPort.empty() || strPort.size() > 5 ||
        strPort.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const int nPort = std::stoi(strPort);
    // Five digits can still be too large: 70000 gets this far and is refused here.
    if (nPort > 65535)
        return false;
    // Address and port are set together after the last check, so a refused value changes neither.
    rSettings.pConfig->strInspectAddress = strAddress;
    rSettings.pConfig->nInspectPort = nPort;
    return true;
}

bool AddGraph(const std::string& strValue, Settings& rSettings) {
    // An empty bare argument ends up here too and is reported as a refused value.
    if (strValue.empty())
        return false;
    // Clears the list once per Settings object, on its first graph file. If the configuration file
    // named a.xml and b.xml, then "-g c.xml d.xml" leaves c.xml and d.xml. The recorded file and
    // line go as well, because they say where the configuration file listed its graphs, and the
    // new ones do not come from there.
    if (!rSettings.bGraphsGiven) {
        rSettings.pConfig->vecGraphFiles.clear();
        rSettings.pConfig->strGraphFilesConfigFile.clear();
        rSettings.pConfig->nGraphFilesLine = 0;
    }
    rSettings.bGraphsGiven = true;
    rSettings.pConfig->vecGraphFiles.push_back(strValue);
    return true;
}
} // namespace

const std::vector<VistaCommandLine::Option>& VistaCommandLine::GetOptions() {
    // Built on the first call and kept until the program ends. Callers hold pointers to the rows,
    // in m_vecTaken for one, so the vector must not change afterwards. The lambdas capture
    // nothing, which is what lets them convert to the plain function pointer pfSet.
    static const std::vector<Option> SvecOptions = {
        {"config", 'c', "FILE",
         "INI configuration file (below); the graph files it names are relative to its folder",
         VistaConfigValue::SsFileRule, &SetConfigFile},
        {"graph", 'g', "FILE",
         "load a graph file; may be repeated; bare arguments are graph files too. Graph files "
         "given on the command line replace those of the configuration file",
         VistaConfigValue::SsFileRule, &AddGraph},
        {"frames", 0, "N",
         "end the main loop after N frames; 0, the default, runs until the window closes",
         VistaConfigValue::SsCountRule,
         [](const std::string& s, Settings& r) {
             return VistaConfigValue::ParseCount(s, r.pConfig->nFrames);
         }},
        {"offscreen", 0, nullptr,
         "render into an offscreen buffer without showing a window; still needs an X display, "
         "such as Xvfb",
         nullptr,
         [](const std::string&, Settings& r) {
             // A switch's setter is called with an empty value, which it ignores.
             r.pConfig->bOffscreen = true;
             return true;
         }},
        {"size", 0, "WxH", "viewport size in pixels, default 800x600; each side from 1 to 16384",
         VistaConfigValue::SsViewportRule,
         [](const std::string& s, Settings& r) {
             return VistaConfigValue::ParseViewport(s, r.pConfig->nWidth, r.pConfig->nHeight);
         }},
        {"screenshot", 0, "FILE",
         "write the last frame drawn, at the viewport's size, when the main loop ends; the "
         "extension chooses the format: .png, .jpg, .jpeg, .bmp, .tga, .tif, .tiff, .rgb or .ppm "
         "(those whose OpenSceneGraph plugin is installed)",
         SsScreenshotRule,
         [](const std::string& s, Settings& r) {
             return VistaConfigValue::ParseFileName(s, r.pConfig->strScreenshotFile);
         }},
        {"trace", 0, "FILE",
         "write a JSON Lines trace of the registered objects' properties (below); - is standard "
         "output",
         VistaConfigValue::SsFileRule,
         [](const std::string& s, Settings& r) {
             return VistaConfigValue::ParseFileName(s, r.pConfig->strTraceFile);
         }},
        {"dot", 0, "FILE",
         "write the built graphs as one Graphviz digraph before the first frame (below); - is "
         "standard output",
         VistaConfigValue::SsFileRule,
         [](const std::string& s, Settings& r) {
             return VistaConfigValue::ParseFileName(s, r.pConfig->strDotFile);
         }},
        {"seed", 0, "N",
         "seed the random number generator; without it the seed comes from std::random_device",
         VistaConfigValue::SsCountRule,
         [](const std::string& s, Settings& r) {
             // Parsed into a local first, so that a refused value leaves oSeed as it was.
             std::uint64_t nSeed = 0;
             if (!VistaConfigValue::ParseCount(s, nSeed))
                 return false;
             r.pConfig->oSeed = nSeed;
             return true;
         }},
        {"fixed-step", 0, "S",
         "advance the clock by S seconds, at most 3600, each frame instead of following the wall "
         "clock; 0 follows the wall clock",
         VistaConfigValue::SsSecondsRule,
         [](const std::string& s, Settings& r) {
             return VistaConfigValue::ParseSeconds(s, r.pConfig->dFixedStep);
         }},
        {"check", 0, nullptr,
         "build the graphs without opening any display, report every problem found, and exit; "
         "with --frames N also evaluate every graph N times (below)",
         nullptr,
         [](const std::string&, Settings& r) {
             r.pConfig->bCheck = true;
             return true;
         }},
        {"cluster", 0, nullptr,
         "run as one rank of a render cluster started by mpirun; alone, a cluster of one (see "
         "docs/cluster.md)",
         nullptr,
         [](const std::string&, Settings& r) {
             r.pConfig->bCluster = true;
             return true;
         }},
        {"cluster-divergence", 0, "MODE",
         "when the ranks' values differ: exit (the default) ends the run with status 255, warn "
         "reports each divergent node once and goes on",
         VistaConfigValue::SsDivergenceRule,
         [](const std::string& s, Settings& r) {
             // Exact match: "Warn" or an empty value is refused.
             if (s != "exit" && s != "warn")
                 return false;
             r.pConfig->bClusterDivergenceWarn = s == "warn";
             // Tells an explicit "exit" from the option not being given, since both leave
             // bClusterDivergenceWarn false.
             r.pConfig->bClusterDivergenceGiven = true;
             return true;
         }},
        {"watch", 0, nullptr,
         "reload a graph between two frames when its file or one of its scripts changes, keeping "
         "the unchanged nodes; errors then stop only the reload or the node",
         nullptr,
         [](const std::string&, Settings& r) {
             r.pConfig->bWatch = true;
             return true;
         }},
        {"stereo", 0, "MODE",
         "stereo display: off (the default), anaglyph, side_by_side, top_bottom or quad_buffer",
         VistaConfigValue::SsStereoRule,
         [](const std::string& s, Settings& r) {
             return VistaConfigValue::ParseStereo(s, r.pConfig->eStereoMode);
         }},
        {"stats", 0, nullptr,
         "at the end of the run, print the frame figures and the twenty nodes with the most "
         "evaluation time on standard error (below)",
         nullptr,
         [](const std::string&, Settings& r) {
             r.pConfig->bStats = true;
             return true;
         }},
        {"stats-json", 0, "FILE",
         "at the end of the run, write the statistics of every node as JSON; - is standard "
         "output",
         VistaConfigValue::SsFileRule,
         [](const std::string& s, Settings& r) {
             return VistaConfigValue::ParseFileName(s, r.pConfig->strStatsJsonFile);
         }},
        {"inspect", 0, "[ADDRESS:]PORT",
         "serve a live view of the running graphs at http://ADDRESS:PORT/ (ADDRESS defaults to "
         "127.0.0.1; port 0 picks a free one); see docs/inspector.md",
         SsInspectRule, &SetInspect},
        {"list", 0, nullptr,
         "list every node type and action object graphs can use (below) on standard output, "
         "exit status 0; reads no graph file, needs no display and serves no inspector",
         nullptr,
         [](const std::string&, Settings& r) {
             r.pConfig->bList = true;
             return true;
         }},
        {"help", 'h', nullptr, "show this help on standard output and exit with status 0", nullptr,
         [](const std::string&, Settings& r) {
             // An action other than ACTION_RUN makes Parse() return right after this option.
             r.eWhat = ACTION_HELP;
             return true;
         }},
        {"version", 0, nullptr, "show the version on standard output and exit with status 0",
         nullptr,
         [](const std::string&, Settings& r) {
             r.eWhat = ACTION_VERSION;
             return true;
         }},
    };
    return SvecOptions;
}

const VistaCommandLine::Option* VistaCommandLine::FindOption(const std::string& strArg) {
    for (const Option& oOption : GetOptions()) {
        // The whole argument must match. Abbreviations such as "--frame", and a short option
        // joined with its value or with another, are not found. An option without a short name is
        // kept out of the second comparison, where its 0 would become a NUL character in the
        // string.
        if (strArg == std::string("--") + oOption.pcLongName ||
            (oOption.cShortName != 0 && strArg == std::string("-") + oOption.cShortName))
            return &oOption;
    }
    return nullptr;
}

const VistaCommandLine::Option& VistaCommandLine::GraphOption() {
    // Dereferenced without a check, so the table must keep a row with the long name "graph".
    return *FindOption("--graph");
}

bool VistaCommandLine::Parse(int argc, char** argv) {
    // argv[0] is the program.
    return Parse(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
}

bool VistaCommandLine::Take(const Option& oOption, const std::string& strValue) {
    // A refused value may have set part of the parsed settings, which nothing reads then.
    if (!oOption.pfSet(strValue, m_oParsed))
        return false;
    // Recorded after the setter accepted the value, so ApplyTo() replays accepted values.
    m_vecTaken.emplace_back(&oOption, strValue);
    return true;
}

bool VistaCommandLine::Parse(const std::vector<std::string>& vecArgs) {
    bool bOptionsEnded = false;
    for (auto itArg = vecArgs.begin(); itArg != vecArgs.end(); ++itArg) {
        const std::string& strArg = *itArg;
        // Bare arguments are graph files. The size test sends "-" and the empty string this way
        // too, and after "--" so does a name that starts with a dash.
        if (bOptionsEnded || strArg.size() < 2 || strArg[0] != '-') {
            if (!Take(GraphOption(), strArg)) {
                m_strError = SsProgram +
                             VistaConfigValue::DescribeRefusal(GraphOption().pcRule, strArg) +
                             SsSeeHelp;
                return false;
            }
            continue;
        }
        if (strArg == "--") {
            bOptionsEnded = true;
            continue;
        }

        std::string strName = strArg;
        // Tells "--config=", which gives an empty value, from "--config", which gives none and
        // takes the next argument.
        std::optional<std::string> oInlineValue;
        const std::size_t nEquals = strArg.find('=');
        // Splits at the first "=", so "--trace=a=b" has the value "a=b". Short options are not
        // split: "-c=x" is looked up whole and reported as unknown.
        if (strArg.compare(0, 2, "--") == 0 && nEquals != std::string::npos) {
            strName = strArg.substr(0, nEquals);
            oInlineValue = strArg.substr(nEquals + 1);
        }
        const Option* pOption = FindOption(strName);
        if (pOption == nullptr) {
            m_strError = SsProgram +
                         ("unknown option \"" + VistaDiagnostic::Printable(strName) + "\"") +
                         SsSeeHelp;
            return false;
        }

        std::string strValue;
        bool bNextArgument = false;
        if (pOption->pcValueName != nullptr) {
            if (oInlineValue) {
                strValue = *oInlineValue;
            } else if (std::next(itArg) != vecArgs.end()) {
                // Moves the loop's iterator onto the value, so that the next round does not read
                // it as an argument of its own.
                strValue = *++itArg;
                bNextArgument = true;
            } else {
                // The name can be printed as it stands, because it equals one from the table.
                m_strError = SsProgram + ("option " + strName + " needs a value") + SsSeeHelp;
                return false;
            }
        } else if (oInlineValue) {
            m_strError = SsProgram + ("option " + strName + " takes no value") + SsSeeHelp;
            return false;
        }

        if (!Take(*pOption, strValue)) {
            m_strError = SsProgram + ("option " + strName + ": ") +
                         VistaConfigValue::DescribeRefusal(pOption->pcRule, strValue) + SsSeeHelp;
            return false;
        }
        // A forgotten value would take the next option as a file name, without a word.
        if (const std::string strNext = strValue.substr(0, strValue.find('='));
            bNextArgument && FindOption(strNext) != nullptr) {
            // "--trace --dot=x" ends here: the value's part before "=" is "--dot", and the message
            // proposes ./--dot=x. A value joined with "=" is taken as meant, so "--trace=--dot"
            // passes. As Take() ran first, "--frames --stats" gets the message of the count rule
            // instead.
            m_strError = SsProgram +
                         ("option " + strName + " needs a value, but \"" +
                          VistaDiagnostic::Printable(strNext) + "\" is an option (write ./" +
                          VistaDiagnostic::Printable(strValue) + " for a file of that name)") +
                         SsSeeHelp;
            return false;
        }
        // Later arguments are not looked at: "--help --bogus" succeeds, while "--bogus --help"
        // fails on the first.
        if (m_oParsed.eWhat != ACTION_RUN)
            return true;
    }
    return true;
}

void VistaCommandLine::ApplyTo(VistaSystemConfig& rConfig) const {
    // Fresh settings, with bGraphsGiven false again, so the first graph file replayed clears the
    // list already in rConfig.
    Settings oSettings;
    oSettings.pConfig = &rConfig;
    // The results are ignored because the same setters accepted the same values in Parse(). A
    // repeated option overwrites its earlier setting, so "--frames 5 --frames 9" leaves 9, while
    // graph files add up. Options not given leave rConfig as it is.
    for (const auto& [pOption, strValue] : m_vecTaken)
        pOption->pfSet(strValue, oSettings);
}

std::string VistaCommandLine::GetUsage() {
    std::string strUsage =
        "Usage: dfnsphere [OPTIONS] [GRAPH.xml ...]\n"
        "\n"
        "Shows the scene and runs the data-flow graphs named in the configuration file and\n"
        "on the command line, frame by frame, until the window closes.\n"
        "\n"
        "Options:\n";
    for (const Option& oOption : GetOptions()) {
        std::string strLine = "  " + HelpName(oOption);
        // Keeps at least two blanks between name and help text. "  -c, --config FILE" has 19
        // characters and is padded to 25; "      --cluster-divergence MODE" has 31, so its help
        // starts on the next line.
        if (strLine.size() + 2 > SnHelpColumn)
            strLine += "\n" + std::string(SnHelpColumn, ' ');
        else
            strLine += std::string(SnHelpColumn - strLine.size(), ' ');
        // Both branches above end at the help column, which is why wrapping starts from there.
        strUsage += strLine + Wrapped(oOption.pcHelp, SnHelpColumn) + "\n";
    }
    return strUsage +
           "\n"
           "Options on the command line win over the configuration file. SIGINT, SIGTERM or\n"
           "SIGHUP ends the main loop after the current frame; Escape or closing the window\n"
           "ends it too, and 's' shows the frame statistics.\n"
           "Exit status: 0 after a normal end, 255 after an error, n after a script's\n"
           "sys.exit(n), 128 + n when signal n ended a --check.\n";
}
