#pragma once

// Python.h comes first: it sets feature macros the standard headers must see.
#include <Python.h>

#include <VistaKernel/VistaEvaluationLock.h>

// The interpreter's global lock as the kernel's evaluation lock. The main thread, which
// initialised the interpreter, holds the lock from then on: it builds, evaluates and frees the
// Python nodes under it (their evaluations' own ensure and release then cost next to nothing),
// and lets go of it only while a frame is drawn, so that threads that scripts started run then.
class PyInterpreterLock : public IVistaEvaluationLock {
public:
    void Release() override;
    // Where the main loop waits for the lock while a script's thread holds it.
    void Reacquire() override;

private:
    PyThreadState* m_pThreadState = nullptr;
};
