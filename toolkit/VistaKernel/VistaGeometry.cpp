/*
 * Keeps a mesh and its material together: the constructor attaches the material to the mesh's
 * state set once, and SetColor() later changes that same material, so the mesh data stays
 * untouched. The mesh passed in must not be null.
 */
#include <VistaKernel/VistaGeometry.h>

#include <osg/Geometry>
#include <osg/Material>

VistaGeometry::VistaGeometry(osg::Geometry* pOSGGeometry)
    : m_pOSGGeometry(pOSGGeometry), m_pMaterial(new osg::Material) {
    // Takes the colours from the material itself, not from vertex colours.
    m_pMaterial->setColorMode(osg::Material::OFF);
    m_pMaterial->setSpecular(osg::Material::FRONT_AND_BACK, osg::Vec4(0.0f, 0.0f, 0.0f, 1.0f));
    m_pOSGGeometry->getOrCreateStateSet()->setAttributeAndModes(m_pMaterial.get());
    SetColor(VistaColorRGB(0xFFFFFF));
}

VistaGeometry::~VistaGeometry() = default;

bool VistaGeometry::SetColor(const VistaColorRGB& oColor) {
    m_oColor = oColor;
    const osg::Vec4 v4Color(oColor.GetRed(), oColor.GetGreen(), oColor.GetBlue(), 1.0f);
    // Mostly diffuse, with a little ambient so the unlit side keeps a hint of the colour.
    m_pMaterial->setDiffuse(osg::Material::FRONT_AND_BACK, v4Color);
    m_pMaterial->setAmbient(osg::Material::FRONT_AND_BACK, v4Color * 0.2f);
    return true;
}

osg::Geometry* VistaGeometry::GetOSGGeometry() const {
    return m_pOSGGeometry.get();
}
