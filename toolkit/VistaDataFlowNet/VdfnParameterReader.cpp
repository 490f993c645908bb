#include <VistaDataFlowNet/VdfnParameterReader.h>

#include <VistaAspects/VistaPropertyList.h>
#include <VistaBase/VistaExceptionBase.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace {
// Blanks around a number are allowed, and so is a leading plus sign, which from_chars does not
// take.
std::string_view Trimmed(const std::string& strText) {
    std::string_view sv(strText);
    while (!sv.empty() && std::isspace(static_cast<unsigned char>(sv.front())))
        sv.remove_prefix(1);
    while (!sv.empty() && std::isspace(static_cast<unsigned char>(sv.back())))
        sv.remove_suffix(1);
    if (sv.size() > 1 && sv.front() == '+' && sv[1] != '-' && sv[1] != '+')
        sv.remove_prefix(1);
    return sv;
}

[[noreturn]] void Refuse(const std::string& strName, const std::string& strText,
                         const char* pcWhat) {
    VISTA_THROW("parameter '" + strName + "': '" + strText + "' " + pcWhat);
}

std::string Joined(const std::vector<std::string>& vecNames) {
    std::string strJoined;
    for (const std::string& strName : vecNames)
        strJoined += (strJoined.empty() ? "" : ", ") + strName;
    return strJoined;
}
} // namespace

VdfnParameterReader::VdfnParameterReader(const VistaPropertyList& oNodeProperties)
    : m_oParams(oNodeProperties.GetPropertyConstRef("param").GetPropertyListConstRef()) {}

bool VdfnParameterReader::Has(const std::string& strName) const {
    return m_oParams.HasProperty(strName);
}

std::string VdfnParameterReader::GetText(const std::string& strName) const {
    return m_oParams.GetStringValue(strName);
}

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
    VISTA_THROW("parameter '" + strName + "': '" + strText +
                "' is not one of: " + Joined(vecNames));
}

void VdfnParameterReader::CheckNames(const std::vector<VdfnParameterSpec>& vecSpecs) const {
    std::vector<std::string> vecNames;
    for (const VdfnParameterSpec& oSpec : vecSpecs)
        vecNames.push_back(oSpec.strName);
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
    const std::string_view sv = Trimmed(strText);
    const char* const pEnd = sv.data() + sv.size();
    float fValue = 0.0f;
    // from_chars rounds to the nearest float; it reports text beyond float range and text so
    // small that it rounds to zero alike, as out of range.
    const auto [pStop, eError] = std::from_chars(sv.data(), pEnd, fValue);
    if (sv.empty() || pStop != pEnd ||
        (eError != std::errc() && eError != std::errc::result_out_of_range))
        Refuse(strName, strText, "is not a number");
    if (eError == std::errc::result_out_of_range) {
        const double dValue = std::strtod(std::string(sv).c_str(), nullptr);
        if (std::fabs(dValue) >= 1.0)
            Refuse(strName, strText, "lies beyond float range");
        fValue = static_cast<float>(dValue);
    }
    if (eRule == eNonFinite::REFUSE && !std::isfinite(fValue))
        Refuse(strName, strText, "is not a finite number");
    return fValue;
}

int VdfnParameterReader::ParseInt(const std::string& strName, const std::string& strText) {
    const std::string_view sv = Trimmed(strText);
    const char* const pEnd = sv.data() + sv.size();
    int nValue = 0;
    const auto [pStop, eError] = std::from_chars(sv.data(), pEnd, nValue);
    if (sv.empty() || pStop != pEnd ||
        (eError != std::errc() && eError != std::errc::result_out_of_range))
        Refuse(strName, strText, "is not a whole number");
    if (eError == std::errc::result_out_of_range)
        Refuse(strName, strText, "lies beyond int range");
    return nValue;
}
