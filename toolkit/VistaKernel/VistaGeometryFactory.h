#pragma once

#include <VistaBase/VistaColorRGB.h>

class VistaGeometry;
class VistaSG;

// Makes geometries for one scene graph, which owns them.
class VistaGeometryFactory {
public:
    explicit VistaGeometryFactory(VistaSG* pSG);
    ~VistaGeometryFactory();

    // A UV sphere centred on the origin with nResolution segments around and nResolution / 2
    // from pole to pole (at least 3 and 2), with normals for lighting.
    VistaGeometry* CreateSphere(float fRadius, int nResolution, VistaColorRGB oColor);

private:
    VistaSG* m_pSG;
};
