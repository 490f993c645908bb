#pragma once

#include <vector>

class IVistaObserver;

// Keeps a list of observers and tells them about changes. Observers are not owned. Observers may
// attach or detach while a notification or a delete request is running: a detached observer is
// not called again, one attached during it is called from the next one on.
class IVistaObserveable {
public:
    enum { TICKET_NONE = -1 };

    IVistaObserveable() = default;
    IVistaObserveable(const IVistaObserveable&) = delete;
    IVistaObserveable& operator=(const IVistaObserveable&) = delete;
    // Tells every observer still attached that this object is going away.
    virtual ~IVistaObserveable();

    // False when the observer is attached already.
    virtual bool AttachObserver(IVistaObserver* pObserver, int nTicket = TICKET_NONE);
    // False when the observer was not attached.
    virtual bool DetachObserver(IVistaObserver* pObserver);
    virtual bool GetIsObservedBy(IVistaObserver* pObserver) const;
    virtual void Notify(int nMsg);
    // True when every observer agrees to the deletion.
    virtual bool SendDeleteRequest();
    // Tells every observer that this object goes away and detaches them all.
    virtual void SendDeleteMessage();

private:
    struct Attachment {
        IVistaObserver* pObserver;
        int nTicket;
    };
    // Calls fnCall for each observer attached when the call starts and still attached when its
    // turn comes; Notify and SendDeleteRequest share it.
    template <class Call> void CallAttached(Call fnCall);
    void RemoveDetached();

    std::vector<Attachment> m_vecObservers;
    int m_nNotifyDepth = 0;
    bool m_bHasDetached = false;
};
