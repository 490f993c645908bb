#pragma once

#include <VistaAspects/VistaNameable.h>

#include <string>

class IVistaPropertyAwareable;
class VistaProperty;

// Sets one property of one class. The constructor enters the functor into the process-wide
// VistaPropertyFunctorRegistry under (class name, property name); from then on the registry owns
// it and frees it at shutdown. Deleting it earlier removes it from the registry.
class IVistaPropertySetFunctor : public IVistaNameable {
public:
    IVistaPropertySetFunctor(const std::string& strPropertyName, const std::string& strClassName,
                             const std::string& strDescription);
    IVistaPropertySetFunctor(const IVistaPropertySetFunctor&) = delete;
    IVistaPropertySetFunctor& operator=(const IVistaPropertySetFunctor&) = delete;
    ~IVistaPropertySetFunctor() override;

    // The name is the property's name; renaming moves the registry entry.
    std::string GetNameForNameable() const override { return m_strPropertyName; }
    void SetNameForNameable(const std::string& strName) override;

    // Sets the property from a text value; false when the value is refused.
    virtual bool operator()(IVistaPropertyAwareable& rObject, const VistaProperty& oValue) = 0;

    const std::string& GetPropertyClassName() const { return m_strClassName; }
    const std::string& GetPropertyDescription() const { return m_strDescription; }

private:
    std::string m_strPropertyName;
    std::string m_strClassName;
    std::string m_strDescription;
};

// Reads one property of one class; registered and owned like IVistaPropertySetFunctor.
class IVistaPropertyGetFunctor : public IVistaNameable {
public:
    IVistaPropertyGetFunctor(const std::string& strPropertyName, const std::string& strClassName,
                             const std::string& strDescription);
    IVistaPropertyGetFunctor(const IVistaPropertyGetFunctor&) = delete;
    IVistaPropertyGetFunctor& operator=(const IVistaPropertyGetFunctor&) = delete;
    ~IVistaPropertyGetFunctor() override;

    std::string GetNameForNameable() const override { return m_strPropertyName; }
    void SetNameForNameable(const std::string& strName) override;

    // Writes the property's value as text into oValue; false when it has no text form.
    virtual bool operator()(const IVistaPropertyAwareable& rObject,
                            VistaProperty& oValue) const = 0;

    const std::string& GetPropertyClassName() const { return m_strClassName; }
    const std::string& GetPropertyDescription() const { return m_strDescription; }

private:
    std::string m_strPropertyName;
    std::string m_strClassName;
    std::string m_strDescription;
};
