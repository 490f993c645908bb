#pragma once

#include <VistaKernel/VistaGroupNode.h>

class VistaVector3D;

namespace osg {
class MatrixTransform;
}

// A group node that translates its children.
class VistaTransformNode : public VistaGroupNode {
public:
    ~VistaTransformNode() override;

    // Uses x, y and z; the fourth component is not part of a translation.
    virtual bool SetTranslation(const VistaVector3D& v3Translation);
    // Writes x, y and z and leaves the fourth component as the caller set it.
    virtual bool GetTranslation(VistaVector3D& v3Translation) const;

    osg::MatrixTransform* GetOSGTransform() const;

protected:
    friend class VistaSG;
    VistaTransformNode();
};
