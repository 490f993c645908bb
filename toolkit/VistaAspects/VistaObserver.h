#pragma once

class IVistaObserveable;

// Receives the notifications of the observeables it is attached to.
class IVistaObserver {
public:
    virtual ~IVistaObserver() = default;

    // nMsg is what the observeable passed to Notify(); nTicket is what the observer gave when it
    // attached, so that one observer can tell several observeables apart.
    virtual void ObserverUpdate(IVistaObserveable* pObserveable, int nMsg, int nTicket) = 0;

    // Asked before the observeable goes away; answering false vetoes the deletion request.
    virtual bool ObserveableDeleteRequest(IVistaObserveable* pObserveable, int nTicket);
    // Told when the observeable goes away; the observer must drop its pointer to it.
    virtual void ObserveableDelete(IVistaObserveable* pObserveable, int nTicket);
};
