/*
 * Ties a functor's lifetime to its registry entry: the base constructors register it, the
 * destructors remove it, and a rename takes it out and enters it again. Setters and getters follow
 * the same steps in separate tables.
 */
#include <VistaAspects/VistaPropertyFunctor.h>
#include <VistaAspects/VistaPropertyFunctorRegistry.h>

IVistaPropertySetFunctor::IVistaPropertySetFunctor(const std::string& strPropertyName,
                                                   const std::string& strClassName,
                                                   const std::string& strDescription)
    : m_strPropertyName(strPropertyName), m_strClassName(strClassName),
      m_strDescription(strDescription) {
    // Runs after the members are initialised because the registry builds its key from the class
    // and property names.
    VistaPropertyFunctorRegistry::GetSingleton()->RegisterSetFunctor(this);
}

IVistaPropertySetFunctor::~IVistaPropertySetFunctor() {
    // At shutdown the registry deletes the functors itself while walking its owned set;
    // unregistering then would erase from that set during the walk.
    if (VistaPropertyFunctorRegistry::GetIsAlive())
        VistaPropertyFunctorRegistry::GetSingleton()->UnregisterSetFunctor(this);
}

void IVistaPropertySetFunctor::SetNameForNameable(const std::string& strName) {
    auto* pRegistry = VistaPropertyFunctorRegistry::GetSingleton();
    // Removal comes first, or the old name would still lead to this functor. Registering again
    // reads the new name and restores the ownership that the removal ended.
    pRegistry->UnregisterSetFunctor(this);
    m_strPropertyName = strName;
    pRegistry->RegisterSetFunctor(this);
}

IVistaPropertyGetFunctor::IVistaPropertyGetFunctor(const std::string& strPropertyName,
                                                   const std::string& strClassName,
                                                   const std::string& strDescription)
    : m_strPropertyName(strPropertyName), m_strClassName(strClassName),
      m_strDescription(strDescription) {
    VistaPropertyFunctorRegistry::GetSingleton()->RegisterGetFunctor(this);
}

IVistaPropertyGetFunctor::~IVistaPropertyGetFunctor() {
    if (VistaPropertyFunctorRegistry::GetIsAlive())
        VistaPropertyFunctorRegistry::GetSingleton()->UnregisterGetFunctor(this);
}

// As for setters, a name already taken in the same class now leads to this functor.
void IVistaPropertyGetFunctor::SetNameForNameable(const std::string& strName) {
    auto* pRegistry = VistaPropertyFunctorRegistry::GetSingleton();
    pRegistry->UnregisterGetFunctor(this);
    m_strPropertyName = strName;
    pRegistry->RegisterGetFunctor(this);
}
