#include "PyScriptFixture.h"

#include "PyDfnNode.h"
#include "PyInterpreterLock.h"

#include <boost/python/exec.hpp>
#include <boost/python/extract.hpp>
#include <boost/python/import.hpp>

#include <poll.h>

#include <thread>

namespace {
// A generous guard against a hang; the thread normally answers at once.
constexpr int SnTimeoutMilliseconds = 30000;

boost::python::object MainNamespace() {
    return boost::python::import("__main__").attr("__dict__");
}

void RunInMain(const char* pcSource) {
    const boost::python::object oNamespace = MainNamespace();
    boost::python::exec(pcSource, oNamespace, oNamespace);
}

// Whether a byte is there to read within the guard's time.
bool WaitForByte(int nFile) {
    pollfd oPoll{nFile, POLLIN, 0};
    return poll(&oPoll, 1, SnTimeoutMilliseconds) == 1;
}
} // namespace

class PyInterpreterLockTest : public PyScriptFixture {};

// A thread that waits for the interpreter's lock runs Python code while the lock is released,
// and only then: it answers through a pipe, which needs no lock to read.
TEST_F(PyInterpreterLockTest, ThreadsRunPythonCodeWhileTheLockIsReleased) {
    RunInMain("import os, threading\n"
              "readEnd, writeEnd = os.pipe()\n"
              "go = threading.Event()\n"
              "def answer():\n"
              "    go.wait()\n"
              "    os.write(writeEnd, b'x')\n"
              "thread = threading.Thread(target=answer)\n"
              "thread.start()\n"
              "go.set()\n");
    const int nReadEnd = boost::python::extract<int>(MainNamespace()["readEnd"]);
    PyInterpreterLock oLock;
    oLock.Release();
    const bool bAnswered = WaitForByte(nReadEnd);
    oLock.Reacquire();
    EXPECT_TRUE(bAnswered);
    EXPECT_EQ(PyGILState_Check(), 1);
    RunInMain("thread.join()\n"
              "os.read(readEnd, 1)\n"
              "os.close(readEnd)\n"
              "os.close(writeEnd)\n");
}

// Released and taken back again and again, the lock leaves the thread able to use Python as
// before, also through the node's own ensure and release.
TEST_F(PyInterpreterLockTest, LockCanBeReleasedAndReacquiredRepeatedly) {
    PyInterpreterLock oLock;
    for (int n = 0; n < 3; ++n) {
        oLock.Release();
        EXPECT_EQ(PyGILState_Check(), 0);
        const PyGILState_STATE eState = PyGILState_Ensure();
        EXPECT_EQ(PyGILState_Check(), 1);
        PyGILState_Release(eState);
        oLock.Reacquire();
        EXPECT_EQ(PyGILState_Check(), 1);
    }
    RunInMain("lockedValue = 1 + 1\n");
    EXPECT_EQ(Repr("lockedValue"), "2");
}

// The lock is known as held on the thread that holds it, and only while it does: a node's
// evaluation skips its own ensure there, and must not anywhere else.
TEST_F(PyInterpreterLockTest, ItIsKnownAsHeldOnlyByTheThreadThatHoldsIt) {
    EXPECT_FALSE(PyInterpreterLock::GetIsHeldByThisThread());
    {
        PyInterpreterLock oLock;
        EXPECT_TRUE(PyInterpreterLock::GetIsHeldByThisThread());
        // Also when the other thread makes a lock of its own without holding the lock.
        bool bHeldByAnother = true;
        bool bHeldThroughItsOwn = true;
        std::thread oOther([&bHeldByAnother, &bHeldThroughItsOwn]() {
            bHeldByAnother = PyInterpreterLock::GetIsHeldByThisThread();
            const PyInterpreterLock oItsOwn;
            bHeldThroughItsOwn = PyInterpreterLock::GetIsHeldByThisThread();
        });
        oOther.join();
        EXPECT_FALSE(bHeldByAnother);
        EXPECT_FALSE(bHeldThroughItsOwn);
        oLock.Release();
        EXPECT_FALSE(PyInterpreterLock::GetIsHeldByThisThread());
        oLock.Reacquire();
        EXPECT_TRUE(PyInterpreterLock::GetIsHeldByThisThread());
    }
    EXPECT_FALSE(PyInterpreterLock::GetIsHeldByThisThread());
}

// A sub-interpreter turns off the interpreter's own check of which thread holds the lock, which
// then says yes to every thread: a lock made on another thread must still know better.
TEST_F(PyInterpreterLockTest, ItIsNotKnownAsHeldElsewhereOnceASubInterpreterExists) {
    RunInMain("import _xxsubinterpreters\n"
              "_xxsubinterpreters.create()\n");
    const PyInterpreterLock oLock;
    EXPECT_TRUE(PyInterpreterLock::GetIsHeldByThisThread());
    bool bHeldThroughItsOwn = true;
    std::thread oOther([&bHeldThroughItsOwn]() {
        const PyInterpreterLock oItsOwn;
        bHeldThroughItsOwn = PyInterpreterLock::GetIsHeldByThisThread();
    });
    oOther.join();
    EXPECT_FALSE(bHeldThroughItsOwn);
}

// A node evaluated on the holder's thread and on another one while the holder lets go of the
// lock: the other thread takes the lock for the callback itself, so that both evaluations run
// the script.
TEST_F(PyInterpreterLockTest, ANodeIsEvaluatedOnAnyThreadWhileTheHolderLetsGo) {
    const std::string strPath = WriteScript("import threading\n"
                                            "evaluatedOn = []\n"
                                            "def evaluate():\n"
                                            "    evaluatedOn.append(threading.get_ident())\n"
                                            "dfnNode.registerEvalCallback(evaluate)\n");
    PyDfnNode oNode(strPath);
    PyInterpreterLock oLock;
    oNode.DoEvalNode();
    oLock.Release();
    std::thread oOther([&oNode]() { oNode.DoEvalNode(); });
    oOther.join();
    oLock.Reacquire();
    EXPECT_EQ(Repr("len(set(evaluatedOn))"), "2");
}
