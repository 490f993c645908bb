#pragma once

// Boost.Python pulls in Python.h, which has to come before the standard headers.
#include <boost/python/object.hpp>

#include "common/TestDirectory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

// For tests that run Python node scripts: starts the interpreter once per process (it is never
// finalised, as in the application), writes scripts to temporary files and reads values back
// from the shared __main__ namespace, whose script globals it clears after each test.
class PyScriptFixture : public testing::Test {
protected:
    static void SetUpTestSuite();
    void TearDown() override;

    // The path of a new file holding the source.
    std::string WriteScript(const std::string& strSource);
    // The path of a new, empty directory.
    std::string MakeDirectory();
    // The repr() of an expression evaluated in __main__.
    static std::string Repr(const std::string& strExpression);
    // Gives the interpreter a block-buffered sys.stdout that writes where standard error goes
    // (death tests see only that) and a line-buffered sys.stderr: the streams it has without a
    // terminal, whatever PYTHONUNBUFFERED says. What sys.stdout held goes to the old place first.
    static void UseBufferedStreamsOnStderr();

    // The line that follows every fatal message of a node made outside a graph file.
    static std::string ContextLine(const std::string& strPath);
    // What PyErr_Print() writes for an uncaught exception in the script at strPath, raised on
    // line nLine, whose report ends in strLastLine, with no line of the node's own (a line that
    // begins with the class name), followed by the node's context line when it is fatal.
    static testing::Matcher<const std::string&> Traceback(const std::string& strPath, int nLine,
                                                          const std::string& strLastLine,
                                                          bool bFatal = true);
    // The same for a script that does not compile.
    static testing::Matcher<const std::string&> CompileError(const std::string& strPath, int nLine,
                                                             const std::string& strLastLine,
                                                             bool bFatal = true);

private:
    TestDirectory m_oDirectory;
    int m_nScripts = 0;
};
