#pragma once

#include <VistaDataFlowNet/VdfnGraph.h>
#include <VistaDataFlowNet/VdfnGraphDescription.h>
#include <VistaDataFlowNet/VdfnGraphRebuilder.h>

#include <memory>
#include <string>

// A running graph made from XML text (named "graph.xml" in messages) through the factory's
// singleton, and rebuilt from new text as a reload does, keeping the nodes it can.
class RebuiltGraph {
public:
    // Throws as VdfnGraphBuilder::Build() does.
    void Build(const std::string& strXml);
    // On success the new graph runs from then on; otherwise the old one goes on.
    VdfnGraphRebuilder::Result Rebuild(const std::string& strXml);
    void Reset() { m_pGraph.reset(); }

    VdfnGraph* Get() const { return m_pGraph.get(); }
    VdfnGraph* operator->() const { return m_pGraph.get(); }

private:
    VdfnGraphDescription m_oDescription;
    std::unique_ptr<VdfnGraph> m_pGraph;
};
