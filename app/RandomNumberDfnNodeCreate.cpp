#include "RandomNumberDfnNodeCreate.h"

#include "RandomNumberDfnNode.h"

#include <VistaAspects/VistaPropertyList.h>
#include <VistaBase/VistaExceptionBase.h>

#include <cmath>
#include <limits>

namespace {
// The node computes in float. A bound beyond float range has no float to become (the conversion
// would be undefined), and an infinite or NaN bound would make every value infinite or NaN.
float ReadBound(const VistaPropertyList& oParam, const std::string& strKey, float fDefault) {
    if (!oParam.HasProperty(strKey))
        return fDefault;
    const double dBound = oParam.GetDoubleValue(strKey);
    if (!std::isfinite(dBound) || std::fabs(dBound) > std::numeric_limits<float>::max())
        VISTA_THROW("property '" + strKey + "': '" + oParam.GetStringValue(strKey) +
                    "' is not a finite number within float range");
    return static_cast<float>(dBound);
}
} // namespace

IVdfnNode* RandomNumberDfnNodeCreate::CreateNode(const VistaPropertyList& oParams) const {
    const VistaPropertyList& oParam =
        oParams.GetPropertyConstRef("param").GetPropertyListConstRef();
    const float fMin = ReadBound(oParam, "min", 0.0f);
    const float fMax = ReadBound(oParam, "max", 1.0f);
    // Only two configured bounds can lie so far apart that their float difference is infinite.
    if (!std::isfinite(fMax - fMin))
        VISTA_THROW("properties 'min' and 'max': the range from '" + oParam.GetStringValue("min") +
                    "' to '" + oParam.GetStringValue("max") + "' exceeds float range");
    return new RandomNumberDfnNode(fMin, fMax);
}

RandomNumberDfnNodeCreate::~RandomNumberDfnNodeCreate() = default;
