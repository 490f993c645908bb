#include <VistaDataFlowNet/VdfnActionNodeCreate.h>

#include <VistaAspects/VistaPropertyList.h>
#include <VistaBase/VistaExceptionBase.h>
#include <VistaDataFlowNet/VdfnActionNode.h>
#include <VistaDataFlowNet/VdfnActionObject.h>
#include <VistaDataFlowNet/VdfnObjectRegistry.h>

VdfnActionNodeCreate::VdfnActionNodeCreate(VdfnObjectRegistry* pRegistry)
    : m_pRegistry(pRegistry) {}

IVdfnNode* VdfnActionNodeCreate::CreateNode(const VistaPropertyList& oParams) const {
    const VistaPropertyList& oSubList =
        oParams.GetPropertyConstRef("param").GetPropertyListConstRef();
    if (!oSubList.HasProperty("object"))
        VISTA_THROW("the parameter 'object' is missing");
    const std::string strObject = oSubList.GetStringValue("object");
    if (!m_pRegistry->HasObject(strObject)) {
        std::string strNames;
        for (const std::string& strName : m_pRegistry->GetObjectNames())
            strNames += (strNames.empty() ? "" : ", ") + strName;
        VISTA_THROW("unknown object '" + strObject + "' (" +
                    (strNames.empty() ? std::string("no objects are registered")
                                      : "registered objects: " + strNames) +
                    ")");
    }
    auto* pObject = dynamic_cast<IVdfnActionObject*>(m_pRegistry->GetObject(strObject));
    if (pObject == nullptr)
        VISTA_THROW("object '" + strObject + "' is not an action object");
    return new VdfnActionNode(pObject);
}
