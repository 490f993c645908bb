#pragma once

// Thrown by code that runs inside the kernel's run (creating or evaluating a node) to end the run
// early and cleanly: because a signal interrupted that code, or because it asked for an exit
// status of its own. Deliberately not a std::exception, so that handlers turning failures into
// error messages let it pass to the kernel.
class VistaRunEnd {
public:
    static VistaRunEnd Interrupted() { return VistaRunEnd(true, 0); }
    // nStatus is the process's exit status, 0 to 255.
    static VistaRunEnd WithStatus(int nStatus) { return VistaRunEnd(false, nStatus); }

    bool GetIsInterrupted() const { return m_bInterrupted; }
    int GetStatus() const { return m_nStatus; }

private:
    VistaRunEnd(bool bInterrupted, int nStatus)
        : m_bInterrupted(bInterrupted), m_nStatus(nStatus) {}

    bool m_bInterrupted;
    int m_nStatus;
};
