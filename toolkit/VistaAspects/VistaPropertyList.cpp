/*
 * Stores named properties in a map and turns their text into numbers and booleans on request. A
 * typed read fetches its text through GetRequiredText, which throws on a missing key, and hands it
 * to the matching static parser, which throws on text it cannot take in full. GetStringValue goes
 * through GetPropertyConstRef instead, so a missing key gives it empty text.
 */
#include <VistaAspects/VistaPropertyList.h>

#include <VistaBase/VistaExceptionBase.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <string_view>

namespace {

std::string_view TrimBlanks(std::string_view sv) {
    // The cast matters: std::isspace is undefined for negative values, which a plain char may hold
    // for non-ASCII bytes.
    while (!sv.empty() && std::isspace(static_cast<unsigned char>(sv.front())))
        sv.remove_prefix(1);
    while (!sv.empty() && std::isspace(static_cast<unsigned char>(sv.back())))
        sv.remove_suffix(1);
    return sv;
}

[[noreturn]] void ThrowBadValue(const std::string& strKey, const std::string& strText,
                                const char* pcWhat) {
    VISTA_THROW("property '" + strKey + "': '" + strText + "' " + pcWhat);
}

template <typename T>
T ParseNumber(const std::string& strKey, const std::string& strText, const char* pcNotA) {
    const std::string_view sv = VistaPropertyList::TrimNumber(strText);
    T value{};
    const auto [pEnd, eError] = std::from_chars(sv.data(), sv.data() + sv.size(), value);
    // Tested first so that a well-formed but too large number gets its own message: "1e999" read
    // as a double is out of range, not "not a number".
    if (eError == std::errc::result_out_of_range)
        ThrowBadValue(strKey, strText, "is out of range");
    // The whole text must be used up. For "3.5" read as an int, from_chars succeeds with 3 but
    // stops at the point, so pEnd falls short of the end and the value is refused.
    if (eError != std::errc() || pEnd != sv.data() + sv.size() || sv.empty())
        ThrowBadValue(strKey, strText, pcNotA);
    return value;
}
} // namespace

bool VistaPropertyList::HasProperty(const std::string& strKey) const {
    return m_mapProperties.find(strKey) != m_mapProperties.end();
}

const VistaProperty& VistaPropertyList::GetPropertyConstRef(const std::string& strKey) const {
    // Static, so the returned reference stays valid after the call and is shared by all lists.
    static const VistaProperty SoEmpty;
    auto it = m_mapProperties.find(strKey);
    return it == m_mapProperties.end() ? SoEmpty : it->second;
}

void VistaPropertyList::SetProperty(const VistaProperty& oProperty) {
    // The key is the property's own name. An existing entry is replaced whole, so a text value
    // drops a nested list stored there before.
    m_mapProperties.insert_or_assign(oProperty.GetNameForNameable(), oProperty);
}

void VistaPropertyList::SetValue(const std::string& strKey, const std::string& strValue) {
    m_mapProperties.insert_or_assign(strKey, VistaProperty(strKey, strValue));
}

void VistaPropertyList::SetPropertyListValue(const std::string& strKey,
                                             const VistaPropertyList& oSubList) {
    m_mapProperties.insert_or_assign(strKey, VistaProperty(strKey, oSubList));
}

bool VistaPropertyList::RemoveProperty(const std::string& strKey) {
    return m_mapProperties.erase(strKey) > 0;
}

std::string VistaPropertyList::GetStringValue(const std::string& strKey) const {
    return GetPropertyConstRef(strKey).GetValue();
}

double VistaPropertyList::GetDoubleValue(const std::string& strKey) const {
    return ParseDouble(strKey, GetRequiredText(strKey));
}

int VistaPropertyList::GetIntValue(const std::string& strKey) const {
    return ParseInt(strKey, GetRequiredText(strKey));
}

bool VistaPropertyList::GetBoolValue(const std::string& strKey) const {
    return ParseBool(strKey, GetRequiredText(strKey));
}

double VistaPropertyList::ParseDouble(const std::string& strKey, const std::string& strText) {
    const double dValue = ParseNumber<double>(strKey, strText, "is not a number");
    // from_chars takes "nan" and "inf" too, which no setting read here means.
    if (!std::isfinite(dValue))
        ThrowBadValue(strKey, strText, "is not a number");
    return dValue;
}

int VistaPropertyList::ParseInt(const std::string& strKey, const std::string& strText) {
    return ParseNumber<int>(strKey, strText, "is not a whole number");
}

bool VistaPropertyList::ParseBool(const std::string& strKey, const std::string& strText) {
    // No sign: "+true" is no spelling of a boolean, and neither is "+1".
    std::string strLower(TrimBlanks(strText));
    // Lowering the case first lets "Yes" and "ON" match the spellings below; the message still
    // quotes the text as given.
    std::transform(strLower.begin(), strLower.end(), strLower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (strLower == "true" || strLower == "yes" || strLower == "on" || strLower == "1")
        return true;
    if (strLower == "false" || strLower == "no" || strLower == "off" || strLower == "0")
        return false;
    ThrowBadValue(strKey, strText, "is not a boolean (true/false, yes/no, on/off, 1/0)");
}

const std::string& VistaPropertyList::GetRequiredText(const std::string& strKey) const {
    auto it = m_mapProperties.find(strKey);
    if (it == m_mapProperties.end())
        VISTA_THROW("property '" + strKey + "' is not set");
    // A nested list or an unset property has empty text here, which the parsers then refuse, so a
    // typed read of one throws too.
    return it->second.GetValue();
}

std::string_view VistaPropertyList::TrimNumber(const std::string& strText) {
    std::string_view sv = TrimBlanks(strText);
    // A leading plus sign is still an ordinary way to write a number.
    if (sv.size() > 1 && sv.front() == '+' && sv[1] != '-' && sv[1] != '+')
        sv.remove_prefix(1);
    return sv;
}
