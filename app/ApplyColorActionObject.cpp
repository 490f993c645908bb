#include "ApplyColorActionObject.h"

#include "ActionFunctors.h"

#include <VistaBase/VistaColorRGB.h>
#include <VistaKernel/VistaGeometry.h>

namespace {
// Built before main, in this order: the functors take the class name from SsReflectionName. The
// property functor registry owns the functors; the arrays end with null, as property tables do.
const std::string SsReflectionName("ApplyColorActionObject");

IVistaPropertySetFunctor* SaSetter[] = {
    new TActionSetFunctor<ApplyColorActionObject, VistaVector3D, const VistaVector3D&>(
        &ApplyColorActionObject::SetColor, "color", SsReflectionName, "sets color"),
    nullptr};

IVistaPropertyGetFunctor* SaGetter[] = {
    new TActionGetFunctor<ApplyColorActionObject, VistaVector3D>(
        &ApplyColorActionObject::GetColor, "color", SsReflectionName, "returns color"),
    nullptr};
} // namespace

ApplyColorActionObject::ApplyColorActionObject(VistaGeometry* pGeometry)
    : m_pGeometry(pGeometry), m_v3Color(0.0f, 0.0f, 0.0f, 1.0f) {}

ApplyColorActionObject::~ApplyColorActionObject() = default;

bool ApplyColorActionObject::SetColor(const VistaVector3D& v3Color) {
    // Plain float comparison of all four components: -0 equals 0, NaN equals nothing. Before
    // the first write the geometry shows its own colour (the sphere starts white), so a first
    // write of the stored black is a change too.
    if (m_bApplied && v3Color == m_v3Color)
        return true;
    m_bApplied = true;
    m_v3Color = v3Color;
    // Unclamped: what a renderer makes of channels outside 0 to 1 is its own affair.
    m_pGeometry->SetColor(VistaColorRGB(v3Color[0], v3Color[1], v3Color[2]));
    Notify(-1);
    return true;
}

VistaVector3D ApplyColorActionObject::GetColor() const {
    return m_v3Color;
}

std::string ApplyColorActionObject::GetReflectionableType() const {
    return SsReflectionName;
}

int ApplyColorActionObject::AddToBaseTypeList(std::list<std::string>& rList) const {
    const int n = IVdfnActionObject::AddToBaseTypeList(rList);
    rList.push_back("IVdfnActionObject");
    rList.push_back(SsReflectionName);
    return n + 2;
}
