#include "PyDfnNodeCreate.h"

#include "PyDfnNode.h"

#include <VistaDataFlowNet/VdfnParameterReader.h>

#include <cstdlib>
#include <iostream>

IVdfnNode* PyDfnNodeCreate::CreateNode(const VistaPropertyList& rParams) const {
    const VdfnParameterReader oReader(rParams);
    if (!oReader.Has("path")) {
        std::cerr << "PyDfnNodeCreate::CreateNode(): xml-param 'path' missing!" << std::endl;
        std::exit(-1);
    }
    return new PyDfnNode(oReader.GetText("path"));
}

const std::vector<VdfnParameterSpec>* PyDfnNodeCreate::GetParameters() const {
    static const std::vector<VdfnParameterSpec> SvecParameters{{"path", "the script file", ""}};
    return &SvecParameters;
}
