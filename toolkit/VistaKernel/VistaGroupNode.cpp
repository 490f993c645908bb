/*
 * Attaches a child in both trees at once, the OpenSceneGraph group and the node's own list.
 */
#include <VistaKernel/VistaGroupNode.h>

#include <osg/Group>

VistaGroupNode::VistaGroupNode(osg::Group* pOSGGroup) : VistaNode(pOSGGroup) {}

VistaGroupNode::~VistaGroupNode() = default;

bool VistaGroupNode::AddChild(VistaNode* pChild) {
    // Refusing a node that has a parent keeps it from being listed twice.
    if (pChild == nullptr || pChild->m_pParent != nullptr || pChild == this)
        return false;
    GetOSGGroup()->addChild(pChild->GetOSGNode());
    m_vecChildren.push_back(pChild);
    pChild->m_pParent = this;
    return true;
}

osg::Group* VistaGroupNode::GetOSGGroup() const {
    return GetOSGNode()->asGroup();
}
