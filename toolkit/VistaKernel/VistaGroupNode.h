/*
 * Keeps child nodes in the order they were added, next to the OpenSceneGraph group that holds
 * their counterparts.
 */
#pragma once

#include <VistaKernel/VistaNode.h>

#include <vector>

namespace osg {
class Group;
}

// A node with children. Children are attached by VistaSG::New...(parent, ...).
class VistaGroupNode : public VistaNode {
public:
    ~VistaGroupNode() override;

    bool AddChild(VistaNode* pChild);
    std::size_t GetNumChildren() const { return m_vecChildren.size(); }
    // Throws std::out_of_range when nIndex is GetNumChildren() or more.
    VistaNode* GetChild(std::size_t nIndex) const { return m_vecChildren.at(nIndex); }

    osg::Group* GetOSGGroup() const;

protected:
    friend class VistaSG;
    explicit VistaGroupNode(osg::Group* pOSGGroup);

private:
    // Not deleted by this class.
    std::vector<VistaNode*> m_vecChildren;
};
