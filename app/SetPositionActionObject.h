#pragma once

#include <VistaDataFlowNet/VdfnActionObject.h>

#include <list>
#include <string>

class VistaTransformNode;
class VistaVector3D;

// Lets graphs move a scene transform node through the property "position" (a VistaVector3D): the
// value goes to the node's translation on every write, and every read asks the node. The node
// belongs to the scene graph; this object never deletes it.
class SetPositionActionObject : public IVdfnActionObject {
public:
    explicit SetPositionActionObject(VistaTransformNode* pTransform);
    ~SetPositionActionObject() override;

    // Always true: there is nothing the caller could do about a refused translation.
    bool SetPosition(const VistaVector3D& v3Position);
    VistaVector3D GetPosition() const;

    std::string GetReflectionableType() const override;
    int AddToBaseTypeList(std::list<std::string>& rList) const override;

private:
    VistaTransformNode* m_pTransform;
};
