#pragma once

#include <VistaBase/VistaColorRGB.h>

#include <osg/ref_ptr>

namespace osg {
class Geometry;
class Material;
} // namespace osg

// A lit mesh with one colour. Made by VistaGeometryFactory and owned by the scene graph.
class VistaGeometry {
public:
    explicit VistaGeometry(osg::Geometry* pOSGGeometry);
    VistaGeometry(const VistaGeometry&) = delete;
    VistaGeometry& operator=(const VistaGeometry&) = delete;
    virtual ~VistaGeometry();

    // Channels are passed on as given; the renderer clamps what it shows.
    virtual bool SetColor(const VistaColorRGB& oColor);
    VistaColorRGB GetColor() const { return m_oColor; }

    osg::Geometry* GetOSGGeometry() const;

private:
    osg::ref_ptr<osg::Geometry> m_pOSGGeometry;
    osg::ref_ptr<osg::Material> m_pMaterial;
    VistaColorRGB m_oColor;
};
