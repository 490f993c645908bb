// Fuzzes the number and text rules that settings and graph parameters go through: the typed reads
// of VistaPropertyList, the float and int rules of VdfnParameterReader, and the text that
// VistaNumberText, VdfnJson and VistaDiagnostic::Printable() write. A number is either read as the
// C library reads the same text in the "C" locale or refused with the key and the text in the
// message; numbers are written as printf writes them, strings as valid JSON, and quoted text as
// printable UTF-8.
#include "FuzzChecks.h"

#include <VistaAspects/VistaPropertyList.h>
#include <VistaBase/VistaDiagnostic.h>
#include <VistaBase/VistaExceptionBase.h>
#include <VistaBase/VistaNumberText.h>
#include <VistaDataFlowNet/VdfnJson.h>
#include <VistaDataFlowNet/VdfnParameterReader.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
[[noreturn]] void Fault(const std::string& strWhat, const std::string& strDetail) {
    FuzzFault("NumberTextFuzz", strWhat, strDetail);
}

// Only decimal text, which both the rules and strtod read alike; strtod also takes hexadecimal
// numbers and leading blanks, which the rules refuse on purpose.
bool IsPlainNumber(const std::string& strText) {
    return !strText.empty() && strText.find_first_not_of("0123456789.eE+-") == std::string::npos &&
           strText.find("+-") == std::string::npos && strText.find("++") == std::string::npos;
}

// How each reader quotes the text it refuses: a graph parameter's refusal reaches the user and is
// escaped as messages quote text; the property list's is the text as it is.
enum class eQuoting { AS_IS, ESCAPED };

// The refusal names the key and quotes the text.
void CheckRefusal(const char* pcWhat, const std::string& strKey, const std::string& strText,
                  eQuoting eQuote, const VistaExceptionBase& rError) {
    const std::string strMessage = rError.GetExceptionText();
    const std::string strQuoted =
        eQuote == eQuoting::ESCAPED ? VistaDiagnostic::Quoted(strText) : "'" + strText + "'";
    if (strMessage.find("'" + strKey + "'") == std::string::npos ||
        strMessage.find(strQuoted) == std::string::npos)
        Fault(pcWhat, "a refusal that does not name key and text: " + strMessage);
}

template <class TRead>
bool Refuses(const char* pcWhat, const std::string& strText, TRead fnRead,
             eQuoting eQuote = eQuoting::AS_IS) {
    try {
        fnRead();
        return false;
    } catch (const VistaExceptionBase& rError) {
        CheckRefusal(pcWhat, "key", strText, eQuote, rError);
        return true;
    }
}

// An int parser's answer against strtoll: it reads what strtoll reads whole and within int.
void CheckIntAgainstStrtoll(const std::string& strText, bool bRefused, int nValue) {
    char* pcEnd = nullptr;
    errno = 0;
    const long long nExpected = std::strtoll(strText.c_str(), &pcEnd, 10);
    const bool bWhole = *pcEnd == '\0' && pcEnd != strText.c_str();
    const bool bFits = errno == 0 && nExpected >= INT_MIN && nExpected <= INT_MAX;
    if (bRefused == (bWhole && bFits) || (!bRefused && nValue != nExpected))
        Fault("ParseInt", strText + (bRefused ? " refused" : " read as " + std::to_string(nValue)));
}

void CheckPropertyList(const std::string& strText) {
    double dValue = 0.0;
    const bool bDoubleRefused = Refuses(
        "ParseDouble", strText, [&]() { dValue = VistaPropertyList::ParseDouble("key", strText); });
    if (!bDoubleRefused && !std::isfinite(dValue))
        Fault("ParseDouble", "took a number that is not finite: " + strText);
    int nValue = 0;
    const bool bIntRefused = Refuses(
        "ParseInt", strText, [&]() { nValue = VistaPropertyList::ParseInt("key", strText); });
    Refuses("ParseBool", strText, [&]() { VistaPropertyList::ParseBool("key", strText); });

    if (!IsPlainNumber(strText))
        return;
    char* pcEnd = nullptr;
    errno = 0;
    const double dExpected = std::strtod(strText.c_str(), &pcEnd);
    const bool bDoubleWhole = *pcEnd == '\0' && pcEnd != strText.c_str();
    // strtod reports text that rounds to a subnormal as ERANGE too; from_chars reads it.
    const bool bOverflow = errno == ERANGE && std::fabs(dExpected) > 1.0;
    const bool bUnderflow = errno == ERANGE && std::fabs(dExpected) <= DBL_MIN;
    if (!bDoubleRefused && (!bDoubleWhole || bOverflow || (!bUnderflow && dValue != dExpected) ||
                            (bUnderflow && dValue != dExpected && dValue != 0.0)))
        Fault("ParseDouble", strText + " read as " + VistaNumberText::General(dValue, 17));
    if (bDoubleRefused && bDoubleWhole && errno == 0)
        Fault("ParseDouble", "refused " + strText);

    CheckIntAgainstStrtoll(strText, bIntRefused, nValue);
}

void CheckParameterReader(const std::string& strText) {
    float fValue = 0.0f;
    const bool bFloatRefused = Refuses(
        "ParseFloat", strText, [&]() { fValue = VdfnParameterReader::ParseFloat("key", strText); },
        eQuoting::ESCAPED);
    float fAny = 0.0f;
    const bool bAnyRefused = Refuses(
        "ParseFloat", strText,
        [&]() {
            fAny = VdfnParameterReader::ParseFloat("key", strText,
                                                   VdfnParameterReader::eNonFinite::ACCEPT);
        },
        eQuoting::ESCAPED);
    if (!bFloatRefused && !std::isfinite(fValue))
        Fault("ParseFloat", "took a number that is not finite: " + strText);
    if (!bFloatRefused && (bAnyRefused || std::memcmp(&fValue, &fAny, sizeof fValue) != 0))
        Fault("ParseFloat", "accepting non-finite numbers changed a finite one: " + strText);
    int nValue = 0;
    const bool bIntRefused = Refuses(
        "ParseInt", strText, [&]() { nValue = VdfnParameterReader::ParseInt("key", strText); },
        eQuoting::ESCAPED);

    if (!IsPlainNumber(strText))
        return;
    char* pcEnd = nullptr;
    errno = 0;
    const float fExpected = std::strtof(strText.c_str(), &pcEnd);
    const bool bWhole = *pcEnd == '\0' && pcEnd != strText.c_str();
    const bool bOverflow = errno == ERANGE && std::isinf(fExpected);
    if (bWhole && !bOverflow && (bAnyRefused || fAny != fExpected))
        Fault("ParseFloat",
              strText +
                  (bAnyRefused ? " refused" : " read as " + VistaNumberText::General(fAny, 9)));
    if (!bAnyRefused && (!bWhole || bOverflow))
        Fault("ParseFloat", "took " + strText);

    CheckIntAgainstStrtoll(strText, bIntRefused, nValue);
}

// The first bytes as a double and a precision, against snprintf in the "C" locale, in which the
// fuzzer runs.
void CheckNumberText(const std::uint8_t* pData, std::size_t nSize) {
    if (nSize < sizeof(double) + 2)
        return;
    double dValue = 0.0;
    std::memcpy(&dValue, pData, sizeof dValue);
    const int nPrecision = (pData[sizeof dValue] | (pData[sizeof dValue + 1] << 8)) % 1200;
    std::vector<char> vecBuffer(4096);
    std::snprintf(vecBuffer.data(), vecBuffer.size(), "%.*g", nPrecision, dValue);
    if (VistaNumberText::General(dValue, nPrecision) != vecBuffer.data())
        Fault("General", std::string(vecBuffer.data()) + " written as " +
                             VistaNumberText::General(dValue, nPrecision));
    std::snprintf(vecBuffer.data(), vecBuffer.size(), "%.*f", nPrecision, dValue);
    if (VistaNumberText::Fixed(dValue, nPrecision) != vecBuffer.data())
        Fault("Fixed", std::string(vecBuffer.data()) + " written as " +
                           VistaNumberText::Fixed(dValue, nPrecision));
    const std::string strJson = VdfnJson::FormatNumber(dValue);
    if (!nlohmann::json::accept(strJson))
        Fault("FormatNumber", "not JSON: " + strJson);
    // The promise holds for floats, which ports carry; a double between two floats may round to
    // either.
    const float fValue = static_cast<float>(dValue);
    if (std::isfinite(dValue) && static_cast<double>(fValue) == dValue &&
        static_cast<float>(nlohmann::json::parse(strJson).get<double>()) != fValue)
        Fault("FormatNumber", strJson + " does not read back as the same float");
}

// What messages quote of a text: valid UTF-8 without controls (C0, DEL, C1), and printable UTF-8
// unchanged.
void CheckPrintable(const std::string& strText, bool bUtf8) {
    const std::string strPrintable = VistaDiagnostic::Printable(strText);
    try {
        (void)nlohmann::json(strPrintable).dump();
    } catch (const nlohmann::json::exception&) {
        Fault("Printable", "not UTF-8: " + strPrintable);
    }
    bool bControls = false;
    for (std::size_t n = 0; n < strPrintable.size(); ++n) {
        const unsigned char c = static_cast<unsigned char>(strPrintable[n]);
        if (c < 0x20 || c == 0x7f ||
            (c == 0xc2 && n + 1 < strPrintable.size() &&
             static_cast<unsigned char>(strPrintable[n + 1]) <= 0x9f))
            Fault("Printable", "a control character in " + strPrintable);
    }
    for (std::size_t n = 0; n < strText.size(); ++n) {
        const unsigned char c = static_cast<unsigned char>(strText[n]);
        bControls = bControls || c < 0x20 || c == 0x7f ||
                    (c == 0xc2 && n + 1 < strText.size() &&
                     static_cast<unsigned char>(strText[n + 1]) <= 0x9f);
    }
    if (bUtf8 && !bControls && strPrintable != strText)
        Fault("Printable", "changed printable text: " + strText);
}

bool IsUtf8(const std::string& strText) {
    try {
        (void)nlohmann::json(strText).dump();
        return true;
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

void CheckJsonString(const std::string& strText) {
    const std::string strJson = VdfnJson::FormatString(strText);
    nlohmann::json oParsed;
    try {
        oParsed = nlohmann::json::parse(strJson);
    } catch (const nlohmann::json::exception& rError) {
        Fault("FormatString", std::string("not JSON: ") + rError.what() + ": " + strJson);
    }
    if (!oParsed.is_string())
        Fault("FormatString", "not a JSON string: " + strJson);
    // Valid UTF-8 comes back as it was.
    const bool bUtf8 = IsUtf8(strText);
    CheckPrintable(strText, bUtf8);
    if (bUtf8 && oParsed.get<std::string>() != strText)
        Fault("FormatString", "does not read back: " + strJson);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
    const std::string strText(reinterpret_cast<const char*>(pData), nSize);
    // A text is as long as a value in a file: a few hundred bytes show every case.
    if (nSize <= 512) {
        CheckPropertyList(strText);
        CheckParameterReader(strText);
    }
    CheckNumberText(pData, nSize);
    CheckJsonString(strText);
    return 0;
}
