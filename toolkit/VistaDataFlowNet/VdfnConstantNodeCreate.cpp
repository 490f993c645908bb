#include <VistaDataFlowNet/VdfnConstantNodeCreate.h>

#include <VistaAspects/VistaPropertyList.h>
#include <VistaBase/VistaExceptionBase.h>
#include <VistaDataFlowNet/VdfnConstantNode.h>

#include <cmath>
#include <limits>

IVdfnNode* VdfnConstantNodeCreate::CreateNode(const VistaPropertyList& oParams) const {
    const VistaPropertyList& oSubList =
        oParams.GetPropertyConstRef("param").GetPropertyListConstRef();
    const double dValue = oSubList.HasProperty("value") ? oSubList.GetDoubleValue("value") : 0.0;
    // The port carries a float: a value beyond its range has no float to become.
    if (std::isfinite(dValue) && std::fabs(dValue) > std::numeric_limits<float>::max())
        VISTA_THROW("property 'value': '" + oSubList.GetStringValue("value") +
                    "' lies beyond float range");
    return new VdfnConstantNode(static_cast<float>(dValue));
}
