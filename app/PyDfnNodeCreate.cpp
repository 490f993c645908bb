#include "PyDfnNodeCreate.h"

#include "PyDfnNode.h"

#include <VistaAspects/VistaPropertyList.h>

IVdfnNode* PyDfnNodeCreate::CreateNode(const VistaPropertyList& rParams) const {
    const VistaPropertyList& rNodeParams =
        rParams.GetPropertyConstRef("param").GetPropertyListConstRef();
    PyDfnNode::Context oContext;
    oContext.strName = rParams.GetStringValue("name");
    if (rParams.HasProperty("type"))
        oContext.strType = rParams.GetStringValue("type");
    oContext.strGraphFile = rParams.GetStringValue("file");
    if (rParams.HasProperty("line"))
        oContext.nLine = rParams.GetIntValue("line");
    if (!rNodeParams.HasProperty("path"))
        PyDfnNode::ExitFatal("PyDfnNodeCreate::CreateNode(): xml-param 'path' missing!", oContext,
                             "");
    return new PyDfnNode(rNodeParams.GetStringValue("path"), oContext);
}

std::optional<std::vector<VdfnParameterSpec>> PyDfnNodeCreate::GetParameters() const {
    return std::vector<VdfnParameterSpec>{{"path", "the script file", ""}};
}

std::string PyDfnNodeCreate::GetPortsOrigin() const {
    return "those its script registers";
}
