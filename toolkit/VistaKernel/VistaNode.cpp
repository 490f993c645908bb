/*
 * Keeps a name both in the wrapper and on the OpenSceneGraph node it holds by reference count.
 */
#include <VistaKernel/VistaNode.h>

#include <osg/Node>

VistaNode::VistaNode(osg::Node* pOSGNode) : m_pOSGNode(pOSGNode) {}

VistaNode::~VistaNode() = default;

void VistaNode::SetName(const std::string& strName) {
    m_strName = strName;
    m_pOSGNode->setName(strName);
}

osg::Node* VistaNode::GetOSGNode() const {
    return m_pOSGNode.get();
}
