#pragma once

#include <VistaDataFlowNet/VdfnArithmeticNode.h>
#include <VistaDataFlowNet/VdfnNodeFactory.h>

// Makes the nodes of one arithmetic operation; they take no parameters.
class VdfnArithmeticNodeCreate : public VdfnNodeFactory::IVdfnNodeCreator {
public:
    // The operation must outlive the creator, as those of VdfnArithmeticNode::GetOperations() do.
    explicit VdfnArithmeticNodeCreate(const VdfnArithmeticNode::Operation& rOperation);

    IVdfnNode* CreateNode(const VistaPropertyList& oParams) const override;
    std::optional<std::vector<VdfnParameterSpec>> GetParameters() const override;

private:
    const VdfnArithmeticNode::Operation& m_rOperation;
};
