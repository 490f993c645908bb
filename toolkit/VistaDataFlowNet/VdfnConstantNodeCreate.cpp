#include <VistaDataFlowNet/VdfnConstantNodeCreate.h>

#include <VistaAspects/VistaPropertyList.h>
#include <VistaDataFlowNet/VdfnConstantNode.h>

IVdfnNode* VdfnConstantNodeCreate::CreateNode(const VistaPropertyList& oParams) const {
    const VistaPropertyList& oSubList =
        oParams.GetPropertyConstRef("param").GetPropertyListConstRef();
    const double dValue = oSubList.HasProperty("value") ? oSubList.GetDoubleValue("value") : 0.0;
    return new VdfnConstantNode(static_cast<float>(dValue));
}
