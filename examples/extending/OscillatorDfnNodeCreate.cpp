#include "OscillatorDfnNodeCreate.h"

#include "OscillatorDfnNode.h"

#include <VistaAspects/VistaPropertyList.h>

namespace {
float GetParameter(const VistaPropertyList& oParam, const std::string& strName, float fDefault) {
    return oParam.HasProperty(strName) ? static_cast<float>(oParam.GetDoubleValue(strName))
                                       : fDefault;
}
} // namespace

IVdfnNode* OscillatorDfnNodeCreate::CreateNode(const VistaPropertyList& oParams) const {
    // The attributes of <param>; an empty list when the node has none.
    const VistaPropertyList& oParam =
        oParams.GetPropertyConstRef("param").GetPropertyListConstRef();
    return new OscillatorDfnNode(GetParameter(oParam, "amplitude", 1.0f),
                                 GetParameter(oParam, "frequency", 1.0f),
                                 GetParameter(oParam, "offset", 0.0f));
}
