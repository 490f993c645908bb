#pragma once

#include <memory>
#include <vector>

class VistaGeometry;
class VistaGeomNode;
class VistaGroupNode;
class VistaNode;
class VistaTransformNode;

// The scene graph: a root group and everything made under it. It owns every node and geometry it
// hands out and frees them on destruction. It needs no display: rendering is the kernel's.
class VistaSG {
public:
    VistaSG();
    VistaSG(const VistaSG&) = delete;
    VistaSG& operator=(const VistaSG&) = delete;
    virtual ~VistaSG();

    virtual VistaGroupNode* GetRoot() const;

    // Null when the parent is null.
    VistaTransformNode* NewTransformNode(VistaGroupNode* pParent);
    VistaGeomNode* NewGeomNode(VistaGroupNode* pParent, VistaGeometry* pGeometry);

    // Takes a geometry over; VistaGeometryFactory hands its products here.
    VistaGeometry* AdoptGeometry(VistaGeometry* pGeometry);

private:
    VistaNode* AdoptNode(VistaGroupNode* pParent, VistaNode* pNode);

    std::vector<std::unique_ptr<VistaGeometry>> m_vecGeometries;
    std::vector<std::unique_ptr<VistaNode>> m_vecNodes;
    VistaGroupNode* m_pRoot;
};
