#pragma once

#include <VistaDataFlowNet/VdfnGraph.h>
#include <VistaDataFlowNet/VdfnGraphDescription.h>

#include <memory>
#include <string>
#include <vector>

class VdfnNodeFactory;

// Turns a description into a graph: creates the nodes through the factory (in file order, each
// named after creation), orders them for evaluation, and connects the edges. A node's in-ports are
// bound before its PreparePorts() runs and before its own out-ports are connected, so out-ports
// that depend on in-ports exist in time. Every error is a VistaExceptionBase whose message begins
// with "FILE:LINE: ".
class VdfnGraphBuilder {
public:
    explicit VdfnGraphBuilder(VdfnNodeFactory* pFactory);

    // Throws at the first problem.
    std::unique_ptr<VdfnGraph> Build(const VdfnGraphDescription& oDescription) const;

    // Reports every problem instead: the messages go to rvecErrors in line order, a node that
    // failed causes no follow-on errors for its edges, and the result is null when anything was
    // reported.
    std::unique_ptr<VdfnGraph> Build(const VdfnGraphDescription& oDescription,
                                     std::vector<std::string>& rvecErrors) const;

private:
    // With a null pvecErrors the first error is thrown.
    std::unique_ptr<VdfnGraph> BuildGraph(const VdfnGraphDescription& oDescription,
                                          std::vector<std::string>* pvecErrors) const;

    VdfnNodeFactory* m_pFactory;
};
