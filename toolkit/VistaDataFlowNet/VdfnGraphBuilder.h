#pragma once

#include <VistaBase/VistaDiagnostic.h>
#include <VistaDataFlowNet/VdfnGraph.h>
#include <VistaDataFlowNet/VdfnGraphDescription.h>

#include <memory>
#include <string>
#include <vector>

class VdfnNodeFactory;

// Turns a description into a graph: creates the nodes through the factory (in file order, each
// named after creation), orders them for evaluation, and connects the edges. A node's in-ports are
// bound before its PreparePorts() runs and before its own out-ports are connected, so out-ports
// that depend on in-ports exist in time. Every problem is a VistaDiagnostic of the description's
// file.
class VdfnGraphBuilder {
public:
    enum class eStop { AT_FIRST_ERROR, NEVER };

    explicit VdfnGraphBuilder(VdfnNodeFactory* pFactory);

    // Throws the first problem as a VistaDiagnosticException.
    std::unique_ptr<VdfnGraph> Build(const VdfnGraphDescription& oDescription) const;

    // Appends the problems to rvecProblems instead; the result is null when there was an error.
    // With eStop::NEVER every problem is reported, in line order, and a node that failed causes
    // no follow-on errors for its edges; with eStop::AT_FIRST_ERROR only the first found, the one
    // the throwing Build() throws.
    std::unique_ptr<VdfnGraph> Build(const VdfnGraphDescription& oDescription,
                                     std::vector<VistaDiagnostic>& rvecProblems,
                                     eStop eWhen = eStop::NEVER) const;

private:
    // With a null pvecProblems the first error is thrown.
    std::unique_ptr<VdfnGraph> BuildGraph(const VdfnGraphDescription& oDescription,
                                          std::vector<VistaDiagnostic>* pvecProblems) const;

    VdfnNodeFactory* m_pFactory;
};
