#include "PyInterpreterLock.h"

PyInterpreterLock::PyInterpreterLock() {
    // Before the interpreter starts, PyGILState_Check() says yes to every thread.
    SbHeldByThisThread = Py_IsInitialized() != 0 && PyGILState_Check() != 0;
}

PyInterpreterLock::~PyInterpreterLock() {
    SbHeldByThisThread = false;
}

void PyInterpreterLock::Release() {
    SbHeldByThisThread = false;
    m_pThreadState = PyEval_SaveThread();
}

void PyInterpreterLock::Reacquire() {
    PyEval_RestoreThread(m_pThreadState);
    m_pThreadState = nullptr;
    SbHeldByThisThread = true;
}
