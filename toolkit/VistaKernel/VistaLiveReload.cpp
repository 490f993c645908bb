/*
 * Turns file changes into rebuilt graphs. A graph's position in the caller's list is also its key
 * in the file watch and its index in m_vecDescriptions, so the three have to keep the same order.
 * ReloadChanged polls the watch and hands each due graph to Reload, which parses the file, asks
 * the check, widens the watch, rebuilds and only then replaces the stored description. A step that
 * fails returns early with its errors in the report, and the caller's graph stays in its place.
 */
#include <VistaKernel/VistaLiveReload.h>

#include <VistaBase/VistaExceptionBase.h>
#include <VistaDataFlowNet/VdfnGraph.h>
#include <VistaDataFlowNet/VdfnGraphBuilder.h>
#include <VistaDataFlowNet/VdfnGraphLoader.h>
#include <VistaDataFlowNet/VdfnGraphRebuilder.h>
#include <VistaDataFlowNet/VdfnNodeFactory.h>

#include <VistaAspects/VistaPropertyList.h>

#include <chrono>
#include <map>
#include <ostream>
#include <utility>

VistaLiveReload::VistaLiveReload(VdfnNodeFactory* pFactory)
    : m_pFactory(pFactory), m_oWatch(std::chrono::milliseconds(100)) {}

bool VistaLiveReload::Open(std::string& rstrError) {
    return m_oWatch.Open(rstrError);
}

void VistaLiveReload::SetCheck(Check fnCheck) {
    m_fnCheck = std::move(fnCheck);
}

// Uses the same keys as Watch, whose groups later replace these single-file ones.
// m_vecDescriptions is left alone, so ReloadChanged skips a graph until Watch has described it.
void VistaLiveReload::WatchGraphFiles(const std::vector<std::string>& vecFiles) {
    std::map<std::size_t, std::vector<std::string>> mapGroups;
    for (std::size_t n = 0; n < vecFiles.size(); ++n)
        mapGroups[n] = {vecFiles[n]};
    m_oWatch.SetFiles(mapGroups);
}

void VistaLiveReload::Watch(std::vector<VdfnGraphDescription> vecDescriptions) {
    m_vecDescriptions = std::move(vecDescriptions);
    std::map<std::size_t, std::vector<std::string>> mapGroups;
    for (std::size_t n = 0; n < m_vecDescriptions.size(); ++n)
        mapGroups[n] = GetFiles(m_vecDescriptions[n]);
    m_oWatch.SetFiles(mapGroups);
}

std::vector<std::string> VistaLiveReload::GetFiles(const VdfnGraphDescription& oDescription) const {
    std::vector<std::string> vecFiles{oDescription.strFile};
    for (const VdfnGraphDescription::Node& oNode : oDescription.vecNodes)
        for (std::string& strFile : m_pFactory->GetSourceFiles(
                 oNode.strType,
                 VdfnGraphBuilder::GetCreatorProperties(oNode, oDescription.strFile)))
            vecFiles.push_back(std::move(strFile));
    return vecFiles;
}

std::string VistaLiveReload::Report::GetText() const {
    if (bBuilt)
        return "reloaded " + strFile + ": " + std::to_string(nKept) + " nodes kept, " +
               std::to_string(nMade) + " made anew, " + std::to_string(nEdges) + " edges\n";
    std::string strText;
    for (const std::string& strError : vecErrors)
        strText += "reload failed: " + strError + "\n";
    return strText;
}

bool VistaLiveReload::ReloadChanged(std::vector<std::unique_ptr<VdfnGraph>>& rvecGraphs,
                                    std::ostream& rOut) {
    bool bReloaded = false;
    for (std::size_t nGraph : m_oWatch.Poll(VistaFileWatch::Clock::now())) {
        // Poll has already forgotten this change, so skipping the key drops it.
        if (nGraph >= rvecGraphs.size() || nGraph >= m_vecDescriptions.size())
            continue;
        std::unique_ptr<VdfnGraph> pNewGraph;
        Report oReport = Reload(*rvecGraphs[nGraph], nGraph, pNewGraph);
        // The old graph gave its kept nodes up to the new one and frees the rest.
        if (oReport.bBuilt)
            rvecGraphs[nGraph] = std::move(pNewGraph);
        rOut << oReport.GetText() << std::flush;
        // Replaces the report a caller may still hold from GetLastReport; when several graphs
        // reload in one call, the last one's remains.
        m_pLastReport = std::make_unique<Report>(std::move(oReport));
        bReloaded = true;
    }
    return bReloaded;
}

VistaLiveReload::Report VistaLiveReload::Reload(VdfnGraph& rGraph, std::size_t nGraph,
                                                std::unique_ptr<VdfnGraph>& rpNewGraph) {
    VdfnGraphDescription& rOld = m_vecDescriptions[nGraph];
    Report oReport;
    oReport.strFile = rOld.strFile;
    // Counted before anything can fail, so a refused reload has a number too.
    oReport.nReload = ++m_nReloads;
    VdfnGraphDescription oNew;
    try {
        oNew = VdfnGraphLoader::ParseFile(rOld.strFile);
    } catch (const VistaExceptionBase& e) {
        // The watch has not been touched yet, so the next save of the graph file tries again.
        oReport.vecErrors.push_back(e.what());
        return oReport;
    }
    // Before its files are watched: a refused version's files may be outputs the run writes all
    // the time, which would keep the graph from ever being quiet; the graph file stays watched.
    if (m_fnCheck) {
        std::vector<const VdfnGraphDescription*> vecGraphs;
        // Compared by address to swap in the new version at its own position: with three graphs
        // and nGraph 1, the check sees old 0, new 1, old 2.
        for (const VdfnGraphDescription& rDescription : m_vecDescriptions)
            vecGraphs.push_back(&rDescription == &rOld ? &oNew : &rDescription);
        std::string strError;
        if (!m_fnCheck(vecGraphs, strError)) {
            oReport.vecErrors.push_back(strError);
            return oReport;
        }
    }
    // The new version's scripts are watched before the rebuild reads them, so that a save
    // meanwhile reloads again; when it fails they stay watched, so that fixing one reloads.
    std::vector<std::string> vecFiles = GetFiles(rOld);
    for (std::string& strFile : GetFiles(oNew))
        vecFiles.push_back(std::move(strFile));
    // If the old version used script A and the new one uses B, both are watched now, along with
    // the graph file, which is listed twice but counts once.
    m_oWatch.SetFiles(nGraph, vecFiles);
    VdfnGraphRebuilder::Result oResult = VdfnGraphRebuilder(m_pFactory).Rebuild(rGraph, rOld, oNew);
    if (oResult.pGraph == nullptr) {
        oReport.vecErrors = std::move(oResult.vecErrors);
        return oReport;
    }
    oReport.bBuilt = true;
    oReport.nKept = oResult.nKept;
    oReport.nMade = oResult.nMade;
    oReport.nEdges = oResult.nEdges;
    rpNewGraph = std::move(oResult.pGraph);
    // Only after the rebuild, which needs the old description beside the new one; after a failure
    // rOld still describes the running graph.
    rOld = std::move(oNew);
    // Narrows the group to the new version's files, so a script that only the old one used no
    // longer triggers a reload. Read from rOld, as oNew has been moved from.
    m_oWatch.SetFiles(nGraph, GetFiles(rOld));
    return oReport;
}
