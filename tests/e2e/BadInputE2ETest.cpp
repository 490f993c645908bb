/*
 * Runs the real binary on broken graph files, broken configuration files and contradictory
 * options, and compares its exit status and both output streams with what is expected. Three
 * tables of rows feed the single test body: each row adds its own arguments to a common start and
 * gives the complete text of standard error. The program runs inside the folder of bad files, so a
 * row names its file without a path and the message repeats that name. Rewording a message in the
 * program therefore means changing the rows that quote it.
 */
#include "DfnsphereProcess.h"
#include "TextLines.h"
#include "common/TestCases.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {
// The bad files of these tests. The binary runs there and names them relative to it, so that the
// messages are the same on every machine.
std::string BadDirectory() {
    // The path keeps its ".." step, which is fine for a working directory. A message that prints
    // the folder shows it resolved, so the test body makes it canonical before comparing:
    // a/data/../bad becomes a/bad when none of these is a symbolic link.
    return DfnsphereProcess::GetDataDirectory() + "/../bad";
}

// One row: what to pass to the program and what it must answer. Each element of vecArgs is one
// argument, so an option and its value take two, as in {"-c", "."}. pcErr has to include the final
// newline, because the comparison covers the whole stream and not single lines.
struct BadInputCase : NamedCase {
    // After "--offscreen --frames 3".
    std::vector<std::string> vecArgs;
    // All of standard error; "@" stands for the folder the run happens in.
    const char* pcErr;
};
} // namespace

// Whatever is wrong with a file, the run ends before its first frame with one line that names
// the file, the line and the problem, and status 255: no crash, no hang, no leak report.
class BadInputE2ETest : public testing::TestWithParam<BadInputCase> {};

// Builds the command line, runs the program once in the bad folder and checks three results. They
// are EXPECTs, so a wrong exit status does not hide the text that came with it, which is usually
// what explains the failure.
TEST_P(BadInputE2ETest, DisplayEndsWith255AndOneLine) {
    // The frame limit bounds the run: if a bad input were accepted by mistake, the program would
    // be asked for three frames and not for an open-ended run.
    std::vector<std::string> vecArgs = {"--offscreen", "--frames", "3"};
    // The row's arguments go last, so the row UnknownType runs with --offscreen --frames 3
    // unknown_type.xml.
    vecArgs.insert(vecArgs.end(), GetParam().vecArgs.begin(), GetParam().vecArgs.end());
    DfnsphereOptions oOptions;
    // Rows depend on this folder: "." in FolderAsGraphFile means the bad folder itself, and so
    // does "../bad" in FolderAsScript.
    oOptions.strWorkingDirectory = BadDirectory();
    const DfnsphereResult oResult = DfnsphereProcess::Run(vecArgs, oOptions);
    EXPECT_EQ(oResult.nExitCode, 255);
    // Equality, not a search for a part of the text: an additional warning or a second report of
    // the same problem fails the test as well. Most rows hold no "@"; the two script rows do,
    // since their message tells which folder was searched.
    EXPECT_EQ(oResult.strErr,
              InFolder(GetParam().pcErr, std::filesystem::canonical(BadDirectory()).string()));
    // The error text belongs on standard error alone; a copy of it here, or any other output,
    // fails the row.
    EXPECT_EQ(oResult.strOut, "");
}

INSTANTIATE_TEST_SUITE_P(
    GraphFiles, BadInputE2ETest,
    testing::Values(
        // Readable by nobody, root included: reading the process's own memory from address 0.
        BadInputCase{"UnreadableFile",
                     {"/proc/self/mem"},
                     "/proc/self/mem:0: cannot read the file: Input/output error\n"},
        BadInputCase{"FolderAsGraphFile", {"."}, ".:0: cannot read the file: Is a directory\n"},
        BadInputCase{"EmptyFile",
                     {"empty.xml"},
                     "empty.xml:1: the XML is not well-formed: No document element found\n"},
        BadInputCase{"MalformedXml",
                     {"malformed.xml"},
                     "malformed.xml:3: the XML is not well-formed: Start-end tags mismatch\n"},
        BadInputCase{"RandomBytes",
                     {"random_bytes.bin"},
                     "random_bytes.bin:1: the XML is not well-formed: Error parsing start "
                     "element tag\n"},
        BadInputCase{"TextAfterTheGraph",
                     {"text_after_graph.xml"},
                     "text_after_graph.xml:4: unexpected text '.' in the document\n"},
        BadInputCase{"NulAndGarbageAfterTheGraph",
                     {"nul_after_graph.xml"},
                     "nul_after_graph.xml:4: unexpected NUL character; a graph file is text\n"},
        BadInputCase{"Doctype",
                     {"doctype.xml"},
                     "doctype.xml:1: unexpected <!DOCTYPE> in the document; a graph file has "
                     "none\n"},
        BadInputCase{"UnknownElement",
                     {"unknown_element.xml"},
                     "unknown_element.xml:3: unknown element <link> in <graph>; known are "
                     "<node> and <edge>\n"},
        BadInputCase{"UnknownAttribute",
                     {"unknown_attribute.xml"},
                     "unknown_attribute.xml:2: unknown attribute 'rate' of <node>\n"},
        BadInputCase{"DuplicateName",
                     {"duplicate_name.xml"},
                     "duplicate_name.xml:4: a second node named 'clock' (the first is on line "
                     "2)\n"},
        BadInputCase{"UnknownType",
                     {"unknown_type.xml"},
                     "unknown_type.xml:3: node 'noise' has the unknown type 'PerlinNoise' "
                     "(registered types: Action, Add, Clamp, ColorChanger, Compose3DVector, "
                     "Constant, Decompose3DVector, Divide, Keyboard, Lerp, Mouse, Multiply, "
                     "Python, RandomNumber, Sine, Subtract, Timer)\n"},
        BadInputCase{"UnknownObject",
                     {"unknown_object.xml"},
                     "unknown_object.xml:2: node 'cube' (Action): unknown object 'CubeColor' "
                     "(registered objects: SphereColor, SpherePosition)\n"},
        BadInputCase{"UnknownOutPort",
                     {"unknown_out_port.xml"},
                     "unknown_out_port.xml:4: node 'clock' (Timer) has no out-port 'seconds' "
                     "(its out-ports: time, dt)\n"},
        BadInputCase{"UnknownInPort",
                     {"unknown_in_port.xml"},
                     "unknown_in_port.xml:4: node 'sphere' (Action) has no in-port 'colour' "
                     "(its in-ports: color)\n"},
        // The edge on line 6 leads to a node evaluated before the one on line 5 leads to.
        BadInputCase{"TheFirstOfTwoBadEdgesInTheFile",
                     {"two_bad_edges.xml"},
                     "two_bad_edges.xml:5: node 'mix' (ColorChanger) has no in-port 'change_gren' "
                     "(its in-ports: change_red, change_green, change_blue)\n"},
        BadInputCase{"TypeMismatch",
                     {"type_mismatch.xml"},
                     "type_mismatch.xml:4: out-port 'time' of node 'clock' carries float, but "
                     "in-port 'position' of node 'sphere' takes VistaVector3D\n"},
        BadInputCase{
            "Cycle", {"cycle.xml"}, "cycle.xml:3: the graph has a cycle: join -> split -> join\n"},
        BadInputCase{"InPortFedTwice",
                     {"in_port_fed_twice.xml"},
                     "in_port_fed_twice.xml:6: in-port 'change_red' of node 'mix' is already "
                     "fed by the edge on line 4\n"},
        BadInputCase{"BadNumberInParameter",
                     {"bad_number_param.xml"},
                     "bad_number_param.xml:2: node 'rng' (RandomNumber): parameter 'max': 'one' "
                     "is not a number\n"},
        BadInputCase{"DecimalCommaInParameter",
                     {"bad_constant.xml"},
                     "bad_constant.xml:2: node 'half' (Constant): parameter 'value': '0,5' is "
                     "not a number\n"},
        BadInputCase{"MisspeltParameter",
                     {"misspelt_parameter.xml"},
                     "misspelt_parameter.xml:2: node 'k' (Constant): unknown parameter 'vaule'; "
                     "it takes: value\n"},
        BadInputCase{"ParameterOfATypeThatTakesNone",
                     {"parameter_of_none.xml"},
                     "parameter_of_none.xml:2: node 'clock' (Timer): unknown parameter 'speed'; "
                     "it takes none\n"},
        BadInputCase{"MissingScript",
                     {"missing_script.xml"},
                     "PyDfnNode::PyDfnNode(): Unable to open script file scripts/missing.py\n"
                     "  tried @ (the folder dfnsphere runs in): No such file or directory\n"
                     "  in node 'script' (Python) at missing_script.xml:2, script "
                     "scripts/missing.py\n"},
        // A folder opens like a file but must not run as an empty script.
        BadInputCase{"FolderAsScript",
                     {"folder_as_script.xml"},
                     "PyDfnNode::PyDfnNode(): Unable to open script file ../bad\n"
                     "  tried @ (the folder dfnsphere runs in): Is a directory\n"
                     "  in node 'script' (Python) at folder_as_script.xml:3, script ../bad\n"}),
    CaseName());

// Rows for the file given with -c. RandomBytes appears in the table above too: test names need to
// be unique only within one instantiation, and the same bytes give another message when read as a
// configuration. BadNumber has two letters O in "8OO". NumberBeyondFloat uses 1e39, which a double
// can hold but a float, ending near 3.4e38, cannot. The row with the mouse graph is the only one
// here that also passes a graph file, because that graph's node is what makes the camera fixed;
// its relative path depends on how deep the bad folder lies. UnknownKey and UnknownSection quote
// the accepted names, so a new key in [display] or a new section changes them.
INSTANTIATE_TEST_SUITE_P(
    ConfigurationFiles, BadInputE2ETest,
    testing::Values(
        BadInputCase{"FolderAsConfiguration",
                     {"-c", "."},
                     "cannot read configuration file \".\": Is a directory\n"},
        BadInputCase{"RandomBytes",
                     {"-c", "random_bytes.bin"},
                     "random_bytes.bin:1: line is longer than 198 characters\n"},
        BadInputCase{"BadNumber",
                     {"-c", "bad_number.ini"},
                     "bad_number.ini:2: [display] width: \"8OO\" is not a whole number from 1 "
                     "to 16384\n"},
        BadInputCase{"NumberOutOfRange",
                     {"-c", "out_of_range.ini"},
                     "out_of_range.ini:2: [camera] fov: \"200\" is not an angle in degrees "
                     "between 0 and 180\n"},
        BadInputCase{"NumberBeyondFloat",
                     {"-c", "beyond_float.ini"},
                     "beyond_float.ini:3: [camera] position: \"0 0 1e39\" is not three numbers "
                     "x y z\n"},
        BadInputCase{"UnknownKey",
                     {"-c", "unknown_key.ini"},
                     "unknown_key.ini:3: unknown key \"colour\" in [display]: use width, "
                     "height, title, offscreen, background, stereo, eye_separation or "
                     "screen_distance\n"},
        BadInputCase{"UnknownSection",
                     {"-c", "unknown_section.ini"},
                     "unknown_section.ini:3: unknown section [window]: use [display], [camera], "
                     "[input], [graphs], [system] or [cluster]\n"},
        BadInputCase{"NotKeyValue",
                     {"-c", "not_key_value.ini"},
                     "not_key_value.ini:2: not a \"key = value\" line or a [section] header\n"},
        BadInputCase{"TextAfterSection",
                     {"-c", "text_after_section.ini"},
                     "text_after_section.ini:3: unexpected text \"frames = 30\" after [system]: "
                     "only a comment, starting with ; or #, may follow a section header\n"},
        BadInputCase{"FixedCameraOnItsLookAt",
                     {"-c", "fixed_camera_on_look_at.ini"},
                     "fixed_camera_on_look_at.ini:4: [camera] look_at: \"0 0 1\" is the same "
                     "point as position: a fixed camera cannot tell which way to look\n"},
        BadInputCase{"UpAlongTheViewOfAMouseGraphsFixedCamera",
                     {"-c", "up_along_view.ini", "../../../examples/steer/steer.xml"},
                     "up_along_view.ini:3: [camera] up: \"0 0 1\" is parallel to the view from "
                     "position to look_at: a fixed camera cannot tell which way is up (a graph's "
                     "\"Mouse\" node makes the camera fixed)\n"},
        BadInputCase{"CommentWordTakenForAGraphFile",
                     {"-c", "comment_in_files.ini"},
                     "comment_in_files.ini:3: [graphs] files: \"#\": cannot read the file: No "
                     "such file or directory\n"},
        BadInputCase{
            "NulByte", {"-c", "nul_byte.ini"}, "nul_byte.ini:2: the line holds a NUL byte\n"}),
    CaseName());

// Options that a check would drop without a word.
INSTANTIATE_TEST_SUITE_P(
    OptionsACheckIgnores, BadInputE2ETest,
    testing::Values(BadInputCase{"Watch",
                                 {"--check", "--watch", "graph.xml"},
                                 "dfnsphere: option --watch cannot be combined with --check: a "
                                 "check ends once it has checked, and reloads nothing\n"},
                    BadInputCase{"Inspect",
                                 {"--check", "--inspect", "0", "graph.xml"},
                                 "dfnsphere: option --inspect cannot be combined with --check: a "
                                 "check ends once it has checked, and serves no page\n"},
                    BadInputCase{"Trace",
                                 {"--check", "--trace", "trace.jsonl", "graph.xml"},
                                 "dfnsphere: option --trace cannot be combined with --check: a "
                                 "check traces no frame\n"},
                    BadInputCase{"Screenshot",
                                 {"--screenshot", "shot.png", "--check", "graph.xml"},
                                 "dfnsphere: option --screenshot cannot be combined with --check: "
                                 "a check draws no frame\n"}),
    CaseName());
