/*
 * Parses graph XML and builds or rebuilds the graph, keeping description and graph in step;
 * Build() must come before Rebuild(), which dereferences the graph.
 */
#include "common/RebuiltGraph.h"

#include <VistaDataFlowNet/VdfnGraphBuilder.h>
#include <VistaDataFlowNet/VdfnGraphLoader.h>
#include <VistaDataFlowNet/VdfnNodeFactory.h>

void RebuiltGraph::Build(const std::string& strXml) {
    m_oDescription = VdfnGraphLoader::ParseString(strXml, "graph.xml");
    m_pGraph = VdfnGraphBuilder(VdfnNodeFactory::GetSingleton()).Build(m_oDescription);
}

VdfnGraphRebuilder::Result RebuiltGraph::Rebuild(const std::string& strXml) {
    VdfnGraphDescription oNew = VdfnGraphLoader::ParseString(strXml, "graph.xml");
    VdfnGraphRebuilder::Result oResult = VdfnGraphRebuilder(VdfnNodeFactory::GetSingleton())
                                             .Rebuild(*m_pGraph, m_oDescription, oNew);
    // On failure both members stay, so the next rebuild still compares against the description of
    // the running graph.
    if (oResult.pGraph != nullptr) {
        m_oDescription = std::move(oNew);
        m_pGraph = std::move(oResult.pGraph);
    }
    return oResult;
}
