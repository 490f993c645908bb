/*
 * Keeps two structures for setters and two for getters: a map that answers look-ups and a set that
 * records ownership. They differ when a second functor takes over a key, since the first then
 * stays in the set alone. Look-ups across a class hierarchy take a list of type names ordered from
 * base to most derived. Registration and removal come from the functors' own constructors,
 * destructors and renames.
 */
#include <VistaAspects/VistaPropertyFunctorRegistry.h>

#include <VistaAspects/VistaPropertyFunctor.h>

namespace {
// Trivially destructible, so it is still readable after the registry itself is gone.
bool SbRegistryAlive = false;

// Searches by pointer, not by key, so an entry that another functor has taken over stays. If A and
// then B registered for the same key, removing A leaves B in place; removing B instead leaves the
// key empty, and A does not come back.
template <typename Functor>
void Unregister(std::map<std::pair<std::string, std::string>, Functor*>& rMap,
                std::set<Functor*>& rOwned, Functor* pFunctor) {
    rOwned.erase(pFunctor);
    for (auto it = rMap.begin(); it != rMap.end();) {
        if (it->second == pFunctor)
            it = rMap.erase(it);
        else
            ++it;
    }
}

template <typename Functor>
Functor* FindInBaseTypes(const std::map<std::pair<std::string, std::string>, Functor*>& rMap,
                         const std::list<std::string>& liBaseTypes,
                         const std::string& strPropertyName) {
    // Walks backwards so that the most derived type defining the property wins; null means that no
    // listed type has it.
    for (auto it = liBaseTypes.rbegin(); it != liBaseTypes.rend(); ++it) {
        auto itFound = rMap.find({*it, strPropertyName});
        if (itFound != rMap.end())
            return itFound->second;
    }
    return nullptr;
}

template <typename Functor>
std::vector<Functor*>
CollectForBaseTypes(const std::map<std::pair<std::string, std::string>, Functor*>& rMap,
                    const std::list<std::string>& liBaseTypes) {
    // If the base defines NAME and SIZE and the derived type defines SIZE, the result is the
    // base's NAME followed by the derived type's SIZE.
    std::map<std::string, Functor*> mapByProperty;
    // Base types first, so that a more derived type overwrites what its base defines.
    for (const std::string& strClass : liBaseTypes) {
        // Keys sort by class first, so one class forms a contiguous run; pairing its name with an
        // empty property name finds the start of that run.
        for (auto it = rMap.lower_bound({strClass, std::string()});
             it != rMap.end() && it->first.first == strClass; ++it)
            mapByProperty[it->first.second] = it->second;
    }
    std::vector<Functor*> vecResult;
    vecResult.reserve(mapByProperty.size());
    for (const auto& [strProperty, pFunctor] : mapByProperty)
        vecResult.push_back(pFunctor);
    return vecResult;
}
} // namespace

VistaPropertyFunctorRegistry* VistaPropertyFunctorRegistry::GetSingleton() {
    static VistaPropertyFunctorRegistry SoRegistry;
    // Set on every call, so code that may run during shutdown has to ask GetIsAlive before coming
    // here.
    SbRegistryAlive = true;
    return &SoRegistry;
}

// Also false before the first GetSingleton call.
bool VistaPropertyFunctorRegistry::GetIsAlive() {
    return SbRegistryAlive;
}

VistaPropertyFunctorRegistry::~VistaPropertyFunctorRegistry() {
    // Cleared before the deletes: the functors' destructors read it and then skip unregistering,
    // which would otherwise invalidate the loops below.
    SbRegistryAlive = false;
    m_mapSetters.clear();
    m_mapGetters.clear();
    // Deletes through the owned set because the map no longer knew functors whose key was taken
    // over.
    for (IVistaPropertySetFunctor* pFunctor : m_setOwnedSetters)
        delete pFunctor;
    for (IVistaPropertyGetFunctor* pFunctor : m_setOwnedGetters)
        delete pFunctor;
}

void VistaPropertyFunctorRegistry::RegisterSetFunctor(IVistaPropertySetFunctor* pFunctor) {
    m_setOwnedSetters.insert(pFunctor);
    // Overwrites an existing entry; the functor it pointed to remains in the owned set.
    m_mapSetters[{pFunctor->GetPropertyClassName(), pFunctor->GetNameForNameable()}] = pFunctor;
}

void VistaPropertyFunctorRegistry::RegisterGetFunctor(IVistaPropertyGetFunctor* pFunctor) {
    m_setOwnedGetters.insert(pFunctor);
    m_mapGetters[{pFunctor->GetPropertyClassName(), pFunctor->GetNameForNameable()}] = pFunctor;
}

void VistaPropertyFunctorRegistry::UnregisterSetFunctor(IVistaPropertySetFunctor* pFunctor) {
    Unregister(m_mapSetters, m_setOwnedSetters, pFunctor);
}

void VistaPropertyFunctorRegistry::UnregisterGetFunctor(IVistaPropertyGetFunctor* pFunctor) {
    Unregister(m_mapGetters, m_setOwnedGetters, pFunctor);
}

// Looks at exactly this class; FindSetFunctor is the one that also considers base types.
IVistaPropertySetFunctor*
VistaPropertyFunctorRegistry::GetSetFunctor(const std::string& strClassName,
                                            const std::string& strPropertyName) const {
    auto it = m_mapSetters.find({strClassName, strPropertyName});
    return it == m_mapSetters.end() ? nullptr : it->second;
}

IVistaPropertyGetFunctor*
VistaPropertyFunctorRegistry::GetGetFunctor(const std::string& strClassName,
                                            const std::string& strPropertyName) const {
    auto it = m_mapGetters.find({strClassName, strPropertyName});
    return it == m_mapGetters.end() ? nullptr : it->second;
}

IVistaPropertySetFunctor*
VistaPropertyFunctorRegistry::FindSetFunctor(const std::list<std::string>& liBaseTypes,
                                             const std::string& strPropertyName) const {
    return FindInBaseTypes(m_mapSetters, liBaseTypes, strPropertyName);
}

IVistaPropertyGetFunctor*
VistaPropertyFunctorRegistry::FindGetFunctor(const std::list<std::string>& liBaseTypes,
                                             const std::string& strPropertyName) const {
    return FindInBaseTypes(m_mapGetters, liBaseTypes, strPropertyName);
}

std::vector<IVistaPropertySetFunctor*>
VistaPropertyFunctorRegistry::GetSetFunctors(const std::list<std::string>& liBaseTypes) const {
    return CollectForBaseTypes(m_mapSetters, liBaseTypes);
}

std::vector<IVistaPropertyGetFunctor*>
VistaPropertyFunctorRegistry::GetGetFunctors(const std::list<std::string>& liBaseTypes) const {
    return CollectForBaseTypes(m_mapGetters, liBaseTypes);
}
