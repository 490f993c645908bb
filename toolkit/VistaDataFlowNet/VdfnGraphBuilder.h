#pragma once

#include <VistaDataFlowNet/VdfnGraphDescription.h>

#include <memory>
#include <string>
#include <vector>

class VdfnGraph;
class VdfnNodeFactory;

// Turns a description into a graph: creates the nodes through the factory (in file order, each
// named after creation), connects the edges, and orders the nodes for evaluation. Every error is a
// VistaExceptionBase whose message begins with "FILE:LINE: ".
class VdfnGraphBuilder {
public:
    explicit VdfnGraphBuilder(VdfnNodeFactory* pFactory);

    // Throws at the first problem.
    std::unique_ptr<VdfnGraph> Build(const VdfnGraphDescription& oDescription) const;

    // Reports every problem instead: each message goes to rvecErrors, a node that failed causes
    // no follow-on errors for its edges, and the result is null when anything was reported.
    std::unique_ptr<VdfnGraph> Build(const VdfnGraphDescription& oDescription,
                                     std::vector<std::string>& rvecErrors) const;

private:
    VdfnNodeFactory* m_pFactory;
};
