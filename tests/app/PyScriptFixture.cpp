/*
 * Runs Python snippets inside the test process and builds the matchers for what the interpreter
 * prints when a script fails. The helpers that touch Python share the dictionary of __main__ as
 * both globals and locals, so a name that one snippet assigns can be read by the next until
 * TearDown() deletes it. They need the interpreter that SetUpTestSuite() starts, and its lock held
 * by the calling thread.
 */
#include "PyScriptFixture.h"

#include <boost/python/dict.hpp>
#include <boost/python/exec.hpp>
#include <boost/python/extract.hpp>
#include <boost/python/import.hpp>
#include <boost/python/list.hpp>
#include <boost/python/str.hpp>

#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace {
boost::python::object MainNamespace() {
    return boost::python::import("__main__").attr("__dict__");
}
} // namespace

void PyScriptFixture::SetUpTestSuite() {
    if (!Py_IsInitialized())
        Py_Initialize();
}

void PyScriptFixture::TearDown() {
    // The namespace itself: a boost::python::dict made from it would be a copy.
    const boost::python::object oNamespace = MainNamespace();
    // A list of the keys made beforehand, because Python raises an error when a dictionary changes
    // size while its live key view is iterated.
    const boost::python::list oKeys(oNamespace.attr("keys")());
    for (long nKey = 0; nKey < boost::python::len(oKeys); ++nKey) {
        const std::string strKey = boost::python::extract<std::string>(oKeys[nKey]);
        // Names with two leading underscores stay, such as __name__ and __builtins__, which the
        // interpreter itself relies on; "_x" and "x" go.
        if (strKey.compare(0, 2, "__") != 0)
            boost::python::api::delitem(oNamespace, oKeys[nKey]);
    }
}

std::string PyScriptFixture::WriteScript(const std::string& strSource) {
    // The counter goes up before use and is shared with MakeDirectory(): a script, a folder and
    // another script become script1.py, folder2 and script3.py.
    return m_oDirectory.Write("script" + std::to_string(++m_nScripts) + ".py", strSource);
}

std::string PyScriptFixture::MakeDirectory() {
    const std::string strPath = m_oDirectory.GetFile("folder" + std::to_string(++m_nScripts));
    std::filesystem::create_directory(strPath);
    return strPath;
}

std::string PyScriptFixture::Repr(const std::string& strExpression) {
    const boost::python::object oNamespace = MainNamespace();
    // The repr() call happens inside Python, so the result is a string whatever the expression's
    // type: 1 + 1 gives "2", and a text keeps its quotes.
    return boost::python::extract<std::string>(boost::python::eval(
        boost::python::str("repr(" + strExpression + ")"), oNamespace, oNamespace));
}

void PyScriptFixture::UseBufferedStreamsOnStderr() {
    // Both buffers, Python's and then C's, must be emptied while descriptor 1 still leads to the
    // old place; after dup2() their contents would land on standard error.
    boost::python::import("sys").attr("stdout").attr("flush")();
    std::fflush(stdout);
    dup2(STDERR_FILENO, STDOUT_FILENO);
    const boost::python::object oNamespace = MainNamespace();
    boost::python::exec("import io, sys\n"
                        "sys.stdout = io.TextIOWrapper(io.BufferedWriter(io.FileIO(1, 'w', "
                        "closefd=False)))\n"
                        "sys.stderr = io.TextIOWrapper(io.BufferedWriter(io.FileIO(2, 'w', "
                        "closefd=False)), line_buffering=True)\n",
                        oNamespace, oNamespace);
}

std::string PyScriptFixture::ContextLine(const std::string& strPath) {
    return "  in an unnamed node (Python)" + (strPath.empty() ? "" : ", script " + strPath) + "\n";
}

testing::Matcher<const std::string&> PyScriptFixture::Traceback(const std::string& strPath,
                                                                int nLine,
                                                                const std::string& strLastLine,
                                                                bool bFatal) {
    // The newline before strLastLine makes it match as a whole line, and nothing may follow it
    // except the context line when bFatal is set.
    return testing::AllOf(
        testing::StartsWith("Traceback (most recent call last):\n"),
        testing::HasSubstr("  File \"" + strPath + "\", line " + std::to_string(nLine) + ", in "),
        testing::EndsWith("\n" + strLastLine + "\n" + (bFatal ? ContextLine(strPath) : "")),
        testing::Not(testing::ContainsRegex("(^|\n)PyDfnNode")));
}

testing::Matcher<const std::string&> PyScriptFixture::CompileError(const std::string& strPath,
                                                                   int nLine,
                                                                   const std::string& strLastLine,
                                                                   bool bFatal) {
    // Python reports a syntax error without the traceback heading and without ", in " after the
    // line number, so the text starts at the file line.
    return testing::AllOf(
        testing::StartsWith("  File \"" + strPath + "\", line " + std::to_string(nLine) + "\n"),
        testing::EndsWith("\n" + strLastLine + "\n" + (bFatal ? ContextLine(strPath) : "")),
        testing::Not(testing::ContainsRegex("(^|\n)PyDfnNode")));
}
