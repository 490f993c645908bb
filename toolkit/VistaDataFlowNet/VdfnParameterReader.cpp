/*
 * Turns the text of a node's parameters into numbers, strings and choices, and throws with the
 * parameter's name and text when a value does not fit. The getters first look whether the
 * parameter is present and then hand its text to the static parse functions, which share one
 * number reader. CheckNames() works the other way round and looks for parameters nobody declared.
 */
#include <VistaDataFlowNet/VdfnParameterReader.h>

#include <VistaAspects/VistaPropertyList.h>
#include <VistaBase/VistaExceptionBase.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace {
// Never returns, so callers can go on as if the value were good. pcWhat completes the sentence
// after the quoted text.
[[noreturn]] void Refuse(const std::string& strName, const std::string& strText,
                         const char* pcWhat) {
    VISTA_THROW("parameter '" + strName + "': '" + strText + "' " + pcWhat);
}

// The number in the text, rounded to the nearest T; rbOutOfRange tells of a number that T cannot
// hold (or, for floating point, one that rounds to zero). Text that is no number is refused.
template <class T>
T ReadNumber(const std::string& strName, const std::string& strText, const char* pcNotA,
             bool& rbOutOfRange) {
    const std::string_view sv = VistaPropertyList::TrimNumber(strText);
    const char* const pEnd = sv.data() + sv.size();
    T value{};
    const auto [pStop, eError] = std::from_chars(sv.data(), pEnd, value);
    // Out of range is left to the caller, since only it knows how to word or rescue the case. The
    // value is then still 0, as from_chars does not write it.
    rbOutOfRange = eError == std::errc::result_out_of_range;
    // The whole text must be used up: for an int, "3.5" stops at the point and is refused. This
    // holds for out-of-range digits with trailing letters too.
    if (sv.empty() || pStop != pEnd || (eError != std::errc() && !rbOutOfRange))
        Refuse(strName, strText, pcNotA);
    return value;
}

std::string Joined(const std::vector<std::string>& vecNames) {
    std::string strJoined;
    for (const std::string& strName : vecNames)
        strJoined += (strJoined.empty() ? "" : ", ") + strName;
    return strJoined;
}
} // namespace

// Keeps a reference to the sub-list inside the node's properties, not a copy.
VdfnParameterReader::VdfnParameterReader(const VistaPropertyList& oNodeProperties)
    : m_oParams(oNodeProperties.GetPropertyConstRef("param").GetPropertyListConstRef()) {}

bool VdfnParameterReader::Has(const std::string& strName) const {
    return m_oParams.HasProperty(strName);
}

std::string VdfnParameterReader::GetText(const std::string& strName) const {
    return m_oParams.GetStringValue(strName);
}

// The default is returned as it is, without applying eRule, so a caller may use an infinite
// default to mean "not given".
float VdfnParameterReader::GetFloat(const std::string& strName, float fDefault,
                                    eNonFinite eRule) const {
    return Has(strName) ? ParseFloat(strName, GetText(strName), eRule) : fDefault;
}

int VdfnParameterReader::GetInt(const std::string& strName, int nDefault) const {
    return Has(strName) ? ParseInt(strName, GetText(strName)) : nDefault;
}

std::string VdfnParameterReader::GetString(const std::string& strName,
                                           const std::string& strDefault) const {
    return Has(strName) ? GetText(strName) : strDefault;
}

std::string VdfnParameterReader::GetRequiredString(const std::string& strName) const {
    if (!Has(strName))
        VISTA_THROW("the parameter '" + strName + "' is missing");
    return GetText(strName);
}

// The comparison is exact, including case. The default is not checked against vecNames.
std::string VdfnParameterReader::GetChoice(const std::string& strName,
                                           const std::vector<std::string>& vecNames,
                                           const std::string& strDefault) const {
    if (!Has(strName))
        return strDefault;
    const std::string strText = GetText(strName);
    for (const std::string& strChoice : vecNames)
        if (strChoice == strText)
            return strText;
    VISTA_THROW("parameter '" + strName + "': '" + strText +
                "' is not one of: " + Joined(vecNames));
}

void VdfnParameterReader::CheckNames(const std::vector<VdfnParameterSpec>& vecSpecs) const {
    std::vector<std::string> vecNames;
    for (const VdfnParameterSpec& oSpec : vecSpecs)
        vecNames.push_back(oSpec.strName);
    // Stops at the first unknown name, so a node with two misspelt parameters reports one at a
    // time.
    for (const auto& [strName, oProperty] : m_oParams) {
        bool bKnown = false;
        for (const std::string& strKnown : vecNames)
            bKnown = bKnown || strKnown == strName;
        if (!bKnown)
            VISTA_THROW("unknown parameter '" + strName + "'; " +
                        (vecNames.empty() ? std::string("it takes none")
                                          : "it takes: " + Joined(vecNames)));
    }
}

float VdfnParameterReader::ParseFloat(const std::string& strName, const std::string& strText,
                                      eNonFinite eRule) {
    // from_chars reports text beyond float range and text so small that it rounds to zero alike.
    bool bOutOfRange = false;
    float fValue = ReadNumber<float>(strName, strText, "is not a number", bOutOfRange);
    if (bOutOfRange) {
        // Reads the text again as a double to learn which way it left the range. strtod needs
        // terminated text, hence the string copy.
        const double dValue =
            std::strtod(std::string(VistaPropertyList::TrimNumber(strText)).c_str(), nullptr);
        // Only huge or tiny numbers get here, so 1.0 divides them clearly: "1e50" is refused,
        // while "1e-60" goes on and becomes 0. Text beyond double range, such as "1e400", reads as
        // infinity and is refused as well.
        if (std::fabs(dValue) >= 1.0)
            Refuse(strName, strText, "lies beyond float range");
        fValue = static_cast<float>(dValue);
    }
    // "inf" and "nan" parse without an error, so this is the only place that stops them.
    if (eRule == eNonFinite::REFUSE && !std::isfinite(fValue))
        Refuse(strName, strText, "is not a finite number");
    return fValue;
}

// With a 32-bit int, "2147483647" passes and "2147483648" is beyond range, whereas "12.0" is
// refused as not whole.
int VdfnParameterReader::ParseInt(const std::string& strName, const std::string& strText) {
    bool bOutOfRange = false;
    const int nValue = ReadNumber<int>(strName, strText, "is not a whole number", bOutOfRange);
    if (bOutOfRange)
        Refuse(strName, strText, "lies beyond int range");
    return nValue;
}
