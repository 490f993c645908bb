#pragma once

#include <list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class IVistaPropertySetFunctor;
class IVistaPropertyGetFunctor;

// Process-wide table of property functors, keyed by class name and property name. Functors enter
// it from their base constructors, usually during static initialisation, so the registry is a
// function-local static that exists from the first use on. It owns the functors and frees them
// when the process ends. With an object's base-type list (IVistaReflectionable) it answers every
// property the object has.
class VistaPropertyFunctorRegistry {
public:
    static VistaPropertyFunctorRegistry* GetSingleton();

    VistaPropertyFunctorRegistry(const VistaPropertyFunctorRegistry&) = delete;
    VistaPropertyFunctorRegistry& operator=(const VistaPropertyFunctorRegistry&) = delete;
    ~VistaPropertyFunctorRegistry();

    // A later functor for the same class and property takes over the look-ups; both stay owned.
    void RegisterSetFunctor(IVistaPropertySetFunctor* pFunctor);
    void RegisterGetFunctor(IVistaPropertyGetFunctor* pFunctor);
    void UnregisterSetFunctor(IVistaPropertySetFunctor* pFunctor);
    void UnregisterGetFunctor(IVistaPropertyGetFunctor* pFunctor);

    IVistaPropertySetFunctor* GetSetFunctor(const std::string& strClassName,
                                            const std::string& strPropertyName) const;
    IVistaPropertyGetFunctor* GetGetFunctor(const std::string& strClassName,
                                            const std::string& strPropertyName) const;

    // Searches the base-type list from its end, the most derived type, to its start.
    IVistaPropertySetFunctor* FindSetFunctor(const std::list<std::string>& liBaseTypes,
                                             const std::string& strPropertyName) const;
    IVistaPropertyGetFunctor* FindGetFunctor(const std::list<std::string>& liBaseTypes,
                                             const std::string& strPropertyName) const;

    // One functor per property name over all listed types (the most derived type wins), in
    // property-name order.
    std::vector<IVistaPropertySetFunctor*>
    GetSetFunctors(const std::list<std::string>& liBaseTypes) const;
    std::vector<IVistaPropertyGetFunctor*>
    GetGetFunctors(const std::list<std::string>& liBaseTypes) const;

    // False from the moment the registry is destroyed at process end.
    static bool GetIsAlive();

private:
    VistaPropertyFunctorRegistry() = default;

    using Key = std::pair<std::string, std::string>; // class name, property name
    std::map<Key, IVistaPropertySetFunctor*> m_mapSetters;
    std::map<Key, IVistaPropertyGetFunctor*> m_mapGetters;
    std::set<IVistaPropertySetFunctor*> m_setOwnedSetters;
    std::set<IVistaPropertyGetFunctor*> m_setOwnedGetters;
};
