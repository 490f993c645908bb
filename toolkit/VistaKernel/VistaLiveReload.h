#pragma once

#include <VistaKernel/VistaFileWatch.h>

#include <VistaDataFlowNet/VdfnGraphDescription.h>

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

class VdfnGraph;
class VdfnNodeFactory;

// Reloads running graphs when their files change on disk (--watch): every graph file and the
// files its nodes are made from (scripts) are watched, and between two frames each graph whose
// files changed and then stayed unchanged for about 100 ms is read and rebuilt, keeping the
// nodes that did not change (VdfnGraphRebuilder). A graph that cannot be read or built keeps
// running as it was. Each reload writes one line, or one line per problem.
class VistaLiveReload {
public:
    // The outcome of one reload.
    struct Report {
        std::string strFile;
        bool bBuilt = false;
        std::size_t nKept = 0;
        std::size_t nMade = 0;
        std::size_t nEdges = 0;
        // Each beginning with "FILE:LINE: ", but for what the check (SetCheck()) refused.
        std::vector<std::string> vecErrors;
        // How many reloads there were, this one included.
        std::size_t nReload = 0;

        // What the reload wrote: the "reloaded" line, or one "reload failed: " line per
        // problem, each ending in a line end.
        std::string GetText() const;
    };

    explicit VistaLiveReload(VdfnNodeFactory* pFactory);

    // False, with a message, when files cannot be watched.
    bool Open(std::string& rstrError);

    // What a start would refuse about the graphs: given the descriptions of every graph as a
    // reload would leave them (the reloaded one's new, in the graphs' order), false with one
    // line refuses the reload, as one that cannot be built is, before the new version is built.
    using Check = std::function<bool(const std::vector<const VdfnGraphDescription*>& vecGraphs,
                                     std::string& rstrError)>;
    void SetCheck(Check fnCheck);

    // The graph files, in the graphs' order, before they are read: a change from then on
    // reloads.
    void WatchGraphFiles(const std::vector<std::string>& vecFiles);

    // The descriptions the graphs are built from, in the graphs' order, before they are built,
    // so that a change of a script after the graph named it reloads.
    void Watch(std::vector<VdfnGraphDescription> vecDescriptions);

    // Rebuilds the graphs whose files changed, replacing them in rvecGraphs (in the order
    // Watch() was given); writes "reloaded FILE: N nodes kept, M made anew, K edges" for each
    // one rebuilt, and each problem of one that was not after "reload failed: ". True when it
    // reloaded anything, successfully or not.
    bool ReloadChanged(std::vector<std::unique_ptr<VdfnGraph>>& rvecGraphs, std::ostream& rOut);

    // Null before the first reload.
    const Report* GetLastReport() const { return m_pLastReport.get(); }
    // The descriptions of the graphs as they run now, after every reload that built.
    const std::vector<VdfnGraphDescription>& GetDescriptions() const { return m_vecDescriptions; }

private:
    std::vector<std::string> GetFiles(const VdfnGraphDescription& oDescription) const;
    Report Reload(VdfnGraph& rGraph, std::size_t nGraph, std::unique_ptr<VdfnGraph>& rpNewGraph);

    VdfnNodeFactory* m_pFactory;
    VistaFileWatch m_oWatch;
    std::vector<VdfnGraphDescription> m_vecDescriptions;
    std::unique_ptr<Report> m_pLastReport;
    Check m_fnCheck;
    std::size_t m_nReloads = 0;
};
