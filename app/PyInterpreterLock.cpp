/*
 * Release() keeps the thread state that the next Reacquire() restores and clears.
 */
#include "PyInterpreterLock.h"

void PyInterpreterLock::Release() {
    m_pThreadState = PyEval_SaveThread();
}

void PyInterpreterLock::Reacquire() {
    PyEval_RestoreThread(m_pThreadState);
    m_pThreadState = nullptr;
}
