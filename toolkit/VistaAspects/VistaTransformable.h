#pragma once

class VistaVector3D;

// Something placed in space by a translation. The object registry accepts one beside each named
// object, so that tools can move registered objects directly.
class IVistaTransformable {
public:
    virtual ~IVistaTransformable() = default;
    virtual bool SetTranslation(const VistaVector3D& v3Translation) = 0;
    virtual bool GetTranslation(VistaVector3D& v3Translation) const = 0;
};
