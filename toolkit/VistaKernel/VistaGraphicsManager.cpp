/*
 * Creates the scene graph at once and the viewer on demand, passing the viewer the graph's root
 * node to show.
 */
#include <VistaKernel/VistaGraphicsManager.h>

#include <VistaKernel/VistaGroupNode.h>
#include <VistaKernel/VistaSG.h>
#include <VistaKernel/VistaViewer.h>

VistaGraphicsManager::VistaGraphicsManager() : m_pSceneGraph(std::make_unique<VistaSG>()) {}

// Members are destroyed in reverse order of declaration, so the viewer goes before the scene graph
// it shows.
VistaGraphicsManager::~VistaGraphicsManager() = default;

VistaSG* VistaGraphicsManager::GetSceneGraph() const {
    return m_pSceneGraph.get();
}

VistaViewer* VistaGraphicsManager::GetViewer() const {
    return m_pViewer.get();
}

bool VistaGraphicsManager::OpenViewer(const VistaSystemConfig& oConfig, VdfnInputState* pInput,
                                      std::string& rstrError) {
    // Held locally until it opens, so a failed attempt leaves m_pViewer as it was.
    auto pViewer = std::make_unique<VistaViewer>();
    if (!pViewer->Open(oConfig, m_pSceneGraph->GetRoot()->GetOSGNode(), pInput, rstrError))
        return false;
    m_pViewer = std::move(pViewer);
    return true;
}

void VistaGraphicsManager::CloseViewer() {
    m_pViewer.reset();
}
