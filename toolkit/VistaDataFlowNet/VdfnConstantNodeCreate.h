#pragma once

#include <VistaDataFlowNet/VdfnNodeFactory.h>

// Makes "Constant" nodes. The parameter "value" is a number, 0 when it is missing; a value that is
// not a number throws the property list's VistaExceptionBase.
class VdfnConstantNodeCreate : public VdfnNodeFactory::IVdfnNodeCreator {
public:
    IVdfnNode* CreateNode(const VistaPropertyList& oParams) const override;
};
