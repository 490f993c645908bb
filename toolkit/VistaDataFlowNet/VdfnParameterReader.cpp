#include <VistaDataFlowNet/VdfnParameterReader.h>

#include <VistaAspects/VistaPropertyList.h>
#include <VistaBase/VistaDiagnostic.h>
#include <VistaBase/VistaExceptionBase.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

namespace {
[[noreturn]] void Refuse(const std::string& strName, const std::string& strText,
                         const char* pcWhat) {
    VISTA_THROW("parameter '" + strName + "': " + VistaDiagnostic::Quoted(strText) + " " + pcWhat);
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

// Whether a number that from_chars reads whole but cannot hold even in a double is at least 1
// in magnitude, rather than below the smallest double: from the place of its first significant
// digit and its exponent.
bool IsAtLeastOne(std::string_view sv) {
    const std::size_t nExponent = std::min(sv.find_first_of("eE"), sv.size());
    const std::string_view svDigits = sv.substr(0, nExponent);
    const std::size_t nPoint = std::min(svDigits.find('.'), svDigits.size());
    // Zero is never out of range, so there is a significant digit.
    const std::size_t nFirst = svDigits.find_first_of("123456789");
    long long nPlace = nFirst < nPoint ? static_cast<long long>(nPoint - nFirst) - 1
                                       : -static_cast<long long>(nFirst - nPoint);
    if (nExponent == sv.size())
        return nPlace >= 0;
    std::string_view svExponent = sv.substr(nExponent + 1);
    if (svExponent.front() == '+')
        svExponent.remove_prefix(1);
    long long nExponentValue = 0;
    const auto oResult =
        std::from_chars(svExponent.data(), svExponent.data() + svExponent.size(), nExponentValue);
    // An exponent beyond long long outweighs any place the text itself can reach.
    if (oResult.ec == std::errc::result_out_of_range)
        return svExponent.front() != '-';
    return nExponentValue >= -nPlace;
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

std::string VdfnParameterReader::GetChoice(const std::string& strName,
                                           const std::vector<std::string>& vecNames,
                                           const std::string& strDefault) const {
    if (!Has(strName))
        return strDefault;
    const std::string strText = GetText(strName);
    for (const std::string& strChoice : vecNames)
        if (strChoice == strText)
            return strText;
    VISTA_THROW("parameter '" + strName + "': " + VistaDiagnostic::Quoted(strText) +
                " is not one of: " + Joined(vecNames));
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
        // from_chars ignores the locale, which a Python script may have switched to a decimal
        // comma; strtod would follow it.
        const std::string_view sv = VistaPropertyList::TrimNumber(strText);
        double dValue = 0.0;
        const auto oResult = std::from_chars(sv.data(), sv.data() + sv.size(), dValue);
        const bool bDouble = oResult.ec == std::errc();
        if (bDouble ? std::fabs(dValue) >= 1.0 : IsAtLeastOne(sv))
            Refuse(strName, strText, "lies beyond float range");
        fValue = bDouble ? static_cast<float>(dValue) : (sv.front() == '-' ? -0.0f : 0.0f);
    }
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
