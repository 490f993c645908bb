#pragma once

#include <VistaBase/VistaVector3D.h>
#include <VistaDataFlowNet/VdfnActionObject.h>

#include <list>
#include <string>

class VistaGeometry;

// Lets graphs recolour a geometry through the property "color" (a VistaVector3D with red, green
// and blue in x, y and z). The first write, and every later one that changes the stored colour,
// recolours the geometry and notifies the observers; reading returns the last colour stored,
// never the geometry's: (0, 0, 0, 1) before the first write, whatever the geometry shows. The
// geometry belongs to the scene graph; this object never deletes it.
class ApplyColorActionObject : public IVdfnActionObject {
public:
    explicit ApplyColorActionObject(VistaGeometry* pGeometry);
    ~ApplyColorActionObject() override;

    // Always true. Writing the stored colour again changes nothing and notifies no one; a NaN
    // component never equals anything, so such a colour is applied on every write. The first
    // write is applied whatever it is: the geometry does not show the stored colour yet.
    bool SetColor(const VistaVector3D& v3Color);
    VistaVector3D GetColor() const;

    std::string GetReflectionableType() const override;
    int AddToBaseTypeList(std::list<std::string>& rList) const override;

private:
    VistaGeometry* m_pGeometry;
    VistaVector3D m_v3Color;
    bool m_bApplied = false;
};
