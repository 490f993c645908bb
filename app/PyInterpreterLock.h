#pragma once

// Python.h comes first: it sets feature macros the standard headers must see.
#include <Python.h>

#include <VistaKernel/VistaEvaluationLock.h>

// The interpreter's global lock as the kernel's evaluation lock. The main thread, which
// initialised the interpreter, holds the lock from then on: it builds, evaluates and frees the
// Python nodes under it, and lets go of it only while a frame is drawn, so that threads that
// scripts started run then.
class PyInterpreterLock : public IVistaEvaluationLock {
public:
    // Made by the thread that holds the interpreter's lock, once the interpreter has started.
    PyInterpreterLock();
    ~PyInterpreterLock() override;

    void Release() override;
    // Where the main loop waits for the lock while a script's thread holds it.
    void Reacquire() override;

    // Whether the calling thread holds the interpreter's lock through such an object, so that a
    // node's evaluation need not ensure it: PyGILState_Ensure() and Release() would look the
    // thread's state up twice to find what this says in one load. False only costs that lookup.
    static bool GetIsHeldByThisThread() { return SbHeldByThisThread; }

private:
    inline static thread_local bool SbHeldByThisThread = false;
    PyThreadState* m_pThreadState = nullptr;
};
