/*
 * Writes small Python scripts to disk, runs them through PyDfnNode and checks what becomes of the
 * node, its ports and the process. Constructing a node runs its script at once; the test then
 * binds in-ports with SetInPort and calls DoEvalNode, which runs the callback the script
 * registered. Results are read from the values and update counters of the out-ports and, through
 * Repr, from the script's globals. Those globals are shared by the nodes of a process and outlive
 * them, so the order in which nodes are built matters. Outcomes that end the process run under
 * EXPECT_EXIT in a child, where the exit status and the text on standard error are compared.
 */
#include "PyScriptFixture.h"
#include "common/TestCases.h"

#include "PyDfnNode.h"

#include <VistaBase/VistaVector3D.h>
#include <VistaDataFlowNet/VdfnPort.h>
#include <VistaDataFlowNet/VdfnPortTypeCompare.h>
#include <VistaKernel/VistaRunEnd.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {
using testing::ElementsAre;
using testing::ExitedWithCode;

// The cast gives null for a port of another value type and passes on a null from GetOutPort. Most
// tests therefore check the result with ASSERT_NE before they read a value through it.
TVdfnPort<float>* FloatOutPort(const PyDfnNode& rNode, const std::string& strName) {
    return dynamic_cast<TVdfnPort<float>*>(rNode.GetOutPort(strName));
}

// The node's script runs in its constructor; the callback, if any, in DoEvalNode().
void ConstructAndEvaluate(const std::string& strPath) {
    PyDfnNode oNode(strPath);
    // Reached only if the script's top level ran through: an error there leaves or ends the run
    // inside the constructor. One helper therefore serves scripts that fail at once and scripts
    // that fail in their callback.
    oNode.DoEvalNode();
}

// Linux lists one entry per open descriptor of the process here. The listing holds a descriptor of
// its own while it is read, so the absolute number is too high by that one, but the difference
// between two calls is right.
std::size_t CountOpenFiles() {
    // A directory_iterator is single pass and its copies share one position, so counting uses it
    // up. It is made anew in every call for that reason.
    const std::filesystem::directory_iterator itFiles("/proc/self/fd");
    return static_cast<std::size_t>(std::distance(begin(itFiles), end(itFiles)));
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Fatal paths, each in a child process.

class PyDfnNodeDeathTest : public PyScriptFixture {};

// The expected text is compared whole: the sentence with the path as given, a line for the place
// tried with the system's reason, then the context line. A second "tried" line or a traceback
// would fail the test.
TEST_F(PyDfnNodeDeathTest, PathThatNamesNoReadableFileEndsTheProcess) {
    // The folder is read here in the parent and built into the expected text. The child starts in
    // the same working folder, so both name the same path.
    const std::string strHere =
        "  tried " + std::filesystem::current_path().string() + " (the folder dfnsphere runs in): ";
    // An absolute path is tried as it stands, a relative one in the working folder. The empty path
    // counts as relative and is reported as missing, while "." does exist and fails with "Is a
    // directory", as the absolute folder does.
    const struct {
        const char* pcName;
        std::string strPath;
        // Outside a graph file only the working folder is tried.
        std::string strTried;
    } aCases[] = {{"missing file", "/nonexistent/script.py",
                   "  tried the absolute path: No such file or directory\n"},
                  {"empty path", "", strHere + "No such file or directory\n"},
                  {"directory", MakeDirectory(), "  tried the absolute path: Is a directory\n"},
                  {"relative directory", ".", strHere + "Is a directory\n"}};
    for (const auto& rCase : aCases) {
        SCOPED_TRACE(rCase.pcName);
        // The constructor runs in a child process, so its exit leaves this loop to go on with the
        // next case. SCOPED_TRACE adds the case's name to a failure message, since the rows share
        // one test.
        EXPECT_EXIT(PyDfnNode oNode(rCase.strPath), ExitedWithCode(255),
                    testing::Eq("PyDfnNode::PyDfnNode(): Unable to open script file " +
                                rCase.strPath + "\n" + rCase.strTried +
                                ContextLine(rCase.strPath)));
    }
}

// An aggregate with a base: in a braced row the first value fills NamedCase and the rest fill the
// members in their order. A member added here has to be added to every row at the same place.
struct NoCallbackCase : NamedCase {
    const char* pcScript;
    // How many evaluations the child attempts at most. It is 1 where no callback is set after the
    // script ran, and 2 where the first evaluation runs a callback that removes itself and the
    // second finds none.
    int nEvaluations;
};

// Deriving from both the fixture and WithParamInterface gives the test body WriteScript and
// ContextLine along with GetParam(). The other parameterised suites are built in the same way.
class PyDfnNodeNoCallbackDeathTest : public PyScriptFixture,
                                     public testing::WithParamInterface<NoCallbackCase> {};

TEST_P(PyDfnNodeNoCallbackDeathTest, EvaluationWithoutCallbackEndsTheProcess) {
    const std::string strPath = WriteScript(GetParam().pcScript);
    // Copied out of the parameter before the death statement, so the child's block needs only the
    // path and this number.
    const int nEvaluations = GetParam().nEvaluations;
    // The message names DoEvalNode, which tells this end apart from a failure in the constructor:
    // a script without a callback loads normally and the lack is found when the node is evaluated.
    EXPECT_EXIT(
        {
            PyDfnNode oNode(strPath);
            for (int n = 0; n < nEvaluations; ++n)
                oNode.DoEvalNode();
        },
        ExitedWithCode(255),
        testing::Eq("PyDfnNode::DoEvalNode(): Evaluation callback not registered!\n" +
                    ContextLine(strPath)));
}

// None means "no callback", whether it is the first registration or replaces an earlier callable.
// In the last two rows the callback drops itself while it runs: the first evaluation has to finish
// normally, so the callable must stay alive until its own call returns. The last argument names
// the generated tests, and GoogleTest requires those names to be unique within the suite.
INSTANTIATE_TEST_SUITE_P(
    Scripts, PyDfnNodeNoCallbackDeathTest,
    testing::Values(NoCallbackCase{"EmptyScript", "", 1},
                    NoCallbackCase{"NoneRegistered", "dfnNode.registerEvalCallback(None)\n", 1},
                    NoCallbackCase{"CallbackReplacedByNone",
                                   "dfnNode.registerEvalCallback(lambda: None)\n"
                                   "dfnNode.registerEvalCallback(None)\n",
                                   1},
                    NoCallbackCase{"CallbackThatUnregistersItself",
                                   "def evaluate():\n"
                                   "    dfnNode.registerEvalCallback(None)\n"
                                   "dfnNode.registerEvalCallback(evaluate)\n",
                                   2},
                    // The node holds the only reference to the lambda that it is running.
                    NoCallbackCase{"OnlyReferenceUnregistersItself",
                                   "dfnNode.registerEvalCallback(\n"
                                   "    lambda: dfnNode.registerEvalCallback(None))\n",
                                   2}),
    CaseName());

// One script and the first line it must leave on standard error. The line is given without its
// newline; the test adds that and the context line.
struct MisuseCase : NamedCase {
    const char* pcScript;
    const char* pcLine;
};

class PyDfnNodeMisuseDeathTest : public PyScriptFixture,
                                 public testing::WithParamInterface<MisuseCase> {};

// Because the whole text is compared, this also shows that misuse ends the process directly: a
// Python exception would put a traceback in front of the line, and the script could catch it.
TEST_P(PyDfnNodeMisuseDeathTest, MisuseEndsTheProcessWithItsLine) {
    const std::string strPath = WriteScript(GetParam().pcScript);
    EXPECT_EXIT(ConstructAndEvaluate(strPath), ExitedWithCode(255),
                testing::Eq(std::string(GetParam().pcLine) + "\n" + ContextLine(strPath)));
}

// Two messages mark two stages of a read. A name the script did not register as an in-port is "not
// registered", in quotes; a registered name to which no port was set is "not found". In-ports and
// out-ports have separate names, so 'out' registered for output is unknown to a read. A write
// checks the name first and the value second, so 'nope' with a string reports the name. A string
// is refused even when it spells a number, as '1.0' does.
INSTANTIATE_TEST_SUITE_P(
    Scripts, PyDfnNodeMisuseDeathTest,
    testing::Values(
        MisuseCase{"ReadOfUnregisteredName", "dfnNode.getInPortValue('nope')\n",
                   "PyDfnNode::pyGetInPortValue(): Port name \"nope\" not registered!"},
        MisuseCase{"ReadOfEmptyName", "dfnNode.getInPortValue('')\n",
                   "PyDfnNode::pyGetInPortValue(): Port name \"\" not registered!"},
        MisuseCase{"ReadOfOutPortName",
                   "dfnNode.registerOutPortFloat('out')\n"
                   "dfnNode.getInPortValue('out')\n",
                   "PyDfnNode::pyGetInPortValue(): Port name \"out\" not registered!"},
        MisuseCase{"ReadIsCaseSensitive",
                   "dfnNode.registerInPortFloat('In')\n"
                   "dfnNode.getInPortValue('in')\n",
                   "PyDfnNode::pyGetInPortValue(): Port name \"in\" not registered!"},
        MisuseCase{"ReadOfInPortWithNoPortSet",
                   "dfnNode.registerInPortFloat('in')\n"
                   "dfnNode.getInPortValue('in')\n",
                   "PyDfnNode::pyGetInPortValue(): Port in not found!"},
        MisuseCase{"ReadInCallback",
                   "dfnNode.registerInPortInt('count')\n"
                   "dfnNode.registerEvalCallback(lambda: dfnNode.getInPortValue('count'))\n",
                   "PyDfnNode::pyGetInPortValue(): Port count not found!"},
        MisuseCase{"WriteOfUnregisteredName", "dfnNode.setOutPortValue('nope', 1.0)\n",
                   "PyDfnNode::pySetOutPortValue(): Port name \"nope\" not registered!"},
        MisuseCase{"WriteOfInPortName",
                   "dfnNode.registerInPortFloat('in')\n"
                   "dfnNode.setOutPortValue('in', 1.0)\n",
                   "PyDfnNode::pySetOutPortValue(): Port name \"in\" not registered!"},
        MisuseCase{"WriteChecksTheNameBeforeTheValue", "dfnNode.setOutPortValue('nope', 'x')\n",
                   "PyDfnNode::pySetOutPortValue(): Port name \"nope\" not registered!"},
        MisuseCase{"WriteOfString",
                   "dfnNode.registerOutPortFloat('out')\n"
                   "dfnNode.setOutPortValue('out', '1.0')\n",
                   "PyDfnNode::pySetOutPortValue(): Unsupported python value type for port out"},
        MisuseCase{"WriteOfNone",
                   "dfnNode.registerOutPortFloat('out')\n"
                   "dfnNode.setOutPortValue('out', None)\n",
                   "PyDfnNode::pySetOutPortValue(): Unsupported python value type for port out"},
        MisuseCase{"WriteOfComplexNumber",
                   "dfnNode.registerOutPortFloat('out')\n"
                   "dfnNode.setOutPortValue('out', 1j)\n",
                   "PyDfnNode::pySetOutPortValue(): Unsupported python value type for port out"},
        MisuseCase{"WriteInCallback",
                   "dfnNode.registerOutPortFloat('out')\n"
                   "dfnNode.registerEvalCallback(lambda: dfnNode.setOutPortValue('out', []))\n",
                   "PyDfnNode::pySetOutPortValue(): Unsupported python value type for port out"}),
    CaseName());

// Only a prototype that the toolkit received under the name before the script's own can let a
// port of a third type through.
TEST_F(PyDfnNodeDeathTest, ReadOfPortOfAnotherTypeEndsTheProcess) {
    const std::string strPath = WriteScript("def evaluate():\n"
                                            "    dfnNode.registerInPortFloat('odd')\n"
                                            "    dfnNode.getInPortValue('odd')\n"
                                            "dfnNode.registerEvalCallback(evaluate)\n");
    // The order is what makes the read possible. The constructor leaves only a callback; the
    // vector prototype then takes the name "odd", so SetInPort accepts a vector port. The
    // callback's registerInPortFloat('odd') makes the name known to the script but leaves the
    // prototype as it is, so the read passes the name check and the check for a port, and fails on
    // the type.
    EXPECT_EXIT(
        {
            PyDfnNode oNode(strPath);
            oNode.RegisterInPortPrototype("odd",
                                          new TVdfnPortTypeCompare<TVdfnPort<VistaVector3D>>);
            TVdfnPort<VistaVector3D> oPort;
            oNode.SetInPort("odd", &oPort);
            oNode.DoEvalNode();
        },
        ExitedWithCode(255),
        testing::Eq("PyDfnNode::pyGetInPortValue(): Unsupported port type for port odd\n" +
                    ContextLine(strPath)));
}

// What the interpreter must report for an uncaught exception. The traceback is matched by its
// script line and its last line, not compared as a whole.
struct PythonErrorCase : NamedCase {
    const char* pcScript;
    // The script line that raised, counted from 1. For "x = 1\nraise ValueError('at once')\n" it
    // is 2; for an error in a callback it is the line inside the function, not the one that
    // registered it.
    int nLine;
    const char* pcLastLine;
};

class PyDfnNodePythonErrorDeathTest : public PyScriptFixture,
                                      public testing::WithParamInterface<PythonErrorCase> {};

// Errors at top level and in the callback take the same way out: traceback, context, status 255.
// ConstructAndEvaluate covers both, since it reaches the evaluation only when the script itself
// succeeded.
TEST_P(PyDfnNodePythonErrorDeathTest, UncaughtExceptionIsReportedByTheInterpreter) {
    const std::string strPath = WriteScript(GetParam().pcScript);
    EXPECT_EXIT(ConstructAndEvaluate(strPath), ExitedWithCode(255),
                Traceback(strPath, GetParam().nLine, GetParam().pcLastLine));
}

// KeyError prints the repr of its key, hence the quotes round 'late' that the ValueError row
// lacks. A mismatched call gives a message of several lines whose last one is the C++ signature,
// so that row spells std::string as libstdc++ does and would need another text with a different
// standard library.
INSTANTIATE_TEST_SUITE_P(
    Scripts, PyDfnNodePythonErrorDeathTest,
    testing::Values(PythonErrorCase{"ScriptRaises", "x = 1\nraise ValueError('at once')\n", 2,
                                    "ValueError: at once"},
                    PythonErrorCase{"ScriptRaisesAfterRegisteringPorts",
                                    "dfnNode.registerInPortFloat('in')\n"
                                    "dfnNode.registerOutPortFloat('out')\n"
                                    "dfnNode.registerEvalCallback(lambda: None)\n"
                                    "raise KeyError('late')\n",
                                    4, "KeyError: 'late'"},
                    PythonErrorCase{"CallbackRaises",
                                    "def evaluate():\n"
                                    "    return 1 / 0\n"
                                    "dfnNode.registerEvalCallback(evaluate)\n",
                                    2, "ZeroDivisionError: division by zero"},
                    PythonErrorCase{"UncaughtArgumentMismatch", "dfnNode.registerOutPortFloat(5)\n",
                                    1,
                                    "    registerOutPortFloat(PyDfnNode {lvalue}, "
                                    "std::__cxx11::basic_string<char, std::char_traits<char>, "
                                    "std::allocator<char> >)"},
                    PythonErrorCase{"CallingTheClass", "DfnNode()\n", 1,
                                    "RuntimeError: This class cannot be instantiated from Python"}),
    CaseName());

// The registration takes any object; the text is Python's own for calling an int. The call comes
// from C++ with no script frame active, so there is no traceback header and no script line, just
// the error and the context.
TEST_F(PyDfnNodeDeathTest, CallbackThatIsNotCallableFailsAtTheFirstEvaluation) {
    const std::string strPath = WriteScript("dfnNode.registerEvalCallback(5)\n");
    EXPECT_EXIT(ConstructAndEvaluate(strPath), ExitedWithCode(255),
                testing::Eq("TypeError: 'int' object is not callable\n" + ContextLine(strPath)));
}

TEST_F(PyDfnNodeDeathTest, SyntaxErrorIsReportedBeforeAnyStatementRuns) {
    const std::string strPath = WriteScript("import sys\n"
                                            "sys.stderr.write('ran\\n')\n"
                                            "def broken(:\n"
                                            "    pass\n");
    EXPECT_EXIT(PyDfnNode oNode(strPath), ExitedWithCode(255),
                testing::AllOf(CompileError(strPath, 3, "SyntaxError: invalid syntax"),
                               testing::Not(testing::HasSubstr("ran"))));
}

// The compiler stops reading at a NUL byte: the rest of the script must not silently go missing.
TEST_F(PyDfnNodeDeathTest, ScriptWithANulByteIsRefusedBeforeAnyStatementRuns) {
    // The NUL is appended to a std::string as a single character. Inside one literal it would end
    // the text, as a conversion from const char* stops at the first NUL. If the script were cut
    // there it would print "ran" and go on, and if all of it ran the status would be 7; neither
    // matches the expected end.
    const std::string strPath = WriteScript(std::string("import sys\n"
                                                        "sys.stderr.write('ran\\n')\n"
                                                        "# ") +
                                            '\0' + "\nraise SystemExit(7)\n");
    EXPECT_EXIT(
        PyDfnNode oNode(strPath), ExitedWithCode(255),
        testing::Eq("SyntaxError: source code cannot contain null bytes\n" + ContextLine(strPath)));
}

// The interpreter is never finalised: what scripts wrote must still arrive when standard output
// is a pipe, whether the process ends through a fatal error or normally.
TEST_F(PyDfnNodeDeathTest, ScriptOutputArrivesWhenTheProcessEnds) {
    // Two scripts with the same output: this one returns normally, the next one ends in a fatal
    // error after writing. Neither flushes, so what they wrote can still sit in Python's buffers
    // when the process ends.
    const std::string strPath = WriteScript("import sys\n"
                                            "print('to stdout', end='')\n"
                                            "sys.stderr.write('to stderr')\n");
    const std::string strFatal = WriteScript("import sys\n"
                                             "print('to stdout', end='')\n"
                                             "sys.stderr.write('to stderr')\n"
                                             "dfnNode.getInPortValue('nope')\n");
    // EXPECT_EXIT looks at standard error alone, so the script's standard output is led there as
    // well, before the node runs the script. In the expected text the fatal message comes first
    // and the buffered output after it, standard output before standard error.
    EXPECT_EXIT(
        {
            UseBufferedStreamsOnStderr();
            PyDfnNode oNode(strFatal);
        },
        ExitedWithCode(255),
        testing::Eq("PyDfnNode::pyGetInPortValue(): Port name \"nope\" not registered!\n" +
                    ContextLine(strFatal) + "to stdoutto stderr"));
    // The node has its own block because std::exit does not destroy local objects. The text must
    // arrive although the node is already gone, and here without any fatal message.
    EXPECT_EXIT(
        {
            UseBufferedStreamsOnStderr();
            { PyDfnNode oNode(strPath); }
            std::exit(0);
        },
        ExitedWithCode(0), testing::Eq("to stdoutto stderr"));
}

// sys.exit() ends the run, not the process from inside the node: the kernel then ends it with
// the status, after the end-of-run work (atexit handlers, flushing). A status that does not fit
// in 0..255 would be cut to 8 bits, so that a failure could pass as success: it becomes 255.
struct SystemExitCase : NamedCase {
    // A single statement. It is placed on a line of its own at top level, or indented by four
    // spaces as the body of the callback.
    const char* pcCall;
    // The status in the VistaRunEnd.
    int nStatus;
    // What is written to standard error.
    const char* pcStderr;
};

class PyDfnNodeSystemExitTest : public PyScriptFixture,
                                public testing::WithParamInterface<SystemExitCase> {};

// The run's end comes as a C++ exception, so this runs in the test's own process without a child.
// Every status is tried twice: thrown out of the constructor and thrown out of DoEvalNode.
TEST_P(PyDfnNodeSystemExitTest, EndsTheRunWithTheStatusInTopLevelAndCallback) {
    for (const bool bInCallback : {false, true}) {
        const std::string strCall = GetParam().pcCall;
        // For "sys.exit(3)" the first pass writes an import and the bare call; the second writes
        // the import, a function whose body is that call, and its registration. Both keep "import
        // sys" in the first line.
        const std::string strPath =
            WriteScript(bInCallback ? "import sys\n"
                                      "def evaluate():\n"
                                      "    " +
                                          strCall +
                                          "\n"
                                          "dfnNode.registerEvalCallback(evaluate)\n"
                                    : "import sys\n" + strCall + "\n");
        // Started before the node exists, since the text of sys.exit('giving up') is written while
        // the exception is being turned into a VistaRunEnd. GetCapturedStderr below ends the
        // capture, so both must run in each pass.
        testing::internal::CaptureStderr();
        // The status is checked inside the catch block, which a script that returns normally would
        // skip. This flag makes such a pass fail.
        bool bEnded = false;
        try {
            ConstructAndEvaluate(strPath);
        } catch (const VistaRunEnd& oEnd) {
            bEnded = true;
            EXPECT_FALSE(oEnd.GetIsInterrupted());
            EXPECT_EQ(oEnd.GetStatus(), GetParam().nStatus) << bInCallback;
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), GetParam().pcStderr) << bInCallback;
        EXPECT_TRUE(bEnded) << bInCallback;
        // An exception left set in the interpreter would show up later in an unrelated Python
        // call, for example in the second pass of this loop, so it must be cleared before control
        // leaves the node.
        EXPECT_FALSE(PyErr_Occurred());
    }
}

// No argument, None and 0 are success. Text is Python's way to report a failure: it goes to
// standard error with a newline and the status is 1. Cut to 8 bits, 256 would become 0, and so
// would 2**100, whose low bits are all zero; out-of-range values such as these and -1 give 255
// instead.
INSTANTIATE_TEST_SUITE_P(
    Codes, PyDfnNodeSystemExitTest,
    testing::Values(SystemExitCase{"NoArgument", "sys.exit()", 0, ""},
                    SystemExitCase{"None", "sys.exit(None)", 0, ""},
                    SystemExitCase{"Zero", "sys.exit(0)", 0, ""},
                    SystemExitCase{"Three", "sys.exit(3)", 3, ""},
                    SystemExitCase{"Largest", "sys.exit(255)", 255, ""},
                    SystemExitCase{"TooLarge", "sys.exit(256)", 255, ""},
                    SystemExitCase{"Huge", "sys.exit(2**100)", 255, ""},
                    SystemExitCase{"Negative", "sys.exit(-1)", 255, ""},
                    SystemExitCase{"Text", "sys.exit('giving up')", 1, "giving up\n"},
                    SystemExitCase{"RaisedDirectly", "raise SystemExit(4)", 4, ""}),
    CaseName());

// Without a signal, KeyboardInterrupt is a script's error like any other.
TEST_F(PyDfnNodeDeathTest, KeyboardInterruptWithoutASignalIsAnError) {
    // A class raised without arguments prints as its bare name, so the last traceback line has no
    // colon or text. The status is 255 and no VistaRunEnd is involved.
    const std::string strPath = WriteScript("raise KeyboardInterrupt\n");
    EXPECT_EXIT(PyDfnNode oNode(strPath), ExitedWithCode(255),
                Traceback(strPath, 1, "KeyboardInterrupt"));
}

// ---------------------------------------------------------------------------------------------
// Where the script is looked for, and the context the fatal lines name.

namespace {
// Runs a test in a folder "work" of its own, beside a folder "graphs" holding the node's graph
// file "g.xml" (which the node never reads), and goes back afterwards.
class InWorkingFolder {
public:
    // The working folder belongs to the whole process. It is saved in the initialiser list, before
    // the body changes it, and child processes started while the object lives begin in "work". An
    // existing folder is no error for create_directories.
    explicit InWorkingFolder(const std::string& strRoot)
        : m_oBefore(std::filesystem::current_path()) {
        std::filesystem::create_directories(strRoot + "/work");
        std::filesystem::create_directories(strRoot + "/graphs");
        std::filesystem::current_path(strRoot + "/work");
    }
    // Runs on every way out of the test, also when an ASSERT returns early, so that the tests
    // after it start in the folder they expect.
    ~InWorkingFolder() { std::filesystem::current_path(m_oBefore); }

private:
    std::filesystem::path m_oBefore;
};

// The type is left at its default, which the messages show as "Python". The line number appears
// after the file name, as in "g.xml:12". The graph file is not created; its path serves to find
// the folder beside it and to name the place.
PyDfnNode::Context GraphContext(const std::string& strRoot) {
    PyDfnNode::Context oContext;
    oContext.strName = "mixer";
    oContext.strGraphFile = strRoot + "/graphs/g.xml";
    oContext.nLine = 12;
    return oContext;
}

// Which of the two folders get a copy of the script, and which copy must run.
struct LookupCase : NamedCase {
    bool bInWorkingFolder;
    bool bBesideGraphFile;
    // The repr of the script's string, so its single quotes are part of the expected text.
    const char* pcFound;
};
} // namespace

// The folder dfnsphere runs in is noted once in a process, by the first look-up, so no test looks
// a script up in its own process: the death tests here look up in a child forked before, and each
// case below in a process started anew, whose folder is the case's working folder.
class PyDfnNodeFolderDeathTest : public PyScriptFixture {
protected:
    // In the "threadsafe" style GoogleTest starts the test program again and runs the chosen test
    // up to the death statement. All code before EXPECT_EXIT therefore runs twice, once in the
    // parent and once in the child, and must set up everything the child needs by itself. The flag
    // is global, so the former value is kept.
    void SetUp() override {
        m_strStyle = GTEST_FLAG_GET(death_test_style);
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
    // Puts the style back for the suites that follow, then lets the base class do its own
    // clean-up, which this override would otherwise replace.
    void TearDown() override {
        GTEST_FLAG_SET(death_test_style, m_strStyle);
        PyScriptFixture::TearDown();
    }

private:
    std::string m_strStyle;
};

class PyDfnNodeLookupDeathTest : public PyDfnNodeFolderDeathTest,
                                 public testing::WithParamInterface<LookupCase> {};

// The two copies differ in the text they assign to "found", so the variable tells which file was
// run. The folders are made and entered before the look-up because the first look-up fixes the
// working folder for the rest of the process.
TEST_P(PyDfnNodeLookupDeathTest, RelativePathIsTriedInTheWorkingFolderThenBesideTheGraphFile) {
    const std::string strRoot = MakeDirectory();
    const InWorkingFolder oFolder(strRoot);
    if (GetParam().bInWorkingFolder)
        std::ofstream(strRoot + "/work/s.py") << "found = 'working folder'\n";
    if (GetParam().bBesideGraphFile)
        std::ofstream(strRoot + "/graphs/s.py") << "found = 'graph folder'\n";
    // The child hands its result to the parent through standard error and ends with status 0. The
    // comparison is exact, so a warning or an error message beside the value fails the case.
    EXPECT_EXIT(
        {
            const PyDfnNode oNode("s.py", GraphContext(strRoot));
            std::cerr << Repr("found");
            std::exit(0);
        },
        ExitedWithCode(0), testing::Eq(GetParam().pcFound));
}

// The first two rows show that either folder is enough by itself. The third has a copy in both and
// settles the order: the working folder comes first.
INSTANTIATE_TEST_SUITE_P(
    Folders, PyDfnNodeLookupDeathTest,
    testing::Values(LookupCase{"WorkingFolderOnly", true, false, "'working folder'"},
                    LookupCase{"GraphFolderOnly", false, true, "'graph folder'"},
                    LookupCase{"WorkingFolderWins", true, true, "'working folder'"}),
    CaseName());

namespace {
// What a node of GraphContext(strRoot) writes when it finds its script in neither folder, with
// the script, node and type as the message shows them.
std::string ScriptFoundNowhere(const std::string& strRoot, const std::string& strScript,
                               const std::string& strNode, const std::string& strType) {
    // The order of the lines is the order of the search: working folder, graph file's folder, then
    // the context. The script's name occurs at both ends. The arguments are inserted unchanged, so
    // a caller expecting escapes has to pass them already escaped.
    return "PyDfnNode::PyDfnNode(): Unable to open script file " + strScript + "\n  tried " +
           strRoot + "/work (the folder dfnsphere runs in): No such file or directory\n  tried " +
           strRoot + "/graphs (the graph file's folder): No such file or directory\n  in node '" +
           strNode + "' (" + strType + ") at " + strRoot + "/graphs/g.xml:12, script " + strScript +
           "\n";
}
} // namespace

// The script's path has a folder of its own, "scripts/s.py". The "tried" lines still name the two
// base folders, not base and path joined together.
TEST_F(PyDfnNodeDeathTest, ScriptFoundNowhereNamesEveryFolderTriedAndTheNode) {
    const std::string strRoot = MakeDirectory();
    const InWorkingFolder oFolder(strRoot);
    EXPECT_EXIT(PyDfnNode("scripts/s.py", GraphContext(strRoot)), ExitedWithCode(255),
                testing::Eq(ScriptFoundNowhere(strRoot, "scripts/s.py", "mixer", "Python")));
}

// Names from the graph file are quoted escaped, so that each line of the report stays one line.
TEST_F(PyDfnNodeDeathTest, ScriptFoundNowhereEscapesControlCharactersOfItsNames) {
    const std::string strRoot = MakeDirectory();
    const InWorkingFolder oFolder(strRoot);
    PyDfnNode::Context oContext = GraphContext(strRoot);
    // The context gets a real newline here and a real tab below. The expected text is written with
    // doubled backslashes and so holds two characters, a backslash and a letter, for each of them.
    oContext.strName = "mi\nxer";
    oContext.strType = "Py\tthon";
    EXPECT_EXIT(PyDfnNode("s\r.py", oContext), ExitedWithCode(255),
                testing::Eq(ScriptFoundNowhere(strRoot, "s\\r.py", "mi\\nxer", "Py\\tthon")));
}

// A file that is there but cannot be read is not passed over for another of the same name.
TEST_F(PyDfnNodeDeathTest, ScriptInTheWorkingFolderThatCannotBeReadEndsTheSearch) {
    const std::string strRoot = MakeDirectory();
    const InWorkingFolder oFolder(strRoot);
    // A link that points to itself exists, but opening it fails with "Too many levels of symbolic
    // links". Unlike a file without read permission, it fails for the superuser as well.
    std::filesystem::create_symlink(strRoot + "/work/loop", strRoot + "/work/loop");
    // A readable script of the same name in the second folder. If the search went on it would be
    // found and run, and the process would not end; the report accordingly has a single "tried"
    // line.
    std::ofstream(strRoot + "/graphs/loop") << "found = 'graph folder'\n";
    EXPECT_EXIT(PyDfnNode("loop", GraphContext(strRoot)), ExitedWithCode(255),
                testing::Eq("PyDfnNode::PyDfnNode(): Unable to open script file loop\n"
                            "  tried " +
                            strRoot +
                            "/work (the folder dfnsphere runs in): Too many levels of symbolic "
                            "links\n"
                            "  in node 'mixer' (Python) at " +
                            strRoot + "/graphs/g.xml:12, script loop\n"));
}

TEST_F(PyDfnNodeDeathTest, TracebackOfAScriptBesideTheGraphFileNamesThePathRun) {
    const std::string strRoot = MakeDirectory();
    const InWorkingFolder oFolder(strRoot);
    std::ofstream(strRoot + "/graphs/s.py") << "raise ValueError('here')\n";
    // The node is given "s.py", yet the traceback and the context line must show this full path,
    // because with two possible folders the relative name does not say which file ran.
    const std::string strRun = strRoot + "/graphs/s.py";
    EXPECT_EXIT(
        PyDfnNode("s.py", GraphContext(strRoot)), ExitedWithCode(255),
        testing::AllOf(testing::HasSubstr("  File \"" + strRun + "\", line 1, in "),
                       testing::EndsWith("\nValueError: here\n"
                                         "  in node 'mixer' (Python) at " +
                                         strRoot + "/graphs/g.xml:12, script " + strRun + "\n")));
}

// ---------------------------------------------------------------------------------------------
// Working paths.

class PyDfnNodeTest : public PyScriptFixture {};

// The warnings come in a fixed order: the callback first, then the unfed in-ports in the order of
// registration. "fed" has a port set and is left out. A node with a callback and no in-ports gives
// an empty list.
TEST_F(PyDfnNodeTest, ChecksWarnOfAMissingCallbackAndOfInPortsNoEdgeFeeds) {
    // The last name passes through two levels of quoting. The doubled backslash here puts \n into
    // the Python source, Python turns it into a real newline in the port's name, and the warning
    // shows it escaped again on one line.
    const std::string strPath = WriteScript("dfnNode.registerInPortFloat('fed')\n"
                                            "dfnNode.registerInPortInt('loose')\n"
                                            "dfnNode.registerInPortInt('lo\\nose')\n");
    PyDfnNode oNode(strPath);
    TVdfnPort<float> oPort;
    ASSERT_TRUE(oNode.SetInPort("fed", &oPort));
    EXPECT_THAT(oNode.GetCheckWarnings(),
                ElementsAre("its script registered no evaluation callback",
                            "no edge feeds its in-port 'loose'",
                            "no edge feeds its in-port 'lo\\nose'"));

    const std::string strQuiet = WriteScript("dfnNode.registerEvalCallback(lambda: None)\n");
    EXPECT_THAT(PyDfnNode(strQuiet).GetCheckWarnings(), testing::IsEmpty());
}

// Checks the state a fresh node is in before anything is bound. Port names keep the order of
// registration, and the register method used fixes the value type of the prototype.
TEST_F(PyDfnNodeTest, ConstructionRunsTheScriptAndSetsTheEvaluationFlag) {
    const std::string strPath = WriteScript("dfnNode.registerInPortFloat('level')\n"
                                            "dfnNode.registerInPortInt('count')\n"
                                            "dfnNode.registerOutPortFloat('result')\n"
                                            "dfnNode.registerOutPortFloat('spare')\n");
    PyDfnNode oNode(strPath);
    EXPECT_THAT(oNode.GetInPortNames(), ElementsAre("level", "count"));
    EXPECT_EQ(oNode.GetInPortPrototype("level")->GetValueType(), typeid(float));
    EXPECT_EQ(oNode.GetInPortPrototype("count")->GetValueType(), typeid(int));
    EXPECT_THAT(oNode.GetOutPortNames(), ElementsAre("result", "spare"));
    ASSERT_NE(FloatOutPort(oNode, "result"), nullptr);
    EXPECT_EQ(FloatOutPort(oNode, "result")->GetValue(), 0.0f);
    // A new out-port starts at 0.0 with a counter of 0. Later tests rely on this to tell a port
    // that was not written from one to which zero was written.
    EXPECT_EQ(FloatOutPort(oNode, "result")->GetUpdateCounter(), 0u);
    EXPECT_TRUE(oNode.GetEvaluationFlag());
    // Valid with its in-ports unbound: the script decides what it reads.
    EXPECT_TRUE(oNode.PrepareEvaluationRun());
    EXPECT_FALSE(oNode.GetIsMasterSim());
}

TEST_F(PyDfnNodeTest, ScriptFileIsClosedAfterTheRun) {
    const std::string strPath = WriteScript("dfnNode.registerOutPortFloat('out')\n");
    // Counted after the script file has been written and before the node opens it. The node is
    // still alive at the second count, so a file it kept open would show as one more.
    const std::size_t nOpenBefore = CountOpenFiles();
    PyDfnNode oNode(strPath);
    EXPECT_EQ(CountOpenFiles(), nOpenBefore);
}

// With *args the function accepts any call, so arguments passed by mistake would be recorded
// instead of raising. Each entry must be an empty tuple. The returned 42 has no effect on the
// result of DoEvalNode.
TEST_F(PyDfnNodeTest, EvaluationCallsTheCallbackWithoutArgumentsAndDiscardsItsResult) {
    const std::string strPath = WriteScript("calls = []\n"
                                            "def evaluate(*args):\n"
                                            "    calls.append(args)\n"
                                            "    return 42\n"
                                            "dfnNode.registerEvalCallback(evaluate)\n");
    PyDfnNode oNode(strPath);
    // The callback must not run during construction; the list fills only by the two evaluations
    // below.
    EXPECT_EQ(Repr("calls"), "[]");
    EXPECT_TRUE(oNode.DoEvalNode());
    EXPECT_TRUE(oNode.EvalNode());
    EXPECT_EQ(Repr("calls"), "[(), ()]");
}

// "first" replaces itself while it is running. The change takes effect from the next evaluation
// on: three evaluations record first, second, second, and "first" still completes its own call.
TEST_F(PyDfnNodeTest, LaterRegistrationReplacesTheCallback) {
    const std::string strPath = WriteScript("calls = []\n"
                                            "def second():\n"
                                            "    calls.append('second')\n"
                                            "def first():\n"
                                            "    calls.append('first')\n"
                                            "    dfnNode.registerEvalCallback(second)\n"
                                            "dfnNode.registerEvalCallback(first)\n");
    PyDfnNode oNode(strPath);
    for (int n = 0; n < 3; ++n)
        oNode.DoEvalNode();
    EXPECT_EQ(Repr("calls"), "['first', 'second', 'second']");
}

// The node holds exactly one reference to its callback, gives up the one it replaces, and the
// last one when it is destroyed.
TEST_F(PyDfnNodeTest, NodeHoldsOneReferenceToItsCallback) {
    // Weak references watch the two objects without keeping them alive. After "del first, second"
    // the script holds neither, so what still lives is held by the node. CPython frees an object
    // as soon as its last reference goes, so the checks need no garbage collection. The names
    // firstRef and secondRef stay readable after the node is gone.
    const std::string strPath = WriteScript("import weakref\n"
                                            "class Callback:\n"
                                            "    def __call__(self):\n"
                                            "        pass\n"
                                            "first, second = Callback(), Callback()\n"
                                            "firstRef = weakref.ref(first)\n"
                                            "secondRef = weakref.ref(second)\n"
                                            "dfnNode.registerEvalCallback(first)\n"
                                            "dfnNode.registerEvalCallback(second)\n"
                                            "del first, second\n");
    auto pNode = std::make_unique<PyDfnNode>(strPath);
    EXPECT_EQ(Repr("firstRef() is None"), "True");
    EXPECT_EQ(Repr("secondRef() is None"), "False");
    pNode.reset();
    EXPECT_EQ(Repr("secondRef() is None"), "True");
}

struct InPortCase : NamedCase {
    const char* pcRegister;
    // A factory rather than a port, so each test gets its own fresh object and owns it. The rows'
    // lambdas state the return type because a captureless lambda converts to this pointer type
    // only when the return types are equal.
    IVdfnPort* (*pfMakePort)();
    const char* pcRepr;
    // The repr of the type's name, quotes included, as Repr returns it for a string. It tells 5
    // from 5.0, and a bool from an int.
    const char* pcType;
};

class PyDfnNodeInPortTest : public PyScriptFixture,
                            public testing::WithParamInterface<InPortCase> {};

TEST_P(PyDfnNodeInPortTest, ReadGivesThePortsValueByItsType) {
    const std::string strPath = WriteScript(std::string("dfnNode.") + GetParam().pcRegister +
                                            "('in')\n"
                                            "def evaluate():\n"
                                            "    global seen\n"
                                            "    seen = dfnNode.getInPortValue('in')\n"
                                            "dfnNode.registerEvalCallback(evaluate)\n");
    // Declared before the node and so destroyed after it. SetInPort receives a bare pointer, and
    // the port has to stay valid as long as the node may use it. Other tests here order their
    // ports in the same way.
    const std::unique_ptr<IVdfnPort> pPort(GetParam().pfMakePort());
    PyDfnNode oNode(strPath);
    ASSERT_TRUE(oNode.SetInPort("in", pPort.get()));
    oNode.DoEvalNode();
    EXPECT_EQ(Repr("seen"), GetParam().pcRepr);
    EXPECT_EQ(Repr("type(seen).__name__"), GetParam().pcType);
}

// The expected numbers are compared as Python prints them, which shows every digit needed to tell
// one double from another. 2147483647 is the largest value of a 32-bit int and must arrive without
// a sign change.
INSTANTIATE_TEST_SUITE_P(
    Ports, PyDfnNodeInPortTest,
    testing::Values(InPortCase{"Float", "registerInPortFloat",
                               []() -> IVdfnPort* { return new TVdfnPort<float>(2.5f); }, "2.5",
                               "'float'"},
                    // The single-precision value widened, not the double nearest to 0.1.
                    InPortCase{"SinglePrecisionTenth", "registerInPortFloat",
                               []() -> IVdfnPort* { return new TVdfnPort<float>(0.1f); },
                               "0.10000000149011612", "'float'"},
                    InPortCase{"Int", "registerInPortInt",
                               []() -> IVdfnPort* { return new TVdfnPort<int>(-7); }, "-7",
                               "'int'"},
                    InPortCase{"LargestInt", "registerInPortInt",
                               []() -> IVdfnPort* { return new TVdfnPort<int>(2147483647); },
                               "2147483647", "'int'"}),
    CaseName());

// The list keeps what each read returned. After the port changes to -3.0 the first entry is still
// 1.5, so a read hands out a value of its own and not a view of the port.
TEST_F(PyDfnNodeTest, EachReadCopiesTheCurrentValue) {
    const std::string strPath =
        WriteScript("dfnNode.registerInPortFloat('in')\n"
                    "seen = []\n"
                    "dfnNode.registerEvalCallback(\n"
                    "    lambda: seen.append(dfnNode.getInPortValue('in')))\n");
    TVdfnPort<float> oPort(1.5f);
    PyDfnNode oNode(strPath);
    oNode.SetInPort("in", &oPort);
    oNode.DoEvalNode();
    oPort.SetValue(-3.0f);
    oNode.DoEvalNode();
    EXPECT_EQ(Repr("seen"), "[1.5, -3.0]");
}

// The map entry that the script's registration made is only a name: the answer follows the
// port that the toolkit set.
TEST_F(PyDfnNodeTest, ReadFollowsThePortThatIsSetNotThePrototype) {
    const std::string strPath = WriteScript("def evaluate():\n"
                                            "    global seen\n"
                                            "    dfnNode.registerInPortFloat('in')\n"
                                            "    seen = dfnNode.getInPortValue('in')\n"
                                            "dfnNode.registerEvalCallback(evaluate)\n");
    TVdfnPort<int> oPort(5);
    PyDfnNode oNode(strPath);
    // Registered after the constructor and before the first evaluation, so the int prototype is in
    // place when the callback asks for a float in-port of the same name. That later request does
    // not replace it, the int port is accepted, and the read returns the int 5.
    oNode.RegisterInPortPrototype("in", new TVdfnPortTypeCompare<TVdfnPort<int>>);
    ASSERT_TRUE(oNode.SetInPort("in", &oPort));
    oNode.DoEvalNode();
    EXPECT_EQ(Repr("seen"), "5");
    EXPECT_EQ(Repr("type(seen).__name__"), "'int'");
}

// The second registration is ignored without an error, although it asks for another type. The name
// is listed once and its type stays float.
TEST_F(PyDfnNodeTest, InPortRegisteredTwiceKeepsTheFirstPrototype) {
    const std::string strPath = WriteScript("dfnNode.registerInPortFloat('in')\n"
                                            "dfnNode.registerInPortInt('in')\n"
                                            "def evaluate():\n"
                                            "    global seen\n"
                                            "    seen = dfnNode.getInPortValue('in')\n"
                                            "dfnNode.registerEvalCallback(evaluate)\n");
    TVdfnPort<int> oIntPort(1);
    TVdfnPort<float> oFloatPort(0.5f);
    PyDfnNode oNode(strPath);
    EXPECT_THAT(oNode.GetInPortNames(), ElementsAre("in"));
    EXPECT_EQ(oNode.GetInPortPrototype("in")->GetValueType(), typeid(float));
    // The int port is refused because the float prototype is still in force, and the refusal does
    // not stop the float port from being set next.
    EXPECT_FALSE(oNode.SetInPort("in", &oIntPort));
    ASSERT_TRUE(oNode.SetInPort("in", &oFloatPort));
    oNode.DoEvalNode();
    EXPECT_EQ(Repr("seen"), "0.5");
}

// A second registration neither adds a port nor replaces the first with a fresh one. The single
// write during construction gives the value 4.0 and a counter of 1.
TEST_F(PyDfnNodeTest, OutPortRegisteredTwiceKeepsTheFirstPort) {
    const std::string strPath = WriteScript("dfnNode.registerOutPortFloat('out')\n"
                                            "dfnNode.registerOutPortFloat('out')\n"
                                            "dfnNode.setOutPortValue('out', 4.0)\n");
    PyDfnNode oNode(strPath);
    EXPECT_THAT(oNode.GetOutPortNames(), ElementsAre("out"));
    ASSERT_NE(FloatOutPort(oNode, "out"), nullptr);
    EXPECT_EQ(FloatOutPort(oNode, "out")->GetValue(), 4.0f);
    EXPECT_EQ(FloatOutPort(oNode, "out")->GetUpdateCounter(), 1u);
}

struct OutPortValueCase : NamedCase {
    const char* pcValue;
    float fExpected;
};

class PyDfnNodeOutPortValueTest : public PyScriptFixture,
                                  public testing::WithParamInterface<OutPortValueCase> {};

// The write happens at the script's top level, so the value is on the port as soon as the
// constructor returns, before any evaluation.
TEST_P(PyDfnNodeOutPortValueTest, WriteStoresTheNumberAsFloat) {
    const std::string strPath = WriteScript(std::string("dfnNode.registerOutPortFloat('out')\n"
                                                        "dfnNode.setOutPortValue('out', ") +
                                            GetParam().pcValue + ")\n");
    PyDfnNode oNode(strPath);
    ASSERT_NE(FloatOutPort(oNode, "out"), nullptr);
    EXPECT_EQ(FloatOutPort(oNode, "out")->GetValue(), GetParam().fExpected);
    EXPECT_EQ(FloatOutPort(oNode, "out")->GetUpdateCounter(), 1u);
}

// The numbers are compared exactly. 2 ** 40 is 1099511627776, a power of two that a float holds
// without loss; -0.1 is a double in Python and is rounded to the same float as the literal -0.1f.
// True counts as a number and gives 1.
INSTANTIATE_TEST_SUITE_P(Values, PyDfnNodeOutPortValueTest,
                         testing::Values(OutPortValueCase{"Float", "2.5", 2.5f},
                                         OutPortValueCase{"Int", "3", 3.0f},
                                         OutPortValueCase{"NegativeTenth", "-0.1", -0.1f},
                                         OutPortValueCase{"LargeInt", "2 ** 40", 1099511627776.0f},
                                         OutPortValueCase{"Bool", "True", 1.0f}),
                         CaseName());

// The same value is written twice on purpose of the count: a write is counted even when the value
// does not change. Two writes in each of two evaluations give 2 and then 4.
TEST_F(PyDfnNodeTest, EveryWriteStampsThePortAndRaisesItsCounter) {
    const std::string strPath = WriteScript("dfnNode.registerOutPortFloat('out')\n"
                                            "def evaluate():\n"
                                            "    dfnNode.setOutPortValue('out', 1.5)\n"
                                            "    dfnNode.setOutPortValue('out', 1.5)\n"
                                            "dfnNode.registerEvalCallback(evaluate)\n");
    PyDfnNode oNode(strPath);
    TVdfnPort<float>* pOut = FloatOutPort(oNode, "out");
    ASSERT_NE(pOut, nullptr);
    // The node's time stamp is set before the evaluation, and a write passes it on to the port.
    // Both stamps are exact in binary, so they can be compared with EXPECT_EQ.
    oNode.SetUpdateTimeStamp(4.25);
    oNode.DoEvalNode();
    EXPECT_EQ(pOut->GetValue(), 1.5f);
    EXPECT_EQ(pOut->GetUpdateTimeStamp(), 4.25);
    EXPECT_EQ(pOut->GetUpdateCounter(), 2u);
    oNode.SetUpdateTimeStamp(5.0);
    oNode.DoEvalNode();
    EXPECT_EQ(pOut->GetUpdateTimeStamp(), 5.0);
    EXPECT_EQ(pOut->GetUpdateCounter(), 4u);
}

// Each construction rebinds DfnNode and dfnNode in the shared namespace: a callback that looks
// dfnNode up when it runs reaches the node built last, one that kept its own in a default
// argument keeps acting on that.
TEST_F(PyDfnNodeTest, DfnNodeDenotesTheNodeConstructedLast) {
    // Both nodes run this same script in the shared namespace. The lists pick up what the former
    // run left and add one entry, so len(nodes) is 1 in the first run and 2 in the second. Default
    // arguments are evaluated when "def" runs, which ties node and n to the node being built,
    // while the name dfnNode in the body is looked up at each call.
    const std::string strPath = WriteScript("nodes = globals().get('nodes', []) + [dfnNode]\n"
                                            "classes = globals().get('classes', []) + [DfnNode]\n"
                                            "dfnNode.registerOutPortFloat('own')\n"
                                            "dfnNode.registerOutPortFloat('latest')\n"
                                            "def evaluate(node=dfnNode, n=len(nodes)):\n"
                                            "    node.setOutPortValue('own', n)\n"
                                            "    dfnNode.setOutPortValue('latest', n)\n"
                                            "dfnNode.registerEvalCallback(evaluate)\n");
    PyDfnNode oFirst(strPath);
    PyDfnNode oSecond(strPath);
    EXPECT_EQ(Repr("len(nodes)"), "2");
    EXPECT_EQ(Repr("nodes[1] is dfnNode"), "True");
    // Every construction makes a Python class of its own, so the class of an earlier instance is a
    // different object from the present DfnNode.
    EXPECT_EQ(Repr("classes[0] is classes[1]"), "False");
    EXPECT_EQ(Repr("isinstance(dfnNode, DfnNode)"), "True");

    // The first node's callback runs with n = 1. Its "own" goes to the first node through the
    // default argument, its "latest" to the second through the global name. The other two ports
    // must stay untouched.
    oFirst.DoEvalNode();
    EXPECT_EQ(FloatOutPort(oFirst, "own")->GetValue(), 1.0f);
    EXPECT_EQ(FloatOutPort(oFirst, "latest")->GetUpdateCounter(), 0u);
    EXPECT_EQ(FloatOutPort(oSecond, "latest")->GetValue(), 1.0f);
    EXPECT_EQ(FloatOutPort(oSecond, "own")->GetUpdateCounter(), 0u);

    // Here the default argument and the global name mean the same node, so both of its ports get
    // 2. The first node's "own" still has its single write.
    oSecond.DoEvalNode();
    EXPECT_EQ(FloatOutPort(oSecond, "own")->GetValue(), 2.0f);
    EXPECT_EQ(FloatOutPort(oSecond, "latest")->GetValue(), 2.0f);
    EXPECT_EQ(FloatOutPort(oFirst, "own")->GetUpdateCounter(), 1u);
}

TEST_F(PyDfnNodeTest, ScriptSeesTheGlobalsOfEarlierScriptsAfterTheirNodeIsGone) {
    const std::string strFirst = WriteScript("shared = 41\n"
                                             "first = dfnNode\n");
    const std::string strSecond = WriteScript("shared += 1\n"
                                              "dfnNode.registerOutPortFloat('out')\n"
                                              "dfnNode.setOutPortValue('out', shared)\n");
    // The node is destroyed at once, before the second script runs. Its globals remain: "shared"
    // is 41 when the second script adds 1, and dfnNode still names an instance although nothing is
    // behind it.
    std::make_unique<PyDfnNode>(strFirst).reset();
    EXPECT_EQ(Repr("type(dfnNode).__name__"), "'DfnNode'");
    PyDfnNode oSecond(strSecond);
    EXPECT_EQ(FloatOutPort(oSecond, "out")->GetValue(), 42.0f);
    EXPECT_EQ(Repr("dfnNode is first"), "False");
}

struct BadCallCase : NamedCase {
    // Inserted after the four spaces of a "try" body. A call of two lines has to bring the
    // indentation of its second line itself, as the rows that first store a bound method do.
    const char* pcCall;
    const char* pcException;
};

class PyDfnNodeBadCallTest : public PyScriptFixture,
                             public testing::WithParamInterface<BadCallCase> {};

// A wrong call is a Python exception that the script can catch, unlike the misuse cases, which end
// the process. The constructor therefore returns normally, and a refused registration must leave
// no port behind.
TEST_P(PyDfnNodeBadCallTest, CallThatTheBindingCannotConvertRaisesInTheScript) {
    const std::string strPath = WriteScript(std::string("try:\n"
                                                        "    ") +
                                            GetParam().pcCall +
                                            "\n"
                                            "except Exception as e:\n"
                                            "    caught = type(e).__name__\n");
    PyDfnNode oNode(strPath);
    EXPECT_EQ(Repr("caught"), GetParam().pcException);
    EXPECT_TRUE(oNode.GetInPortNames().empty());
    EXPECT_TRUE(oNode.GetOutPortNames().empty());
}

// Boost.Python raises ArgumentError when no signature fits, be it the number of arguments, their
// types or keywords. In "NoInstance" the count is right, but 'a' stands in the place of the node.
// Calling the class fails differently, with RuntimeError, because it has no constructor for
// Python.
INSTANTIATE_TEST_SUITE_P(
    Calls, PyDfnNodeBadCallTest,
    testing::Values(
        BadCallCase{"NumberAsName", "dfnNode.registerOutPortFloat(5)", "'ArgumentError'"},
        BadCallCase{"NoneAsName", "dfnNode.registerInPortFloat(None)", "'ArgumentError'"},
        BadCallCase{"MissingArgument", "dfnNode.registerInPortInt()", "'ArgumentError'"},
        BadCallCase{"ExtraArgument", "dfnNode.registerOutPortFloat('a', 'b')", "'ArgumentError'"},
        BadCallCase{"KeywordArgument", "dfnNode.registerOutPortFloat(name='a')", "'ArgumentError'"},
        BadCallCase{"NoInstance", "DfnNode.registerOutPortFloat('a', 'b')", "'ArgumentError'"},
        BadCallCase{"CallingTheClass", "DfnNode()", "'RuntimeError'"}),
    CaseName());

struct DeadNodeCase : NamedCase {
    // The part after "kept.", a method name with its arguments.
    const char* pcCall;
};

class PyDfnNodeDeadNodeTest : public PyScriptFixture,
                              public testing::WithParamInterface<DeadNodeCase> {};

// An instance kept beyond its node's life must not reach it: every method raises instead, and
// the script can catch that.
TEST_P(PyDfnNodeDeadNodeTest, CallThroughInstanceOfDestroyedNodeRaises) {
    // The first node registers 'x' in both directions and a callback, so the later calls would all
    // be valid if the node were alive. What makes them fail is the missing node alone.
    const std::string strFirst = WriteScript("kept = dfnNode\n"
                                             "dfnNode.registerInPortFloat('x')\n"
                                             "dfnNode.registerOutPortFloat('x')\n"
                                             "dfnNode.registerEvalCallback(lambda: None)\n");
    // ArgumentError derives from TypeError, so this clause catches it. The exact type is recorded
    // to tell it from any other TypeError.
    const std::string strSecond = WriteScript(std::string("try:\n"
                                                          "    kept.") +
                                              GetParam().pcCall +
                                              "\n"
                                              "except TypeError as e:\n"
                                              "    caught = type(e).__name__\n");
    std::make_unique<PyDfnNode>(strFirst).reset();
    PyDfnNode oSecond(strSecond);
    EXPECT_EQ(Repr("caught"), "'ArgumentError'");
    // The living node must not receive the registrations made through the old instance: its port
    // lists stay empty.
    EXPECT_TRUE(oSecond.GetInPortNames().empty());
    EXPECT_TRUE(oSecond.GetOutPortNames().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Methods, PyDfnNodeDeadNodeTest,
    testing::Values(DeadNodeCase{"RegisterEvalCallback", "registerEvalCallback(None)"},
                    DeadNodeCase{"RegisterOutPortFloat", "registerOutPortFloat('x')"},
                    DeadNodeCase{"SetOutPortValue", "setOutPortValue('x', 1)"},
                    DeadNodeCase{"RegisterInPortFloat", "registerInPortFloat('x')"},
                    DeadNodeCase{"RegisterInPortInt", "registerInPortInt('x')"},
                    DeadNodeCase{"GetInPortValue", "getInPortValue('x')"}),
    CaseName());

// ---------------------------------------------------------------------------------------------
// getInPortValue and setOutPortValue bypass the binding's dispatch for calls of the usual shape;
// every other call must still behave as the binding makes it behave.

INSTANTIATE_TEST_SUITE_P(
    FastMethodCalls, PyDfnNodeBadCallTest,
    testing::Values(
        BadCallCase{"ReadWithNumberAsName", "dfnNode.getInPortValue(5)", "'ArgumentError'"},
        BadCallCase{"ReadWithNoneAsName", "dfnNode.getInPortValue(None)", "'ArgumentError'"},
        BadCallCase{"ReadWithoutName", "dfnNode.getInPortValue()", "'ArgumentError'"},
        BadCallCase{"ReadWithExtraArgument", "dfnNode.getInPortValue('a', 'b')", "'ArgumentError'"},
        BadCallCase{"ReadWithKeyword", "dfnNode.getInPortValue(name='a')", "'ArgumentError'"},
        BadCallCase{"ReadThroughTheClassWithoutInstance", "DfnNode.getInPortValue('a')",
                    "'ArgumentError'"},
        BadCallCase{"ReadThroughTheClassWithNumber", "DfnNode.getInPortValue(5, 'a')",
                    "'ArgumentError'"},
        BadCallCase{"ReadThroughTheClassWithKeyword", "DfnNode.getInPortValue(dfnNode, name='a')",
                    "'ArgumentError'"},
        BadCallCase{"ReadThroughBoundMethodWithKeyword",
                    "read = dfnNode.getInPortValue\n    read(name='a')", "'ArgumentError'"},
        BadCallCase{"ReadThroughBoundMethodWithNumber",
                    "read = dfnNode.getInPortValue\n    read(5)", "'ArgumentError'"},
        BadCallCase{"WriteWithNumberAsName", "dfnNode.setOutPortValue(5, 1.0)", "'ArgumentError'"},
        BadCallCase{"WriteWithoutValue", "dfnNode.setOutPortValue('a')", "'ArgumentError'"},
        BadCallCase{"WriteWithExtraArgument", "dfnNode.setOutPortValue('a', 1.0, 2.0)",
                    "'ArgumentError'"},
        BadCallCase{"WriteWithKeyword", "dfnNode.setOutPortValue('a', value=1.0)",
                    "'ArgumentError'"},
        BadCallCase{"WriteThroughTheClassWithoutInstance", "DfnNode.setOutPortValue('a', 1.0)",
                    "'ArgumentError'"}),
    CaseName());

// A second set of rows for a suite that already has one; the prefix keeps the names of the
// generated tests apart. The signature ends in a plain Python object for the written value, so the
// binding accepts any value there and its type is judged later, by pySetOutPortValue.
INSTANTIATE_TEST_SUITE_P(
    FastMethodCalls, PyDfnNodePythonErrorDeathTest,
    testing::Values(PythonErrorCase{"UncaughtArgumentMismatchOnRead", "dfnNode.getInPortValue(5)\n",
                                    1,
                                    "    getInPortValue(PyDfnNode {lvalue}, "
                                    "std::__cxx11::basic_string<char, std::char_traits<char>, "
                                    "std::allocator<char> >)"},
                    PythonErrorCase{"UncaughtArgumentMismatchOnWrite",
                                    "dfnNode.registerOutPortFloat('out')\n"
                                    "dfnNode.setOutPortValue('out')\n",
                                    2,
                                    "    setOutPortValue(PyDfnNode {lvalue}, "
                                    "std::__cxx11::basic_string<char, std::char_traits<char>, "
                                    "std::allocator<char> >, boost::python::api::object)"}),
    CaseName());

// The message first lists the types of the actual call, then the C++ signature. The first two
// lines are kept, which leaves out the part that depends on the standard library. The instance
// itself is the first argument, so the list reads DfnNode, int.
TEST_F(PyDfnNodeTest, ArgumentMismatchOnTheFastMethodsNamesTheCallsTypes) {
    const std::string strPath = WriteScript("try:\n"
                                            "    dfnNode.getInPortValue(5)\n"
                                            "except TypeError as e:\n"
                                            "    caught = str(e).splitlines()[:2]\n");
    PyDfnNode oNode(strPath);
    EXPECT_EQ(Repr("caught"),
              "['Python argument types in', '    DfnNode.getInPortValue(DfnNode, int)']");
}

// Python expressions, not names: they are pasted into the callback as arguments and may use "Name"
// and "built" from the script's top level.
struct PortNameCase : NamedCase {
    // Evaluated in every call, giving the names "in" and "out".
    const char* pcInName;
    const char* pcOutName;
};

class PyDfnNodePortNameTest : public PyScriptFixture,
                              public testing::WithParamInterface<PortNameCase> {};

// However the name is made, the call reaches the port registered under its text, in every
// evaluation (the first call by text may differ from the later ones).
TEST_P(PyDfnNodePortNameTest, PortIsFoundByTheTextOfItsName) {
    const std::string strPath =
        WriteScript(std::string("class Name(str):\n"
                                "    pass\n"
                                "built = ''.join(['o', 'u', 't'])\n"
                                "dfnNode.registerInPortFloat('in')\n"
                                "dfnNode.registerOutPortFloat('out')\n"
                                "def evaluate(node=dfnNode):\n"
                                "    node.setOutPortValue(") +
                    GetParam().pcOutName + ", node.getInPortValue(" + GetParam().pcInName +
                    ") * 2)\n"
                    "dfnNode.registerEvalCallback(evaluate)\n");
    TVdfnPort<float> oInput(0.0f);
    PyDfnNode oNode(strPath);
    ASSERT_TRUE(oNode.SetInPort("in", &oInput));
    const TVdfnPort<float>* pOut = FloatOutPort(oNode, "out");
    ASSERT_NE(pOut, nullptr);
    // The input is 0.5 * n and the script doubles it, so the output is n exactly: 0.5 gives 1, 1.0
    // gives 2, 1.5 gives 3. The counter must equal n too, which shows that every evaluation
    // reached this port once.
    for (int n = 1; n <= 3; ++n) {
        oInput.SetValue(0.5f * static_cast<float>(n));
        oNode.DoEvalNode();
        EXPECT_EQ(pOut->GetValue(), static_cast<float>(n));
        EXPECT_EQ(pOut->GetUpdateCounter(), static_cast<unsigned int>(n));
    }
}

// The rows differ in the object that carries the text. CPython shares one object for literals that
// look like identifiers, "''.join" makes a new one in every call, and "built" is one unshared
// object passed again and again. A subclass of str and a bytes object with the same characters
// must lead to the same ports.
INSTANTIATE_TEST_SUITE_P(
    Names, PyDfnNodePortNameTest,
    testing::Values(PortNameCase{"Literal", "'in'", "'out'"},
                    PortNameCase{"BuiltInEveryCall", "''.join(['i', 'n'])", "'ou' + 't'[:1]"},
                    PortNameCase{"BuiltOnce", "''.join(['i', 'n'])", "built"},
                    PortNameCase{"FromBytes", "b'in'.decode()", "bytearray(b'out').decode()"},
                    PortNameCase{"StrSubclass", "Name('in')", "Name('out')"},
                    PortNameCase{"Bytes", "b'in'", "b'out'"}),
    CaseName());

// A name that no literal interns (it is no identifier) is still found in every call, also with
// names of the same length registered beside it.
TEST_F(PyDfnNodeTest, NamesThatAreNoIdentifiersAreFound) {
    // The three names have seven characters each and differ only in the third, so neither length
    // nor first letter tells them apart. The inputs 1, 2 and 3 make a mix-up visible in the
    // outputs.
    const std::string strPath =
        WriteScript("names = ['in port', 'in-port', 'in.port']\n"
                    "for name in names:\n"
                    "    dfnNode.registerInPortFloat(name)\n"
                    "    dfnNode.registerOutPortFloat(name)\n"
                    "def evaluate(node=dfnNode):\n"
                    "    node.setOutPortValue('in port', node.getInPortValue('in port'))\n"
                    "    node.setOutPortValue('in-port', node.getInPortValue('in-port'))\n"
                    "    node.setOutPortValue('in.port', node.getInPortValue('in.port'))\n"
                    "dfnNode.registerEvalCallback(evaluate)\n");
    TVdfnPort<float> aInputs[] = {TVdfnPort<float>(1.0f), TVdfnPort<float>(2.0f),
                                  TVdfnPort<float>(3.0f)};
    const char* apcNames[] = {"in port", "in-port", "in.port"};
    PyDfnNode oNode(strPath);
    for (int n = 0; n < 3; ++n)
        ASSERT_TRUE(oNode.SetInPort(apcNames[n], &aInputs[n]));
    // Evaluated twice, since a name may be resolved in another way once it has been seen. The
    // counter of 2 at the end shows that both calls arrived.
    oNode.DoEvalNode();
    oNode.DoEvalNode();
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(apcNames[n]);
        EXPECT_EQ(FloatOutPort(oNode, apcNames[n])->GetValue(), aInputs[n].GetValue());
        EXPECT_EQ(FloatOutPort(oNode, apcNames[n])->GetUpdateCounter(), 2u);
    }
}

// A node with many ports finds each, however its name is made: a literal, a str built anew in
// every call, and one built once and passed again, in every evaluation.
TEST_F(PyDfnNodeTest, EveryPortOfANodeWithManyIsFound) {
    // Odd ports are written by a string built once and reused, even ones by a string built in each
    // call. Port 0 is written twice in an evaluation, first with its input plus 1 and then with
    // its input doubled, so the second value is the one that stays.
    const std::string strPath =
        WriteScript("count = 40\n"
                    "for i in range(count):\n"
                    "    dfnNode.registerInPortFloat('in%d' % i)\n"
                    "    dfnNode.registerOutPortFloat('out%d' % i)\n"
                    "kept = ['out%d' % i for i in range(count)]\n"
                    "def evaluate(node=dfnNode):\n"
                    "    for i in range(count):\n"
                    "        value = node.getInPortValue('in%d' % i)\n"
                    "        node.setOutPortValue(kept[i] if i % 2 else 'out%d' % i, value + 1)\n"
                    "    node.setOutPortValue('out0', node.getInPortValue('in0') * 2)\n"
                    "dfnNode.registerEvalCallback(evaluate)\n");
    // Has to match "count" in the script, which registers the ports that are bound below.
    constexpr int SnPorts = 40;
    // A deque builds its elements in place and does not move them when more are added at the end,
    // so the addresses handed to SetInPort below stay valid.
    std::deque<TVdfnPort<float>> deqInputs;
    for (int n = 0; n < SnPorts; ++n)
        deqInputs.emplace_back(static_cast<float>(n));
    PyDfnNode oNode(strPath);
    for (int n = 0; n < SnPorts; ++n)
        ASSERT_TRUE(oNode.SetInPort("in" + std::to_string(n), &deqInputs[n]));
    for (int nEvaluation = 1; nEvaluation <= 2; ++nEvaluation) {
        // All inputs rise by 10 before each evaluation, so a value left from the one before cannot
        // pass for the new one. Input 3 is 13 in the first evaluation and its output 14; input 0
        // is 10 and its output 20, then 20 and 40.
        for (TVdfnPort<float>& rInput : deqInputs)
            rInput.SetValue(rInput.GetValue() + 10.0f);
        oNode.DoEvalNode();
        for (int n = 0; n < SnPorts; ++n) {
            SCOPED_TRACE("port " + std::to_string(n));
            const float fExpected =
                n == 0 ? deqInputs[0].GetValue() * 2.0f : deqInputs[n].GetValue() + 1.0f;
            EXPECT_EQ(FloatOutPort(oNode, "out" + std::to_string(n))->GetValue(), fExpected);
        }
    }
}

// The port a read answers from follows the bindings as they change between evaluations.
TEST_F(PyDfnNodeTest, ReadFollowsBindingChanges) {
    // One call in the script is used for three evaluations with two ports. Going back to the first
    // port at the end also catches a read that stays with the port set second. No binding is
    // removed in between; SetInPort replaces it.
    const std::string strPath = WriteScript("seen = []\n"
                                            "dfnNode.registerInPortFloat('in')\n"
                                            "def evaluate(node=dfnNode):\n"
                                            "    seen.append(node.getInPortValue('in'))\n"
                                            "dfnNode.registerEvalCallback(evaluate)\n");
    TVdfnPort<float> oFirst(1.0f);
    TVdfnPort<float> oSecond(2.0f);
    PyDfnNode oNode(strPath);
    ASSERT_TRUE(oNode.SetInPort("in", &oFirst));
    oNode.DoEvalNode();
    ASSERT_TRUE(oNode.SetInPort("in", &oSecond));
    oNode.DoEvalNode();
    ASSERT_TRUE(oNode.SetInPort("in", &oFirst));
    oNode.DoEvalNode();
    EXPECT_EQ(Repr("seen"), "[1.0, 2.0, 1.0]");
}

TEST_F(PyDfnNodeDeathTest, ReadAfterTheBindingWasRemovedEndsTheProcess) {
    const std::string strPath = WriteScript("dfnNode.registerInPortFloat('in')\n"
                                            "def evaluate(node=dfnNode):\n"
                                            "    node.getInPortValue('in')\n"
                                            "dfnNode.registerEvalCallback(evaluate)\n");
    // The first evaluation reads successfully, so the failing read is one that worked before. The
    // script's registration outlives the binding, so the message is "not found" and not "not
    // registered".
    EXPECT_EXIT(
        {
            TVdfnPort<float> oInput(1.0f);
            PyDfnNode oNode(strPath);
            oNode.SetInPort("in", &oInput);
            oNode.DoEvalNode();
            oNode.RemInPort("in");
            oNode.DoEvalNode();
        },
        ExitedWithCode(255),
        testing::Eq("PyDfnNode::pyGetInPortValue(): Port in not found!\n" + ContextLine(strPath)));
}

struct WrittenValueCase : NamedCase {
    const char* pcValue;
    float fExpected;
};

class PyDfnNodeWrittenValueTest : public PyScriptFixture,
                                  public testing::WithParamInterface<WrittenValueCase> {};

// Values of other types than float and int take the binding's conversion, in a callback too.
TEST_P(PyDfnNodeWrittenValueTest, ValueIsConvertedAsTheBindingConvertsIt) {
    // Defines the two subclasses that some rows use, then writes the row's value from the
    // callback. The top level writes nothing, so a counter of 1 stands for the single evaluation.
    const std::string strPath = WriteScript(std::string("class Float(float):\n"
                                                        "    pass\n"
                                                        "class Int(int):\n"
                                                        "    pass\n"
                                                        "dfnNode.registerOutPortFloat('out')\n"
                                                        "def evaluate(node=dfnNode):\n"
                                                        "    node.setOutPortValue('out', ") +
                                            GetParam().pcValue +
                                            ")\n"
                                            "dfnNode.registerEvalCallback(evaluate)\n");
    PyDfnNode oNode(strPath);
    oNode.DoEvalNode();
    ASSERT_NE(FloatOutPort(oNode, "out"), nullptr);
    EXPECT_EQ(FloatOutPort(oNode, "out")->GetValue(), GetParam().fExpected);
    EXPECT_EQ(FloatOutPort(oNode, "out")->GetUpdateCounter(), 1u);
}

// 2 ** 53 + 1 lies midway between two doubles and is rounded to the even one, 2 ** 53, which a
// float holds exactly. False gives 0.0, the value the port started with, so only the counter shows
// that it was written.
INSTANTIATE_TEST_SUITE_P(
    Values, PyDfnNodeWrittenValueTest,
    testing::Values(WrittenValueCase{"Float", "0.1", 0.1f},
                    WrittenValueCase{"NegativeInt", "-3", -3.0f},
                    // Rounded once to double, then to float, as the binding does.
                    WrittenValueCase{"IntBeyondFloatPrecision", "2 ** 53 + 1", 9007199254740992.0f},
                    WrittenValueCase{"FloatSubclass", "Float(2.5)", 2.5f},
                    WrittenValueCase{"IntSubclass", "Int(4)", 4.0f},
                    WrittenValueCase{"Bool", "False", 0.0f}),
    CaseName());

// The conversion fails on an int too large for a double: the script sees the binding's
// OverflowError, and the port is not written.
TEST_F(PyDfnNodeTest, IntTooLargeForADoubleRaisesAndWritesNothing) {
    // The largest double is just below 2 ** 1024. The error is raised inside the script and caught
    // there, so the evaluation completes; the counter of 0 shows that the conversion failed before
    // the port was touched.
    const std::string strPath = WriteScript("dfnNode.registerOutPortFloat('out')\n"
                                            "def evaluate(node=dfnNode):\n"
                                            "    global caught\n"
                                            "    try:\n"
                                            "        node.setOutPortValue('out', 2 ** 1024)\n"
                                            "    except OverflowError as e:\n"
                                            "        caught = str(e)\n"
                                            "dfnNode.registerEvalCallback(evaluate)\n");
    PyDfnNode oNode(strPath);
    oNode.DoEvalNode();
    EXPECT_EQ(Repr("caught"), "'int too large to convert to float'");
    EXPECT_EQ(FloatOutPort(oNode, "out")->GetUpdateCounter(), 0u);
}

// Through the class, with a node's instance as first argument, as through the instance; the
// instance of another node reaches that node, and so does its method taken as a value.
TEST_F(PyDfnNodeTest, CallThroughTheClassActsOnTheGivenInstance) {
    const std::string strFirst = WriteScript("first = dfnNode\n"
                                             "dfnNode.registerOutPortFloat('out')\n");
    // The second script writes once to its own node, then three times to the first: through its
    // own class with a foreign instance, through the first instance's class, and through a bound
    // method. The first node ends with the last value, 4.0, and a counter of 3, while the second
    // keeps its 1.0.
    const std::string strSecond = WriteScript("dfnNode.registerOutPortFloat('out')\n"
                                              "DfnNode.setOutPortValue(dfnNode, 'out', 1.0)\n"
                                              "DfnNode.setOutPortValue(first, 'out', 2.0)\n"
                                              "type(first).setOutPortValue(first, 'out', 3.0)\n"
                                              "write = first.setOutPortValue\n"
                                              "write('out', 4.0)\n");
    PyDfnNode oFirst(strFirst);
    PyDfnNode oSecond(strSecond);
    EXPECT_EQ(FloatOutPort(oSecond, "out")->GetValue(), 1.0f);
    EXPECT_EQ(FloatOutPort(oFirst, "out")->GetValue(), 4.0f);
    EXPECT_EQ(FloatOutPort(oFirst, "out")->GetUpdateCounter(), 3u);
}

// A call site that ran many times while the node lived (and that the interpreter has
// specialised by then) raises once the node is gone, instead of reaching it.
TEST_F(PyDfnNodeTest, WarmCallSitesRaiseOnceTheNodeIsGone) {
    // "read" and "write" are separate functions that the callback and, later, the second script
    // both call. The calls on "kept" are therefore the same places in the code before and after
    // the node is gone.
    const std::string strFirst = WriteScript("kept = dfnNode\n"
                                             "def read():\n"
                                             "    return kept.getInPortValue('in')\n"
                                             "def write():\n"
                                             "    kept.setOutPortValue('out', 1.0)\n"
                                             "def evaluate():\n"
                                             "    write()\n"
                                             "    return read()\n"
                                             "dfnNode.registerInPortFloat('in')\n"
                                             "dfnNode.registerOutPortFloat('out')\n"
                                             "dfnNode.registerEvalCallback(evaluate)\n");
    const std::string strSecond = WriteScript("caught = []\n"
                                              "for call in (read, write):\n"
                                              "    try:\n"
                                              "        call()\n"
                                              "    except TypeError as e:\n"
                                              "        caught.append(type(e).__name__)\n");
    TVdfnPort<float> oInput(1.0f);
    auto pFirst = std::make_unique<PyDfnNode>(strFirst);
    ASSERT_TRUE(pFirst->SetInPort("in", &oInput));
    // Enough repetitions for the interpreter to adapt the two calls to the types it has seen. The
    // counter below confirms that all of them reached the port.
    for (int n = 0; n < 100; ++n)
        pFirst->DoEvalNode();
    EXPECT_EQ(FloatOutPort(*pFirst, "out")->GetUpdateCounter(), 100u);
    // The node goes before the second script runs, while "kept", "read" and "write" stay in the
    // shared globals. The second script then finds the two functions by name and must get an
    // exception from each.
    pFirst.reset();
    PyDfnNode oSecond(strSecond);
    EXPECT_EQ(Repr("caught"), "['ArgumentError', 'ArgumentError']");
}

// More ports than the fast methods remember by name: each read and write still reaches its own
// port, evaluation after evaluation.
TEST_F(PyDfnNodeTest, EveryPortOfManyIsReachedInEveryEvaluation) {
    // The names are registered from strings built by formatting and used later as literals, so
    // text and not object identity has to match. Every port has a call of its own for reading and
    // for writing.
    const std::string strPath =
        WriteScript("names = ['p%d' % n for n in range(6)]\n"
                    "for name in names:\n"
                    "    dfnNode.registerInPortFloat(name)\n"
                    "    dfnNode.registerOutPortFloat(name)\n"
                    "def evaluate(node=dfnNode):\n"
                    "    node.setOutPortValue('p0', node.getInPortValue('p0') + 10)\n"
                    "    node.setOutPortValue('p1', node.getInPortValue('p1') + 10)\n"
                    "    node.setOutPortValue('p2', node.getInPortValue('p2') + 10)\n"
                    "    node.setOutPortValue('p3', node.getInPortValue('p3') + 10)\n"
                    "    node.setOutPortValue('p4', node.getInPortValue('p4') + 10)\n"
                    "    node.setOutPortValue('p5', node.getInPortValue('p5') + 10)\n"
                    "dfnNode.registerEvalCallback(evaluate)\n");
    // Ports are added in the same loop that binds them. With unique_ptr the vector may move its
    // pointers as it grows while the ports stay where they are. The vector stands before the node,
    // so the ports outlive it.
    std::vector<std::unique_ptr<TVdfnPort<float>>> vecInputs;
    PyDfnNode oNode(strPath);
    for (int n = 0; n < 6; ++n) {
        vecInputs.push_back(std::make_unique<TVdfnPort<float>>(static_cast<float>(n)));
        ASSERT_TRUE(oNode.SetInPort("p" + std::to_string(n), vecInputs.back().get()));
    }
    for (int nEvaluation = 1; nEvaluation <= 3; ++nEvaluation) {
        // The inputs depend on both port and evaluation, so reading a neighbour's port or an old
        // value gives a different result for ports above 0. Port 2 in the third evaluation reads 6
        // and must write 16.
        for (int n = 0; n < 6; ++n)
            vecInputs[n]->SetValue(static_cast<float>(n * nEvaluation));
        oNode.DoEvalNode();
        for (int n = 0; n < 6; ++n) {
            SCOPED_TRACE("port p" + std::to_string(n) + ", evaluation " +
                         std::to_string(nEvaluation));
            const TVdfnPort<float>* pOut = FloatOutPort(oNode, "p" + std::to_string(n));
            EXPECT_EQ(pOut->GetValue(), static_cast<float>(n * nEvaluation + 10));
            EXPECT_EQ(pOut->GetUpdateCounter(), static_cast<unsigned int>(nEvaluation));
        }
    }
}
