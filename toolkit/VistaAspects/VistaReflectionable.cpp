/*
 * Serves an object's properties by name through functors found in the shared registry.
 * GetBaseTypeList() collects the reflection names of the object's classes through the virtual
 * AddToBaseTypeList(), and every lookup passes that list on. Single reads and writes find one
 * functor and run it on this object; the list calls work through many and count the successes.
 */
#include <VistaAspects/VistaReflectionable.h>

#include <VistaAspects/VistaPropertyFunctor.h>
#include <VistaAspects/VistaPropertyFunctorRegistry.h>
#include <VistaAspects/VistaPropertyList.h>

#include <set>

// An unknown name returns false without any call; otherwise the functor's own result is returned.
bool IVistaReflectionable::SetProperty(const VistaProperty& oProperty) {
    IVistaPropertySetFunctor* pFunctor =
        VistaPropertyFunctorRegistry::GetSingleton()->FindSetFunctor(
            GetBaseTypeList(), oProperty.GetNameForNameable());
    return pFunctor != nullptr && (*pFunctor)(*this, oProperty);
}

// The name already in oProperty selects the functor, which then receives the same object to fill
// in, so callers must set the name first.
bool IVistaReflectionable::GetProperty(VistaProperty& oProperty) {
    IVistaPropertyGetFunctor* pFunctor =
        VistaPropertyFunctorRegistry::GetSingleton()->FindGetFunctor(
            GetBaseTypeList(), oProperty.GetNameForNameable());
    return pFunctor != nullptr && (*pFunctor)(*this, oProperty);
}

VistaProperty IVistaReflectionable::GetPropertyByName(const std::string& strName) {
    VistaProperty oProperty(strName);
    // The result is dropped: for a name without a getter the caller gets a property holding just
    // the name, and cannot tell this from the return value alone.
    GetProperty(oProperty);
    return oProperty;
}

bool IVistaReflectionable::SetPropertyByName(const std::string& strName,
                                             const std::string& strValue) {
    return SetProperty(VistaProperty(strName, strValue));
}

// A property that is refused does not stop the rest: three entries with one unknown name give 2.
// They are applied in key order, and nothing is rolled back.
int IVistaReflectionable::SetPropertiesByList(const VistaPropertyList& oList) {
    int nSet = 0;
    for (const auto& [strName, oProperty] : oList)
        if (SetProperty(oProperty))
            ++nSet;
    return nSet;
}

// Merges into oList: entries of the same name are replaced and others stay. A getter that returns
// false adds nothing.
int IVistaReflectionable::GetPropertiesByList(VistaPropertyList& oList) {
    int nGot = 0;
    for (IVistaPropertyGetFunctor* pFunctor : GetGetFunctors()) {
        VistaProperty oProperty(pFunctor->GetNameForNameable());
        if ((*pFunctor)(*this, oProperty)) {
            oList.SetProperty(oProperty);
            ++nGot;
        }
    }
    return nGot;
}

// The set merges names that have both a setter and a getter: setters a, b and getters b, c append
// a, b, c and return 3. Names already in rList stay and are not counted.
int IVistaReflectionable::GetPropertySymbolList(std::list<std::string>& rList) {
    std::set<std::string> setNames;
    for (IVistaPropertySetFunctor* pFunctor : GetSetFunctors())
        setNames.insert(pFunctor->GetNameForNameable());
    for (IVistaPropertyGetFunctor* pFunctor : GetGetFunctors())
        setNames.insert(pFunctor->GetNameForNameable());
    rList.insert(rList.end(), setNames.begin(), setNames.end());
    return static_cast<int>(setNames.size());
}

std::string IVistaReflectionable::GetPropertyDescription(const std::string& strName) {
    const auto* pRegistry = VistaPropertyFunctorRegistry::GetSingleton();
    const std::list<std::string> liBaseTypes = GetBaseTypeList();
    // The setter's description wins, even when it is empty; the getter is asked only when there is
    // no setter.
    if (const auto* pSetter = pRegistry->FindSetFunctor(liBaseTypes, strName))
        return pSetter->GetPropertyDescription();
    if (const auto* pGetter = pRegistry->FindGetFunctor(liBaseTypes, strName))
        return pGetter->GetPropertyDescription();
    return std::string();
}

std::string IVistaReflectionable::GetReflectionableType() const {
    return "IVistaReflectionable";
}

int IVistaReflectionable::AddToBaseTypeList(std::list<std::string>& rList) const {
    rList.push_back("IVistaReflectionable");
    return 1;
}

std::list<std::string> IVistaReflectionable::GetBaseTypeList() const {
    std::list<std::string> liBaseTypes;
    // The virtual call starts at the object's actual class. While a base constructor runs, it does
    // not yet reach the derived classes, so their names are absent.
    AddToBaseTypeList(liBaseTypes);
    return liBaseTypes;
}

std::vector<IVistaPropertySetFunctor*> IVistaReflectionable::GetSetFunctors() const {
    return VistaPropertyFunctorRegistry::GetSingleton()->GetSetFunctors(GetBaseTypeList());
}

std::vector<IVistaPropertyGetFunctor*> IVistaReflectionable::GetGetFunctors() const {
    return VistaPropertyFunctorRegistry::GetSingleton()->GetGetFunctors(GetBaseTypeList());
}
