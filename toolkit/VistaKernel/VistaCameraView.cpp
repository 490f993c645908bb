#include <VistaKernel/VistaCameraView.h>

VistaCameraView::eFault VistaCameraView::FindFault(const VistaVector3D& v3Position,
                                                   const VistaVector3D& v3LookAt,
                                                   const VistaVector3D& v3Up) {
    double adView[3];
    double adUp[3];
    for (int i = 0; i < 3; ++i) {
        adView[i] = static_cast<double>(v3LookAt[i]) - v3Position[i];
        adUp[i] = v3Up[i];
    }
    if (adView[0] == 0.0 && adView[1] == 0.0 && adView[2] == 0.0)
        return FAULT_NO_DIRECTION;
    double dCrossSquared = 0.0;
    double dViewSquared = 0.0;
    double dUpSquared = 0.0;
    for (int i = 0; i < 3; ++i) {
        const double dCross =
            adView[(i + 1) % 3] * adUp[(i + 2) % 3] - adView[(i + 2) % 3] * adUp[(i + 1) % 3];
        dCrossSquared += dCross * dCross;
        dViewSquared += adView[i] * adView[i];
        dUpSquared += adUp[i] * adUp[i];
    }
    // The sine of the angle between them below 1e-6: float rounding of values meant to be
    // parallel leaves about 1e-7, which gives a view turned by chance.
    const double dSineLimit = 1e-6;
    if (dCrossSquared <= dSineLimit * dSineLimit * dViewSquared * dUpSquared)
        return FAULT_UP_ALONG_VIEW;
    return FAULT_NONE;
}
