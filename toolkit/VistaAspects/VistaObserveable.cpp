/*
 * Keeps an observeable's list of observers and calls them back on changes, delete requests and
 * deletion. Notify and SendDeleteRequest both walk the list through CallAttached, which counts its
 * nesting in m_nNotifyDepth. While that count is above 0, DetachObserver only blanks slots, and
 * RemoveDetached erases them once the outermost walk has ended. SendDeleteMessage instead empties
 * the list first and calls the observers from a local copy.
 */
#include <VistaAspects/VistaObserveable.h>
#include <VistaAspects/VistaObserver.h>

#include <algorithm>

bool IVistaObserver::ObserveableDeleteRequest(IVistaObserveable*, int) {
    return true;
}

void IVistaObserver::ObserveableDelete(IVistaObserveable*, int) {}

IVistaObserveable::~IVistaObserveable() {
    // Not virtual dispatch here: derived parts are gone, only the observer list matters.
    IVistaObserveable::SendDeleteMessage();
}

bool IVistaObserveable::AttachObserver(IVistaObserver* pObserver, int nTicket) {
    // One entry per observer: a second attach is refused even with a different ticket, and the
    // first ticket stays.
    if (pObserver == nullptr || GetIsObservedBy(pObserver))
        return false;
    m_vecObservers.push_back({pObserver, nTicket});
    return true;
}

bool IVistaObserveable::DetachObserver(IVistaObserver* pObserver) {
    if (pObserver == nullptr)
        return false;
    auto it = std::find_if(m_vecObservers.begin(), m_vecObservers.end(),
                           [pObserver](const Attachment& a) { return a.pObserver == pObserver; });
    if (it == m_vecObservers.end())
        return false;
    if (m_nNotifyDepth > 0) {
        // A notification is walking the list by index: blank the slot, compact afterwards.
        it->pObserver = nullptr;
        m_bHasDetached = true;
    } else {
        m_vecObservers.erase(it);
    }
    return true;
}

bool IVistaObserveable::GetIsObservedBy(IVistaObserver* pObserver) const {
    return pObserver != nullptr &&
           std::any_of(m_vecObservers.begin(), m_vecObservers.end(),
                       [pObserver](const Attachment& a) { return a.pObserver == pObserver; });
}

template <class Call> void IVistaObserveable::CallAttached(Call fnCall) {
    // Walked by index over the observers attached at the start: an attach may grow the vector,
    // and a detach only blanks its slot while m_nNotifyDepth is above 0.
    ++m_nNotifyDepth;
    const std::size_t nCount = m_vecObservers.size();
    for (std::size_t i = 0; i < nCount && i < m_vecObservers.size(); ++i) {
        // A copy, because an attach inside fnCall may reallocate the vector and leave a reference
        // dangling.
        const Attachment a = m_vecObservers[i];
        if (a.pObserver != nullptr)
            fnCall(a);
    }
    --m_nNotifyDepth;
    RemoveDetached();
}

void IVistaObserveable::Notify(int nMsg) {
    CallAttached(
        [this, nMsg](const Attachment& a) { a.pObserver->ObserverUpdate(this, nMsg, a.nTicket); });
}

bool IVistaObserveable::SendDeleteRequest() {
    // A veto does not end the walk, so later observers are still asked. Nothing is deleted here;
    // the caller acts on the answer.
    bool bAgreed = true;
    CallAttached([this, &bAgreed](const Attachment& a) {
        if (!a.pObserver->ObserveableDeleteRequest(this, a.nTicket))
            bAgreed = false;
    });
    return bAgreed;
}

void IVistaObserveable::SendDeleteMessage() {
    std::vector<Attachment> vecObservers;
    // With the member list already empty, an observer that detaches itself from its callback gets
    // false and cannot disturb this loop.
    vecObservers.swap(m_vecObservers);
    for (const Attachment& a : vecObservers)
        if (a.pObserver != nullptr)
            a.pObserver->ObserveableDelete(this, a.nTicket);
}

void IVistaObserveable::RemoveDetached() {
    // In a nested notification the depth is still 1 or more here, so the outer walk keeps its
    // indices.
    if (m_nNotifyDepth > 0 || !m_bHasDetached)
        return;
    m_vecObservers.erase(std::remove_if(m_vecObservers.begin(), m_vecObservers.end(),
                                        [](const Attachment& a) { return a.pObserver == nullptr; }),
                         m_vecObservers.end());
    m_bHasDetached = false;
}
