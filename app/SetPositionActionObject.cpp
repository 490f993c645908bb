#include "SetPositionActionObject.h"

#include "ActionFunctors.h"

#include <VistaBase/VistaVector3D.h>
#include <VistaKernel/VistaTransformNode.h>

namespace {
// Built before main, in this order: the functors take the class name from SsReflectionName. The
// property functor registry owns the functors; the arrays end with null, as property tables do.
const std::string SsReflectionName("SetPositionActionObject");

IVistaPropertySetFunctor* SaSetter[] = {
    new TActionSetFunctor<SetPositionActionObject, VistaVector3D, const VistaVector3D&>(
        &SetPositionActionObject::SetPosition, "position", SsReflectionName, "set position"),
    nullptr};

IVistaPropertyGetFunctor* SaGetter[] = {
    new TActionGetFunctor<SetPositionActionObject, VistaVector3D>(
        &SetPositionActionObject::GetPosition, "position", SsReflectionName, "return position"),
    nullptr};
} // namespace

SetPositionActionObject::SetPositionActionObject(VistaTransformNode* pTransform)
    : m_pTransform(pTransform) {}

SetPositionActionObject::~SetPositionActionObject() = default;

bool SetPositionActionObject::SetPosition(const VistaVector3D& v3Position) {
    // No equality short-cut: the node may have been moved by someone else since the last write.
    m_pTransform->SetTranslation(v3Position);
    return true;
}

VistaVector3D SetPositionActionObject::GetPosition() const {
    VistaVector3D v3Position(0.0f, 0.0f, 0.0f, 1.0f);
    m_pTransform->GetTranslation(v3Position);
    return v3Position;
}

std::string SetPositionActionObject::GetReflectionableType() const {
    return SsReflectionName;
}

int SetPositionActionObject::AddToBaseTypeList(std::list<std::string>& rList) const {
    const int n = IVdfnActionObject::AddToBaseTypeList(rList);
    rList.push_back("IVdfnActionObject");
    rList.push_back(SsReflectionName);
    return n + 2;
}
