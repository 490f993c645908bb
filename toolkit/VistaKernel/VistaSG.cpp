/*
 * Builds the scene graph under one root: each new node enters the owning list first and is then
 * added to its parent, so callers get borrowed pointers they must not delete.
 */
#include <VistaKernel/VistaSG.h>

#include <VistaKernel/VistaGeomNode.h>
#include <VistaKernel/VistaGeometry.h>
#include <VistaKernel/VistaTransformNode.h>

#include <osg/Group>

VistaSG::VistaSG() {
    struct RootNode : VistaGroupNode {
        RootNode() : VistaGroupNode(new osg::Group) {}
    };
    m_pRoot = new RootNode;
    m_pRoot->SetName("root");
    m_vecNodes.emplace_back(m_pRoot);
}

// Defined here because deleting through the unique_ptr members needs the complete types. Members
// are destroyed in reverse order, so nodes go before geometries.
VistaSG::~VistaSG() = default;

VistaGroupNode* VistaSG::GetRoot() const {
    return m_pRoot;
}

VistaTransformNode* VistaSG::NewTransformNode(VistaGroupNode* pParent) {
    if (pParent == nullptr)
        return nullptr;
    return static_cast<VistaTransformNode*>(AdoptNode(pParent, new VistaTransformNode));
}

VistaGeomNode* VistaSG::NewGeomNode(VistaGroupNode* pParent, VistaGeometry* pGeometry) {
    // A null geometry is refused too, before any node is made.
    if (pParent == nullptr || pGeometry == nullptr)
        return nullptr;
    return static_cast<VistaGeomNode*>(AdoptNode(pParent, new VistaGeomNode(pGeometry)));
}

VistaGeometry* VistaSG::AdoptGeometry(VistaGeometry* pGeometry) {
    m_vecGeometries.emplace_back(pGeometry);
    return pGeometry;
}

VistaNode* VistaSG::AdoptNode(VistaGroupNode* pParent, VistaNode* pNode) {
    m_vecNodes.emplace_back(pNode);
    pParent->AddChild(pNode);
    return pNode;
}
