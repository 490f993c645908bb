#include <VistaDataFlowNet/VdfnKeyboardNodeCreate.h>

#include <VistaAspects/VistaPropertyList.h>
#include <VistaBase/VistaExceptionBase.h>
#include <VistaDataFlowNet/VdfnInputState.h>
#include <VistaDataFlowNet/VdfnKeyboardNode.h>

VdfnKeyboardNodeCreate::VdfnKeyboardNodeCreate(const VdfnInputState* pInput) : m_pInput(pInput) {}

IVdfnNode* VdfnKeyboardNodeCreate::CreateNode(const VistaPropertyList& oParams) const {
    const VistaPropertyList& oSubList =
        oParams.GetPropertyConstRef("param").GetPropertyListConstRef();
    if (!oSubList.HasProperty("key"))
        VISTA_THROW("the parameter 'key' is missing");
    int nKey = 0;
    std::string strError;
    if (!VdfnInputState::ParseKeyName(oSubList.GetStringValue("key"), nKey, strError))
        VISTA_THROW("property 'key': " + strError);
    return new VdfnKeyboardNode(m_pInput, nKey);
}
