#include <VistaKernel/VistaPropertyTrace.h>

#include <VistaAspects/VistaPropertyFunctor.h>
#include <VistaBase/VistaVector3D.h>
#include <VistaDataFlowNet/VdfnActionObject.h>
#include <VistaDataFlowNet/VdfnObjectRegistry.h>

#include <cmath>
#include <cstdio>
#include <ostream>

namespace {
// The value of a getter of type T as JSON, when the getter is one.
template <class T>
bool FormatAs(const IVdfnActionObject& rObject, const IVistaPropertyGetFunctor& rGetter,
              std::string (*pfFormat)(const T&), std::string& rstrJson) {
    const auto* pTyped = dynamic_cast<const IVdfnActionObject::TActionGet<T>*>(&rGetter);
    if (pTyped == nullptr)
        return false;
    rstrJson = pfFormat(pTyped->GetValue(rObject));
    return true;
}

std::string FormatFloat(const float& fValue) {
    return VistaPropertyTrace::FormatNumber(fValue);
}
std::string FormatDouble(const double& dValue) {
    return VistaPropertyTrace::FormatNumber(dValue);
}
std::string FormatInt(const int& nValue) {
    return std::to_string(nValue);
}
std::string FormatBool(const bool& bValue) {
    return bValue ? "true" : "false";
}
} // namespace

VistaPropertyTrace::VistaPropertyTrace(const VdfnObjectRegistry* pRegistry, std::ostream* pStream)
    : m_pRegistry(pRegistry), m_pStream(pStream) {}

std::string VistaPropertyTrace::FormatNumber(double dValue) {
    if (!std::isfinite(dValue))
        return "null";
    char acBuffer[32];
    std::snprintf(acBuffer, sizeof(acBuffer), "%.9g", dValue);
    return acBuffer;
}

std::string VistaPropertyTrace::FormatVector(const VistaVector3D& v3Value) {
    return "[" + FormatNumber(v3Value[0]) + "," + FormatNumber(v3Value[1]) + "," +
           FormatNumber(v3Value[2]) + "," + FormatNumber(v3Value[3]) + "]";
}

std::string VistaPropertyTrace::FormatString(const std::string& strValue) {
    std::string strJson = "\"";
    for (const char c : strValue) {
        switch (c) {
        case '"':
            strJson += "\\\"";
            break;
        case '\\':
            strJson += "\\\\";
            break;
        case '\b':
            strJson += "\\b";
            break;
        case '\f':
            strJson += "\\f";
            break;
        case '\n':
            strJson += "\\n";
            break;
        case '\r':
            strJson += "\\r";
            break;
        case '\t':
            strJson += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char acEscape[8];
                std::snprintf(acEscape, sizeof(acEscape), "\\u%04x", static_cast<unsigned>(c));
                strJson += acEscape;
            } else {
                strJson += c;
            }
        }
    }
    return strJson + "\"";
}

bool VistaPropertyTrace::FormatValue(const IVdfnActionObject& rObject,
                                     const IVistaPropertyGetFunctor& rGetter,
                                     std::string& rstrJson) {
    return FormatAs<float>(rObject, rGetter, &FormatFloat, rstrJson) ||
           FormatAs<int>(rObject, rGetter, &FormatInt, rstrJson) ||
           FormatAs<double>(rObject, rGetter, &FormatDouble, rstrJson) ||
           FormatAs<bool>(rObject, rGetter, &FormatBool, rstrJson) ||
           FormatAs<std::string>(rObject, rGetter, &VistaPropertyTrace::FormatString, rstrJson) ||
           FormatAs<VistaVector3D>(rObject, rGetter, &VistaPropertyTrace::FormatVector, rstrJson);
}

std::string VistaPropertyTrace::FormatObjects(const VdfnObjectRegistry& rRegistry) {
    std::string strJson = "[";
    for (const std::string& strObject : rRegistry.GetObjectNames()) {
        const auto* pObject =
            dynamic_cast<const IVdfnActionObject*>(rRegistry.GetObject(strObject));
        if (pObject == nullptr)
            continue;
        strJson += (strJson.size() > 1 ? ",{\"object\":" : "{\"object\":") +
                   FormatString(strObject) + ",\"properties\":{";
        bool bFirst = true;
        for (const IVistaPropertyGetFunctor* pGetter : pObject->GetGetFunctors()) {
            std::string strValue;
            if (!FormatValue(*pObject, *pGetter, strValue))
                continue;
            strJson +=
                (bFirst ? "" : ",") + FormatString(pGetter->GetNameForNameable()) + ":" + strValue;
            bFirst = false;
        }
        strJson += "}}";
    }
    return strJson + "]";
}

void VistaPropertyTrace::WriteFrame(std::uint64_t nFrame, double dTime) {
    const std::string strPrefix = "{\"frame\":" + std::to_string(nFrame) +
                                  ",\"time\":" + FormatNumber(dTime) + ",\"object\":";
    bool bWritten = false;
    for (const std::string& strObject : m_pRegistry->GetObjectNames()) {
        const auto* pObject =
            dynamic_cast<const IVdfnActionObject*>(m_pRegistry->GetObject(strObject));
        if (pObject == nullptr)
            continue;
        for (const IVistaPropertyGetFunctor* pGetter : pObject->GetGetFunctors()) {
            const std::string strProperty = pGetter->GetNameForNameable();
            std::string strValue;
            if (!FormatValue(*pObject, *pGetter, strValue))
                continue;
            auto itLast = m_mapLastValues.find({strObject, strProperty});
            if (itLast != m_mapLastValues.end() && itLast->second == strValue)
                continue;
            m_mapLastValues[{strObject, strProperty}] = strValue;
            *m_pStream << strPrefix << FormatString(strObject)
                       << ",\"property\":" << FormatString(strProperty) << ",\"value\":" << strValue
                       << "}\n";
            bWritten = true;
        }
    }
    if (bWritten)
        m_pStream->flush();
}
