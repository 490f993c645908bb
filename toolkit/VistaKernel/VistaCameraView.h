#pragma once

#include <VistaBase/VistaVector3D.h>

// Whether a camera placed by position, the point it looks at and up has a view: OpenSceneGraph's
// look-at needs a direction from the position to the point, and an up that is not along it,
// otherwise every frame shows the background only. The trackball manipulator copes with both.
class VistaCameraView {
public:
    enum eFault {
        FAULT_NONE,
        // The position is the point looked at.
        FAULT_NO_DIRECTION,
        // Up is parallel to the view direction, either way.
        FAULT_UP_ALONG_VIEW
    };

    static eFault FindFault(const VistaVector3D& v3Position, const VistaVector3D& v3LookAt,
                            const VistaVector3D& v3Up);
};
