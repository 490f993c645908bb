#pragma once

// A lock that the nodes of the graphs need while they are built, evaluated and freed, such as
// an embedded interpreter's global lock, which the kernel itself knows nothing about. The thread
// that calls VistaSystem::Run() holds it; the main loop lets go of it while a frame is drawn and
// takes it back before the next frame's graphs run, so that other threads waiting for it (threads
// that scripts started) run while the frame is drawn.
class IVistaEvaluationLock {
public:
    IVistaEvaluationLock() = default;
    IVistaEvaluationLock(const IVistaEvaluationLock&) = delete;
    IVistaEvaluationLock& operator=(const IVistaEvaluationLock&) = delete;
    virtual ~IVistaEvaluationLock() = default;

    // Lets go of the lock, which the calling thread holds.
    virtual void Release() = 0;
    // Takes it back for the calling thread, waiting while another thread holds it.
    virtual void Reacquire() = 0;
};
