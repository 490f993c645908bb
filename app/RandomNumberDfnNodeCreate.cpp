#include "RandomNumberDfnNodeCreate.h"

#include "RandomNumberDfnNode.h"

#include <VistaAspects/VistaPropertyList.h>

IVdfnNode* RandomNumberDfnNodeCreate::CreateNode(const VistaPropertyList& oParams) const {
    const VistaPropertyList& oParam =
        oParams.GetPropertyConstRef("param").GetPropertyListConstRef();
    float fMin = 0.0f;
    if (oParam.HasProperty("min"))
        fMin = static_cast<float>(oParam.GetDoubleValue("min"));
    float fMax = 1.0f;
    if (oParam.HasProperty("max"))
        fMax = static_cast<float>(oParam.GetDoubleValue("max"));
    return new RandomNumberDfnNode(fMin, fMax);
}

RandomNumberDfnNodeCreate::~RandomNumberDfnNodeCreate() = default;
