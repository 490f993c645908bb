#include "PyInterpreterLock.h"

PyInterpreterLock::PyInterpreterLock() {
    SbHeldByThisThread = PyGILState_Check() != 0;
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
