/*
 * Puts the geometry's OpenSceneGraph mesh under a new osg::Geode and gives that to VistaNode; the
 * geometry is dereferenced at once, so it must not be null.
 */
#include <VistaKernel/VistaGeomNode.h>

#include <VistaKernel/VistaGeometry.h>

#include <osg/Geode>
#include <osg/Geometry>

namespace {
osg::Geode* MakeGeode(VistaGeometry* pGeometry) {
    auto* pGeode = new osg::Geode;
    pGeode->addDrawable(pGeometry->GetOSGGeometry());
    return pGeode;
}
} // namespace

VistaGeomNode::VistaGeomNode(VistaGeometry* pGeometry)
    : VistaNode(MakeGeode(pGeometry)), m_pGeometry(pGeometry) {}

VistaGeomNode::~VistaGeomNode() = default;
