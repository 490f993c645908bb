#include <VistaDataFlowNet/VdfnSineNodeCreate.h>

#include <VistaAspects/VistaPropertyList.h>
#include <VistaBase/VistaExceptionBase.h>
#include <VistaDataFlowNet/VdfnSineNode.h>

#include <cmath>
#include <limits>
#include <utility>

IVdfnNode* VdfnSineNodeCreate::CreateNode(const VistaPropertyList& oParams) const {
    const VistaPropertyList& oSubList =
        oParams.GetPropertyConstRef("param").GetPropertyListConstRef();
    VdfnSineNode::Wave oWave;
    const std::pair<const char*, float*> aParams[] = {{"amplitude", &oWave.fAmplitude},
                                                      {"frequency", &oWave.fFrequency},
                                                      {"phase", &oWave.fPhase},
                                                      {"offset", &oWave.fOffset}};
    for (const auto& [pcName, pfValue] : aParams) {
        if (!oSubList.HasProperty(pcName))
            continue;
        const double dValue = oSubList.GetDoubleValue(pcName);
        // A wave needs finite numbers; NaN and the infinities parse but describe none.
        if (!(std::fabs(dValue) <= std::numeric_limits<float>::max()))
            VISTA_THROW(std::string("property '") + pcName + "': '" +
                        oSubList.GetStringValue(pcName) + "' is not a finite float");
        *pfValue = static_cast<float>(dValue);
    }
    return new VdfnSineNode(oWave);
}
