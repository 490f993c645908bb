#pragma once

#include <VistaAspects/VistaNameable.h>
#include <VistaAspects/VistaObserveable.h>
#include <VistaAspects/VistaPropertyAwareable.h>

#include <list>
#include <string>
#include <vector>

class IVistaPropertySetFunctor;
class IVistaPropertyGetFunctor;

// An object whose properties are served by the functors that its classes registered in the
// VistaPropertyFunctorRegistry. Each class in the hierarchy appends its reflection name in
// AddToBaseTypeList(); the property calls search that list from the most derived type on.
class IVistaReflectionable : public IVistaPropertyAwareable,
                             public IVistaObserveable,
                             public IVistaNameable {
public:
    IVistaReflectionable() = default;
    ~IVistaReflectionable() override = default;

    bool SetProperty(const VistaProperty& oProperty) override;
    bool GetProperty(VistaProperty& oProperty) override;
    VistaProperty GetPropertyByName(const std::string& strName) override;
    bool SetPropertyByName(const std::string& strName, const std::string& strValue) override;
    int SetPropertiesByList(const VistaPropertyList& oList) override;
    int GetPropertiesByList(VistaPropertyList& oList) override;
    int GetPropertySymbolList(std::list<std::string>& rList) override;
    std::string GetPropertyDescription(const std::string& strName) override;

    virtual std::string GetReflectionableType() const;

    std::string GetNameForNameable() const override { return m_strName; }
    void SetNameForNameable(const std::string& strName) override { m_strName = strName; }

    // Appends "IVistaReflectionable" and returns 1; derived classes call their base's version,
    // append their own names and add their count.
    virtual int AddToBaseTypeList(std::list<std::string>& rList) const;

    std::list<std::string> GetBaseTypeList() const;
    // Every settable and every gettable property, one functor per name, in name order.
    std::vector<IVistaPropertySetFunctor*> GetSetFunctors() const;
    std::vector<IVistaPropertyGetFunctor*> GetGetFunctors() const;

private:
    std::string m_strName;
};
