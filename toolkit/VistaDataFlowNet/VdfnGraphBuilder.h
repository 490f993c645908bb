#pragma once

#include <VistaBase/VistaDiagnostic.h>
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
// that depend on in-ports exist in time. Every problem is a VistaDiagnostic of the description's
// file; what a node's creator, PreparePorts() or SetInPort() throws is one too, naming the node,
// when it is a VistaExceptionBase or std::exception (anything else goes on as it is).
class VdfnGraphBuilder {
public:
    enum class eStop { AT_FIRST_ERROR, NEVER };

    explicit VdfnGraphBuilder(VdfnNodeFactory* pFactory);

    // Throws the first problem in line order, the one a collecting Build() lists first, as a
    // VistaDiagnosticException. It is found once every step of the build was done.
    std::unique_ptr<VdfnGraph> Build(const VdfnGraphDescription& oDescription) const;

    // Appends the problems to rvecProblems instead; the result is null when there was an error.
    // With eStop::NEVER every problem is reported, in line order, and a node that failed causes
    // no follow-on errors for its edges; with eStop::AT_FIRST_ERROR only the first in line order,
    // the one the throwing Build() throws.
    std::unique_ptr<VdfnGraph> Build(const VdfnGraphDescription& oDescription,
                                     std::vector<VistaDiagnostic>& rvecProblems,
                                     eStop eWhen = eStop::NEVER) const;

    // Reports every problem as its formatted line, in line order, and builds with nodes of an
    // earlier graph: where rvecKept[n] (by the description's node index) is not null, that node
    // stands for the description's node n instead of a new one; nodes past the end of rvecKept
    // are made anew. Kept nodes are bound to their new in-ports only once everything else was
    // built without a problem, and their ports are not prepared again; when anything failed they
    // are left as they were. The new graph owns the kept nodes: the caller releases them from the
    // earlier graph (VdfnGraph::ReleaseNode()) at once.
    std::unique_ptr<VdfnGraph> Build(const VdfnGraphDescription& oDescription,
                                     const std::vector<IVdfnNode*>& rvecKept,
                                     std::vector<std::string>& rvecErrors) const;

    // What the creator of a described node receives: "name", "type", with a file also where the
    // node stands ("file" and "line"), and, when the node has a <param> element, the sub-list
    // "param" with that element's attributes.
    static VistaPropertyList GetCreatorProperties(const VdfnGraphDescription::Node& oNode,
                                                  const std::string& strFile = std::string());

private:
    // With a null pvecProblems the first error is thrown; a null pvecKept keeps nothing.
    std::unique_ptr<VdfnGraph> BuildGraph(const VdfnGraphDescription& oDescription,
                                          const std::vector<IVdfnNode*>* pvecKept,
                                          std::vector<VistaDiagnostic>* pvecProblems) const;

    VdfnNodeFactory* m_pFactory;
};
