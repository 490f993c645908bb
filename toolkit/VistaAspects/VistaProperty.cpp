/*
 * Holds a name with either a text or a privately owned nested list, and keeps the type tag in
 * step: setting one kind of value clears the other. Copies are deep, so no two properties share a
 * nested list.
 */
#include <VistaAspects/VistaProperty.h>
#include <VistaAspects/VistaPropertyList.h>

#include <utility>

VistaProperty::VistaProperty() = default;

// The type stays PROPT_NIL until a value is set.
VistaProperty::VistaProperty(std::string strName) : m_strName(std::move(strName)) {}

VistaProperty::VistaProperty(std::string strName, std::string strValue)
    : m_strName(std::move(strName)), m_strValue(std::move(strValue)), m_eType(PROPT_STRING) {}

VistaProperty::VistaProperty(std::string strName, const VistaPropertyList& oSubList)
    : m_strName(std::move(strName)), m_pSubList(std::make_unique<VistaPropertyList>(oSubList)),
      m_eType(PROPT_PROPERTYLIST) {}

VistaProperty::VistaProperty(const VistaProperty& oOther)
    : m_strName(oOther.m_strName), m_strValue(oOther.m_strValue),
      m_pSubList(oOther.m_pSubList ? std::make_unique<VistaPropertyList>(*oOther.m_pSubList)
                                   : nullptr),
      m_eType(oOther.m_eType) {}

VistaProperty::VistaProperty(VistaProperty&& oOther) noexcept = default;

VistaProperty& VistaProperty::operator=(const VistaProperty& oOther) {
    if (this != &oOther) {
        // The full copy is made before anything here changes, so a failed allocation leaves this
        // property intact, and oOther may even live inside the nested list being replaced.
        VistaProperty oCopy(oOther);
        *this = std::move(oCopy);
    }
    return *this;
}

VistaProperty& VistaProperty::operator=(VistaProperty&& oOther) noexcept = default;

VistaProperty::~VistaProperty() = default;

void VistaProperty::SetValue(const std::string& strValue) {
    // Assigned before the nested list is freed, since strValue may refer to a string inside it.
    m_strValue = strValue;
    m_pSubList.reset();
    m_eType = PROPT_STRING;
}

const VistaPropertyList& VistaProperty::GetPropertyListConstRef() const {
    static const VistaPropertyList SoEmpty;
    // The reference to a nested list holds only until this property is given another value or
    // destroyed.
    return m_pSubList ? *m_pSubList : SoEmpty;
}

void VistaProperty::SetPropertyListValue(const VistaPropertyList& oSubList) {
    m_pSubList = std::make_unique<VistaPropertyList>(oSubList);
    m_strValue.clear();
    m_eType = PROPT_PROPERTYLIST;
}
