/*
 * Turns the gettable properties of registered action objects into JSON text. FormatValue converts
 * one value and serves both walks over the registry: FormatObjects builds one array of the present
 * state, while WriteFrame writes only what differs from the text remembered from earlier frames.
 * That memory belongs to the instance, so a new trace starts by writing every value it can format.
 */
#include <VistaKernel/VistaPropertyTrace.h>

#include <VistaAspects/VistaPropertyFunctor.h>
#include <VistaDataFlowNet/VdfnActionObject.h>
#include <VistaDataFlowNet/VdfnJson.h>
#include <VistaDataFlowNet/VdfnObjectRegistry.h>
#include <VistaDataFlowNet/VdfnValueTypeTable.h>

#include <ostream>

VistaPropertyTrace::VistaPropertyTrace(const VdfnObjectRegistry* pRegistry, std::ostream* pStream)
    : m_pRegistry(pRegistry), m_pStream(pStream) {}

bool VistaPropertyTrace::FormatValue(const IVdfnActionObject& rObject,
                                     const IVistaPropertyGetFunctor& rGetter,
                                     std::string& rstrJson) {
    // The cast finds getters that carry a value type; that type picks the table entry which reads
    // and formats the value. On false, rstrJson is left as it was.
    const auto* pTyped = dynamic_cast<const IVdfnActionObject::IActionGet*>(&rGetter);
    if (pTyped == nullptr)
        return false;
    const IVdfnValueType* pType = VdfnValueTypeTable::GetSingleton()->Find(pTyped->GetGetterType());
    if (pType == nullptr)
        return false;
    rstrJson = pType->GetterToJson(rObject, rGetter);
    return true;
}

std::string VistaPropertyTrace::FormatObjects(const VdfnObjectRegistry& rRegistry) {
    std::string strJson = "[";
    for (const std::string& strObject : rRegistry.GetObjectNames()) {
        const auto* pObject =
            dynamic_cast<const IVdfnActionObject*>(rRegistry.GetObject(strObject));
        if (pObject == nullptr)
            continue;
        // The text starts as "[", so a length above 1 means an object came before and a comma is
        // due.
        strJson += (strJson.size() > 1 ? ",{\"object\":" : "{\"object\":") +
                   VdfnJson::FormatString(strObject) + ",\"properties\":{";
        bool bFirst = true;
        for (const IVistaPropertyGetFunctor* pGetter : pObject->GetGetFunctors()) {
            std::string strValue;
            if (!FormatValue(*pObject, *pGetter, strValue))
                continue;
            strJson += (bFirst ? "" : ",") + VdfnJson::FormatString(pGetter->GetNameForNameable()) +
                       ":" + strValue;
            // Cleared only after a value is written, so a skipped getter leaves no stray comma. An
            // object without any formatted value still appears, with empty properties.
            bFirst = false;
        }
        strJson += "}}";
    }
    return strJson + "]";
}

void VistaPropertyTrace::WriteFrame(std::uint64_t nFrame, double dTime) {
    const std::string strPrefix = "{\"frame\":" + std::to_string(nFrame) +
                                  ",\"time\":" + VdfnJson::FormatNumber(dTime) + ",\"object\":";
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
            // Values are compared as JSON text: 1, 1, 2 over three frames gives lines for the
            // first and third only.
            auto itLast = m_mapLastValues.find({strObject, strProperty});
            if (itLast != m_mapLastValues.end() && itLast->second == strValue)
                continue;
            m_mapLastValues[{strObject, strProperty}] = strValue;
            *m_pStream << strPrefix << VdfnJson::FormatString(strObject)
                       << ",\"property\":" << VdfnJson::FormatString(strProperty)
                       << ",\"value\":" << strValue << "}\n";
            bWritten = true;
        }
    }
    if (bWritten)
        m_pStream->flush();
}
