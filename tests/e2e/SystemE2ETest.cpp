#include "DfnsphereProcess.h"
#include "PngImage.h"
#include "ScreenshotProbe.h"
#include "common/TestCases.h"
#include "common/TestDirectory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

// The whole system through its binary: each case is a graph (with its scripts) from
// tests/e2e/system, the command-line options, and what the run must show: exit status, standard
// error, trace lines and screenshot pixels. Every node type and both action objects appear, and
// every fatal path of the Python node that the Python node's own end-to-end tests leave out.

namespace {
using Args = std::vector<std::string>;
using L = ScreenshotProbe;

// The graphs name their scripts relative to their own folder, where the binary runs.
std::string SystemDirectory() {
    return (std::filesystem::path(__FILE__).parent_path() / "system").string();
}

constexpr int SnWidth = 160;
constexpr int SnHeight = 120;

ScreenshotProbe At(float fX, float fY, ScreenshotProbe::eLook eLook) {
    return ScreenshotProbe::At(fX, fY, SnWidth, SnHeight, eLook);
}

std::string Color(int nFrame, const std::string& strTime, const std::string& strValue) {
    return "{\"frame\":" + std::to_string(nFrame) + ",\"time\":" + strTime +
           ",\"object\":\"SphereColor\",\"property\":\"color\",\"value\":" + strValue + "}";
}

std::string Position(int nFrame, const std::string& strTime, const std::string& strValue) {
    return "{\"frame\":" + std::to_string(nFrame) + ",\"time\":" + strTime +
           ",\"object\":\"SpherePosition\",\"property\":\"position\",\"value\":" + strValue + "}";
}

struct SystemCase : NamedCase {
    // Graph files, an INI file and options, relative to tests/e2e/system. Runs with a display
    // also get --offscreen, the size, a trace file and a screenshot; --check runs get none.
    Args vecArgs;
    int nExitCode;
    // Standard error, exactly; with a Python report, what comes before the report.
    std::string strErr;
    // A line of the interpreter's report (traceback and exception) that ends standard error.
    std::string strPythonReportLine;
    std::string strOut;
    // Lines the trace holds; with bWholeTrace exactly these, in this order.
    std::vector<std::string> vecTrace;
    bool bWholeTrace;
    std::vector<ScreenshotProbe> vecProbes;
};

// A run that ends normally.
SystemCase Shows(const char* pcName, Args vecArgs, std::vector<std::string> vecTrace,
                 std::vector<ScreenshotProbe> vecProbes, bool bWholeTrace = false,
                 std::string strErr = "") {
    return {pcName, std::move(vecArgs),  0,           std::move(strErr),   "",
            "",     std::move(vecTrace), bWholeTrace, std::move(vecProbes)};
}

// A --check run that builds everything; strOut is what its scripts print.
SystemCase Checks(const char* pcName, Args vecArgs, std::string strOut) {
    return {pcName, std::move(vecArgs), 0, "", "", std::move(strOut), {}, false, {}};
}

// A run that ends with status 255 and one line of its own.
SystemCase Fails(const char* pcName, Args vecArgs, const std::string& strLine) {
    return {pcName, std::move(vecArgs), 255, strLine + "\n", "", "", {}, false, {}};
}

// A run that ends with status 255 and the interpreter's report of a Python error.
SystemCase FailsInPython(const char* pcName, Args vecArgs, std::string strReportLine,
                         std::string strErrBefore = "", std::string strOut = "") {
    return {pcName,
            std::move(vecArgs),
            255,
            std::move(strErrBefore),
            std::move(strReportLine),
            std::move(strOut),
            {},
            false,
            {}};
}

const std::vector<SystemCase>& GetSystemCases() {
    static const std::vector<SystemCase> SvecCases = {
        // The toolkit's nodes and both action objects.
        Shows("TimerTimeAndDtColourTheSphere",
              {"--frames", "3", "--fixed-step", "0.25", "timer_color.xml"},
              {Color(0, "0", "[0,0,0,1]"), Position(0, "0", "[0,0,0,1]"),
               Color(1, "0.25", "[0.25,0.25,0.25,1]"), Color(2, "0.5", "[0.5,0.25,0.25,1]")},
              {At(0, 0, L::LOOK_SPHERE)}, true),
        Shows("ConstantsComposeThePosition", {"--frames", "2", "constant_position.xml"},
              {Color(0, "0", "[0,0,0,1]"), Position(0, "0", "[0.200000003,0.100000001,0,1]")},
              {At(0, 0, L::LOOK_BACKGROUND), At(0.2f, 0.1f, L::LOOK_WHITE)}, true),
        Shows("ComposeCarriesWAndUnclampedChannelsToTheColour",
              {"--frames", "2", "compose_color.xml"}, {Color(0, "0", "[2,0,0,0.5]")},
              {At(0, 0, L::LOOK_RED)}),
        Shows("DecomposeReadsThePositionBackInTheSameFrame",
              {"--frames", "2", "decompose_position.xml"},
              {Color(0, "0", "[0.100000001,0.200000003,1,1]"),
               Position(0, "0", "[0.100000001,0.200000003,0,1]")},
              {At(0, 0, L::LOOK_BACKGROUND), At(0.1f, 0.2f, L::LOOK_BLUE)}, true),
        Shows("TwoGraphsRunInFileOrderEachFrame",
              {"--frames", "2", "red_constant.xml", "blue_constant.xml"},
              {Color(0, "0", "[0,0,1,1]"), Position(0, "0", "[0,0,0,1]")}, {At(0, 0, L::LOOK_BLUE)},
              true),
        Shows("ConfigurationNamesTheGraphBesideItAndTheCommandLineWins",
              {"-c", "system.ini", "--frames", "3"},
              {Color(0, "0", "[0,0,0,1]"), Position(0, "0", "[0,0,0,1]"),
               Color(1, "0.5", "[0.5,0.5,0.5,1]"), Color(2, "1", "[1,0.5,0.5,1]")},
              {At(0, 0, L::LOOK_SPHERE)}, true),
        Fails("ActionOnAnUnknownObject", {"unknown_object.xml"},
              "unknown_object.xml:3: node 'sphere' (Action): unknown object 'Sphere' "
              "(registered objects: SphereColor, SpherePosition)"),
        Fails("ActionWithoutObject", {"action_without_object.xml"},
              "action_without_object.xml:3: node 'sphere' (Action): the parameter 'object' is "
              "missing"),

        // The application's nodes.
        Shows("RandomNumberBoundsFixTheValuesAndColorChangerClamps",
              {"--frames", "3", "--seed", "7", "random_bounds.xml"},
              {Color(0, "0", "[1,0,0.25,1]"), Position(0, "0", "[0,0,0,1]")},
              {At(0, 0, L::LOOK_RED)}, true),
        Shows("RandomNumberDrawsFollowTheSeed",
              {"--frames", "2", "--seed", "7", "--fixed-step", "0.25", "random_seeded.xml"},
              {Color(0, "0", "[0.754385293,0,0,1]"), Color(1, "0.25", "[0.949301183,0,0,1]")},
              {At(0, 0, L::LOOK_RED)}),
        Shows("ColorChangerWithoutItsInputsIsReportedOnceAndTheSphereStaysWhite",
              {"--frames", "3", "--fixed-step", "0.25", "invalid_color_changer.xml"},
              {Color(0, "0", "[0,0,0,1]"), Position(0, "0", "[0,0,0,1]")},
              {At(0, 0, L::LOOK_WHITE)}, true,
              "invalid_color_changer.xml:5: node 'mix' (ColorChanger) is not valid: in-ports "
              "'change_green', 'change_blue' are not connected\n"),
        Shows("PythonReadsAFloatAndWritesInts",
              {"--frames", "2", "--fixed-step", "0.25", "python_float_int.xml"},
              {Color(0, "0", "[0,1,0,1]"), Color(1, "0.25", "[0.25,1,0,1]")},
              {At(0, 0, L::LOOK_GREEN)}),
        Shows("NotANumberPassesTheColorChangerAndIsTracedAsNull",
              {"--frames", "2", "python_nan.xml"},
              {Color(0, "0", "[null,0,0,1]"), Position(0, "0", "[0,0,0,1]")}, {}, true),
        Fails("VectorIntoAPythonFloatPort", {"vector_into_float_port.xml"},
              "vector_into_float_port.xml:8: out-port 'color' of node 'mix' carries "
              "VistaVector3D, but in-port 'x' of node 'script' takes float"),
        Fails("FloatIntoAPythonIntPort", {"float_into_int_port.xml"},
              "float_into_int_port.xml:4: out-port 'time' of node 'clock' carries float, but "
              "in-port 'count' of node 'script' takes int"),
        Checks("CheckRunsThePythonScriptsWithoutADisplay", {"--check", "check_runs_script.xml"},
               "script ran\n"),
        {"CheckReportsANodeThatWouldNeverRunAndStillSucceeds",
         {"--check", "invalid_color_changer.xml"},
         0,
         "invalid_color_changer.xml:5: node 'mix' (ColorChanger) is not valid: in-ports "
         "'change_green', 'change_blue' are not connected\n",
         "",
         "",
         {},
         false,
         {}},

        {"CheckNamesOnlyTheInPortsANodeNeeds",
         {"--check", "invalid_compose.xml"},
         0,
         "invalid_compose.xml:4: node 'v' (Compose3DVector) is not valid: in-port 'z' is not "
         "connected\n",
         "",
         "",
         {},
         false,
         {}},

        {"CheckReportsEachSeparateCycle",
         {"--check", "two_cycles.xml"},
         255,
         "two_cycles.xml:3: the graph has a cycle: a -> b -> a\n"
         "two_cycles.xml:5: the graph has a cycle: c -> d -> c\n",
         "",
         "",
         {},
         false,
         {}},
        Fails("ARunEndsWithTheFirstOfTwoCycles", {"two_cycles.xml"},
              "two_cycles.xml:3: the graph has a cycle: a -> b -> a"),

        // Fatal paths of the Python node.
        // The context names the node whose port was asked for, not the one whose callback ran.
        Fails("CallbackReachingTheLastNodeThroughTheGlobalDfnNode", {"global_dfn_node.xml"},
              "PyDfnNode::pySetOutPortValue(): Port name \"red\" not registered!\n"
              "  in node 'second' (Python) at global_dfn_node.xml:5, script float_in_port.py"),
        FailsInPython("CallbackThatIsNotCallable", {"callback_not_callable.xml"},
                      "TypeError: 'int' object is not callable"),
        FailsInPython("ScriptRaisingAfterRegisteringPorts", {"raises_after_ports.xml"},
                      "RuntimeError: after the ports"),
        FailsInPython("PortNameThatIsNoString", {"argument_mismatch.xml"},
                      "Boost.Python.ArgumentError: Python argument types in"),
        FailsInPython("ScriptCallingTheClass", {"construct_dfn_node.xml"},
                      "RuntimeError: This class cannot be instantiated from Python"),
        FailsInPython("InstanceOfADestroyedNodeRaises",
                      {"--check", "keep_node.xml", "use_kept_node.xml"},
                      "Boost.Python.ArgumentError: Python argument types in",
                      "keep_node.xml:5: node 'broken' has the unknown type 'Mystery' (registered "
                      "types: Action, Add, Clamp, ColorChanger, Compose3DVector, Constant, "
                      "Decompose3DVector, Divide, Keyboard, Lerp, Mouse, Multiply, Python, "
                      "RandomNumber, Sine, Subtract, Timer)\n",
                      "ArgumentError\n"),
    };
    return SvecCases;
}

// Failure messages name the case, not its bytes.
bool IsCheck(const Args& rvecArgs) {
    return std::find(rvecArgs.begin(), rvecArgs.end(), "--check") != rvecArgs.end();
}
} // namespace

class SystemE2ETest : public testing::TestWithParam<SystemCase> {
protected:
    TestDirectory m_oDirectory;
};

TEST_P(SystemE2ETest, DisplayRunShowsWhatTheTableSays) {
    const SystemCase& rCase = GetParam();
    const std::string strTrace = m_oDirectory.GetFile("trace.jsonl");
    const std::string strShot = m_oDirectory.GetFile("shot.png");
    const bool bCheck = IsCheck(rCase.vecArgs);
    Args vecArgs;
    if (!bCheck)
        vecArgs = {
            "--offscreen", "--size", std::to_string(SnWidth) + "x" + std::to_string(SnHeight),
            "--trace",     strTrace, "--screenshot",
            strShot};
    vecArgs.insert(vecArgs.end(), rCase.vecArgs.begin(), rCase.vecArgs.end());
    DfnsphereOptions oOptions;
    oOptions.bDisplay = !bCheck;
    oOptions.strWorkingDirectory = SystemDirectory();
    // Scripts' output goes to a pipe, buffered as it is for any user.
    oOptions.vecEnvironment = {"PYTHONUNBUFFERED="};
    const DfnsphereResult oResult = DfnsphereProcess::Run(vecArgs, oOptions);

    EXPECT_EQ(oResult.nExitCode, rCase.nExitCode);
    if (rCase.strPythonReportLine.empty()) {
        EXPECT_EQ(oResult.strErr, rCase.strErr);
    } else {
        ASSERT_EQ(oResult.strErr.substr(0, rCase.strErr.size()), rCase.strErr) << oResult.strErr;
        const std::string strReport = oResult.strErr.substr(rCase.strErr.size());
        // The interpreter's report alone: no line of the node's own.
        EXPECT_THAT(strReport, testing::HasSubstr(rCase.strPythonReportLine + "\n"));
        EXPECT_THAT(strReport, testing::Not(testing::ContainsRegex("(^|\n)PyDfnNode")));
        EXPECT_THAT(strReport, testing::EndsWith("\n"));
    }
    EXPECT_EQ(oResult.strOut, rCase.strOut);

    if (bCheck || rCase.nExitCode != 0)
        return;
    std::vector<std::string> vecLines;
    std::istringstream oTrace(m_oDirectory.Read("trace.jsonl"));
    for (std::string strLine; std::getline(oTrace, strLine);)
        vecLines.push_back(strLine);
    if (rCase.bWholeTrace)
        EXPECT_EQ(vecLines, rCase.vecTrace);
    else
        EXPECT_THAT(vecLines, testing::IsSupersetOf(rCase.vecTrace));

    const PngImage oImage(strShot);
    ASSERT_TRUE(oImage.IsValid());
    for (const ScreenshotProbe& rProbe : rCase.vecProbes)
        EXPECT_EQ(rProbe.Check(oImage), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, SystemE2ETest, testing::ValuesIn(GetSystemCases()), CaseName());
