#pragma once

#include <VistaDataFlowNet/VdfnGraph.h>
#include <VistaDataFlowNet/VdfnGraphDescription.h>

#include <memory>
#include <string>
#include <vector>

class IVdfnNode;
class VdfnNodeFactory;
class VistaPropertyList;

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

    // Reports every problem, as above, and builds with nodes of an earlier graph: where
    // rvecKept[n] (by the description's node index) is not null, that node stands for the
    // description's node n instead of a new one. Kept nodes are bound to their new in-ports only
    // once everything else was built without a problem, and their ports are not prepared again;
    // when anything failed they are left as they were. The new graph owns the kept nodes: the
    // caller releases them from the earlier graph (VdfnGraph::ReleaseNode()) at once.
    std::unique_ptr<VdfnGraph> Build(const VdfnGraphDescription& oDescription,
                                     const std::vector<IVdfnNode*>& rvecKept,
                                     std::vector<std::string>& rvecErrors) const;

    // What the creator of a described node receives: "name", "type" and, when the node has a
    // <param> element, the sub-list "param" with that element's attributes.
    static VistaPropertyList GetCreatorProperties(const VdfnGraphDescription::Node& oNode);

private:
    // With a null pvecErrors the first error is thrown; a null pvecKept keeps nothing.
    std::unique_ptr<VdfnGraph> BuildGraph(const VdfnGraphDescription& oDescription,
                                          const std::vector<IVdfnNode*>* pvecKept,
                                          std::vector<std::string>* pvecErrors) const;

    VdfnNodeFactory* m_pFactory;
};
