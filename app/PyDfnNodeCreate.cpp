#include "PyDfnNodeCreate.h"

#include "PyDfnNode.h"

#include <VistaAspects/VistaPropertyList.h>

#include <cstdlib>
#include <iostream>

IVdfnNode* PyDfnNodeCreate::CreateNode(const VistaPropertyList& rParams) const {
    const VistaPropertyList& rNodeParams =
        rParams.GetPropertyConstRef("param").GetPropertyListConstRef();
    if (!rNodeParams.HasProperty("path")) {
        std::cerr << "PyDfnNodeCreate::CreateNode(): xml-param 'path' missing!" << std::endl;
        std::exit(-1);
    }
    return new PyDfnNode(rNodeParams.GetStringValue("path"));
}

std::optional<std::vector<VdfnParameterSpec>> PyDfnNodeCreate::GetParameters() const {
    return std::vector<VdfnParameterSpec>{{"path", "the script file", ""}};
}
