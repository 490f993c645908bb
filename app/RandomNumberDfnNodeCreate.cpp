#include "RandomNumberDfnNodeCreate.h"

#include "RandomNumberDfnNode.h"

#include <VistaBase/VistaExceptionBase.h>
#include <VistaDataFlowNet/VdfnParameterReader.h>

#include <cmath>

IVdfnNode* RandomNumberDfnNodeCreate::CreateNode(const VistaPropertyList& oParams) const {
    // The node computes in float: an infinite or NaN bound would make every value infinite or NaN.
    const VdfnParameterReader oReader(oParams);
    const float fMin = oReader.GetFloat("min", 0.0f);
    const float fMax = oReader.GetFloat("max", 1.0f);
    // Only two configured bounds can lie so far apart that their float difference is infinite.
    if (!std::isfinite(fMax - fMin))
        VISTA_THROW("parameters 'min' and 'max': the range from '" + oReader.GetText("min") +
                    "' to '" + oReader.GetText("max") + "' exceeds float range");
    return new RandomNumberDfnNode(fMin, fMax);
}

std::optional<std::vector<VdfnParameterSpec>> RandomNumberDfnNodeCreate::GetParameters() const {
    return std::vector<VdfnParameterSpec>{{"min", "a finite number within float range", "0"},
                                          {"max", "a finite number within float range", "1"}};
}

RandomNumberDfnNodeCreate::~RandomNumberDfnNodeCreate() = default;
