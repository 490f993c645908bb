/*
 * Keeps a group node's translation in the matrix of its osg::MatrixTransform, which both accessors
 * reach through GetOSGTransform(), with no second copy here to keep in step.
 */
#include <VistaKernel/VistaTransformNode.h>

#include <VistaBase/VistaVector3D.h>

#include <osg/MatrixTransform>

VistaTransformNode::VistaTransformNode() : VistaGroupNode(new osg::MatrixTransform) {}

VistaTransformNode::~VistaTransformNode() = default;

bool VistaTransformNode::SetTranslation(const VistaVector3D& v3Translation) {
    osg::MatrixTransform* pTransform = GetOSGTransform();
    // Edits a copy of the whole matrix, so that any rotation or scale in it survives; setMatrix()
    // also marks the bounds for recomputing.
    osg::Matrix oMatrix = pTransform->getMatrix();
    oMatrix.setTrans(v3Translation[0], v3Translation[1], v3Translation[2]);
    pTransform->setMatrix(oMatrix);
    return true;
}

bool VistaTransformNode::GetTranslation(VistaVector3D& v3Translation) const {
    const osg::Vec3d v3Trans = GetOSGTransform()->getMatrix().getTrans();
    v3Translation[0] = static_cast<float>(v3Trans.x());
    v3Translation[1] = static_cast<float>(v3Trans.y());
    v3Translation[2] = static_cast<float>(v3Trans.z());
    return true;
}

osg::MatrixTransform* VistaTransformNode::GetOSGTransform() const {
    // Unchecked cast: relies on the constructor having given the base class a MatrixTransform.
    return static_cast<osg::MatrixTransform*>(GetOSGNode());
}
