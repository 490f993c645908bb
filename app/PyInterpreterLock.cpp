#include "PyInterpreterLock.h"

PyInterpreterLock::PyInterpreterLock() {
    // Whether the thread state that holds the lock is this thread's. PyGILState_Check() would
    // say yes to every thread before the interpreter starts and once a sub-interpreter exists.
    PyThreadState* pThisThread =
        Py_IsInitialized() != 0 ? PyGILState_GetThisThreadState() : nullptr;
    SbHeldByThisThread = pThisThread != nullptr && _PyThreadState_UncheckedGet() == pThisThread;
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
