#pragma once

#include <VistaAspects/VistaProperty.h>

#include <map>
#include <string>
#include <string_view>

// A key/value list with exact (case-sensitive) keys, kept in key order. Values are text or nested
// lists; the typed reads parse the text and throw a VistaExceptionBase naming the key and the
// text when it is not a number of the asked type, so a bad setting never turns into a silent 0.
// A double is a finite number: "nan" and "inf" are refused as not a number.
class VistaPropertyList {
public:
    using Container = std::map<std::string, VistaProperty>;
    using const_iterator = Container::const_iterator;

    bool HasProperty(const std::string& strKey) const;
    // A missing key gives a shared empty property, whose nested list is empty too.
    const VistaProperty& GetPropertyConstRef(const std::string& strKey) const;

    void SetProperty(const VistaProperty& oProperty);
    void SetValue(const std::string& strKey, const std::string& strValue);
    void SetPropertyListValue(const std::string& strKey, const VistaPropertyList& oSubList);
    bool RemoveProperty(const std::string& strKey);

    // The text stored under the key; empty when the key is missing.
    std::string GetStringValue(const std::string& strKey) const;
    double GetDoubleValue(const std::string& strKey) const;
    int GetIntValue(const std::string& strKey) const;
    // Accepts true/false, yes/no, on/off and 1/0, in any case.
    bool GetBoolValue(const std::string& strKey) const;

    // The parsers behind the typed reads; strKey only names the value in the error message.
    static double ParseDouble(const std::string& strKey, const std::string& strText);
    static int ParseInt(const std::string& strKey, const std::string& strText);
    static bool ParseBool(const std::string& strKey, const std::string& strText);
    // The text of a number without the blanks around it and without a leading plus sign, which
    // std::from_chars does not take (a view into strText).
    static std::string_view TrimNumber(const std::string& strText);

    std::size_t size() const { return m_mapProperties.size(); }
    bool empty() const { return m_mapProperties.empty(); }
    const_iterator begin() const { return m_mapProperties.begin(); }
    const_iterator end() const { return m_mapProperties.end(); }

private:
    // The text stored under the key; throws when the key is missing.
    const std::string& GetRequiredText(const std::string& strKey) const;

    Container m_mapProperties;
};
