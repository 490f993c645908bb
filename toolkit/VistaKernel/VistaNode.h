#pragma once

#include <osg/ref_ptr>

#include <string>

namespace osg {
class Node;
}

class VistaGroupNode;

// A node of the scene graph, wrapping the OpenSceneGraph node that renders it. Nodes are made and
// owned by VistaSG; nobody else deletes them.
class VistaNode {
public:
    VistaNode(const VistaNode&) = delete;
    VistaNode& operator=(const VistaNode&) = delete;
    virtual ~VistaNode();

    const std::string& GetName() const { return m_strName; }
    void SetName(const std::string& strName);

    VistaGroupNode* GetParent() const { return m_pParent; }
    osg::Node* GetOSGNode() const;

protected:
    explicit VistaNode(osg::Node* pOSGNode);

private:
    friend class VistaGroupNode;

    osg::ref_ptr<osg::Node> m_pOSGNode;
    VistaGroupNode* m_pParent = nullptr;
    std::string m_strName;
};
