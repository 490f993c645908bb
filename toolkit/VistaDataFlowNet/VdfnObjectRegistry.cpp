/*
 * Stores up to two interface pointers per name and owns the objects behind them. SetObject()
 * compares whole-object addresses to keep an object from being held under two names; the
 * destructor, RemoveObject() and replacement rely on that when they pass an entry to Free(). The
 * getters lend pointers that dangle once the entry is removed or replaced.
 */
#include <VistaDataFlowNet/VdfnObjectRegistry.h>

#include <VistaAspects/VistaNameable.h>
#include <VistaAspects/VistaTransformable.h>

VdfnObjectRegistry::~VdfnObjectRegistry() {
    for (const auto& [strName, oEntry] : m_mapObjects)
        Free(oEntry);
}

bool VdfnObjectRegistry::SetObject(const std::string& strName, IVistaNameable* pNameable,
                                   IVistaTransformable* pTransformable) {
    if (strName.empty() || (pNameable == nullptr && pTransformable == nullptr))
        return false;
    // An object the registry holds already is not taken over again: it would be freed twice.
    const void* const apNew[] = {Whole(pNameable), Whole(pTransformable)};
    for (const auto& [strHeld, oEntry] : m_mapObjects) {
        // With "a" holding N and T, setting both under "a" again gives true; N alone under "a", or
        // N under "b", matches one object below and gives false.
        const bool bSame =
            Whole(oEntry.pNameable) == apNew[0] && Whole(oEntry.pTransformable) == apNew[1];
        if (bSame && strHeld == strName)
            return true;
        for (const void* pNew : apNew)
            if (pNew != nullptr &&
                (pNew == Whole(oEntry.pNameable) || pNew == Whole(oEntry.pTransformable)))
                return false;
    }
    auto it = m_mapObjects.find(strName);
    if (it != m_mapObjects.end()) {
        // The loop above has ruled out that a new object is among the old ones, so this cannot
        // destroy what is stored next.
        Free(it->second);
        it->second = {pNameable, pTransformable};
    } else {
        m_mapObjects.emplace(strName, Entry{pNameable, pTransformable});
    }
    return true;
}

bool VdfnObjectRegistry::RemoveObject(const std::string& strName) {
    auto it = m_mapObjects.find(strName);
    if (it == m_mapObjects.end())
        return false;
    Free(it->second);
    m_mapObjects.erase(it);
    return true;
}

bool VdfnObjectRegistry::HasObject(const std::string& strName) const {
    return m_mapObjects.count(strName) > 0;
}

IVistaNameable* VdfnObjectRegistry::GetObject(const std::string& strName) const {
    auto it = m_mapObjects.find(strName);
    return it == m_mapObjects.end() ? nullptr : it->second.pNameable;
}

IVistaTransformable* VdfnObjectRegistry::GetObjectTransform(const std::string& strName) const {
    auto it = m_mapObjects.find(strName);
    return it == m_mapObjects.end() ? nullptr : it->second.pTransformable;
}

std::list<std::string> VdfnObjectRegistry::GetObjectNames() const {
    std::list<std::string> liNames;
    for (const auto& [strName, oEntry] : m_mapObjects)
        liNames.push_back(strName);
    return liNames;
}

template <class T> const void* VdfnObjectRegistry::Whole(const T* pObject) {
    // The cast to void gives the start of the most derived object, so two base pointers into one
    // object compare equal even when their own addresses differ.
    return pObject == nullptr ? nullptr : dynamic_cast<const void*>(pObject);
}

void VdfnObjectRegistry::Free(const Entry& oEntry) {
    // One object may stand behind both pointers; it must be deleted once.
    auto* pTransformableAsNameable = dynamic_cast<IVistaNameable*>(oEntry.pTransformable);
    delete oEntry.pNameable;
    // The null test serves an entry with only a transformable that is no IVistaNameable: the cast
    // gives null, equal to pNameable, and without the test the object would leak.
    if (pTransformableAsNameable != oEntry.pNameable || oEntry.pNameable == nullptr)
        delete oEntry.pTransformable;
}
