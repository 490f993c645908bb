#pragma once

#include <list>
#include <string>

class VistaProperty;
class VistaPropertyList;

// Something whose properties can be read and written by name, with text values.
class IVistaPropertyAwareable {
public:
    virtual ~IVistaPropertyAwareable() = default;

    // False when the property is unknown or its functor refused the value.
    virtual bool SetProperty(const VistaProperty& oProperty) = 0;
    // Fills the value of the property named by oProperty; false when that fails.
    virtual bool GetProperty(VistaProperty& oProperty) = 0;
    virtual VistaProperty GetPropertyByName(const std::string& strName) = 0;
    virtual bool SetPropertyByName(const std::string& strName, const std::string& strValue) = 0;
    // These three return how many properties they handled.
    virtual int SetPropertiesByList(const VistaPropertyList& oList) = 0;
    virtual int GetPropertiesByList(VistaPropertyList& oList) = 0;
    virtual int GetPropertySymbolList(std::list<std::string>& rList) = 0;
    virtual std::string GetPropertyDescription(const std::string& strName) = 0;
};
