#pragma once

#include <memory>
#include <string>

class VdfnInputState;
class VistaSG;
class VistaViewer;
struct VistaSystemConfig;

// The kernel's graphics: the scene graph, which exists from the start and needs no display, and
// the viewer that shows it, which exists once OpenViewer() succeeded. It owns both.
class VistaGraphicsManager {
public:
    VistaGraphicsManager();
    VistaGraphicsManager(const VistaGraphicsManager&) = delete;
    VistaGraphicsManager& operator=(const VistaGraphicsManager&) = delete;
    ~VistaGraphicsManager();

    VistaSG* GetSceneGraph() const;
    // Null until OpenViewer() succeeded.
    VistaViewer* GetViewer() const;

    // False with a one-line message; no viewer exists then. The viewer hands the window's
    // events to pInput (shared, not owned; may be null).
    bool OpenViewer(const VistaSystemConfig& oConfig, VdfnInputState* pInput,
                    std::string& rstrError);
    void CloseViewer();

private:
    std::unique_ptr<VistaSG> m_pSceneGraph;
    std::unique_ptr<VistaViewer> m_pViewer;
};
