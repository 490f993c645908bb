#pragma once

#include <memory>
#include <string>

class VistaPropertyList;

// One named entry of a property list: either a text value or a nested property list.
class VistaProperty {
public:
    enum eVistaPropertyType { PROPT_NIL, PROPT_STRING, PROPT_PROPERTYLIST };

    VistaProperty();
    explicit VistaProperty(std::string strName);
    VistaProperty(std::string strName, std::string strValue);
    VistaProperty(std::string strName, const VistaPropertyList& oSubList);
    VistaProperty(const VistaProperty& oOther);
    VistaProperty(VistaProperty&& oOther) noexcept;
    VistaProperty& operator=(const VistaProperty& oOther);
    VistaProperty& operator=(VistaProperty&& oOther) noexcept;
    ~VistaProperty();

    const std::string& GetNameForNameable() const { return m_strName; }
    void SetNameForNameable(const std::string& strName) { m_strName = strName; }

    eVistaPropertyType GetPropertyType() const { return m_eType; }

    // The text value; empty for a nested list or an unset property.
    const std::string& GetValue() const { return m_strValue; }
    void SetValue(const std::string& strValue);

    // The nested list; a shared empty list when this property holds none.
    const VistaPropertyList& GetPropertyListConstRef() const;
    void SetPropertyListValue(const VistaPropertyList& oSubList);

private:
    std::string m_strName;
    std::string m_strValue;
    std::unique_ptr<VistaPropertyList> m_pSubList;
    eVistaPropertyType m_eType = PROPT_NIL;
};
