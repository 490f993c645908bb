#include <VistaInspector/VistaInspectorLayout.h>

#include <graphviz/gvc.h>
#include <graphviz/gvplugin.h>

extern "C" {
extern gvplugin_library_t gvplugin_dot_layout_LTX_library;
extern gvplugin_library_t gvplugin_core_LTX_library;
}

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace {
std::mutex SoGraphvizMutex;
// Layouts still running on their threads: while one is, the process may end, and the context
// it uses must then outlive the static objects.
std::atomic<int> SnLayoutsRunning{0};
std::mutex SoEngineMutex;
VistaInspectorLayout::Engine SfnEngine;

// Only the dot layout and the core renderers (SVG among them), linked in: without loading the
// installed plugins there is no Pango text layout either, whose font caches outlive every
// context (and which reads freed memory after a context is freed); text is measured with
// Graphviz's own font metrics instead.
lt_symlist_t SaBuiltins[] = {
    {"gvplugin_dot_layout_LTX_library", &gvplugin_dot_layout_LTX_library},
    {"gvplugin_core_LTX_library", &gvplugin_core_LTX_library},
    {nullptr, nullptr},
};

GVC_t* GetContext() {
    static const std::unique_ptr<GVC_t, void (*)(GVC_t*)> SpContext(gvContextPlugins(SaBuiltins, 0),
                                                                    [](GVC_t* pContext) {
                                                                        if (SnLayoutsRunning == 0)
                                                                            gvFreeContext(pContext);
                                                                    });
    return SpContext.get();
}

void Set(void* pObject, const char* pcName, const std::string& strValue) {
    agsafeset(pObject, const_cast<char*>(pcName), const_cast<char*>(strValue.c_str()),
              const_cast<char*>(""));
}
// Graphviz writes text that looks like an entity into the SVG as it stands, for the browser to
// read as the entity: written as "&amp;", every "&" shows as itself.
std::string WithAmpersandsEscaped(const std::string& strText) {
    std::string strEscaped;
    for (const char c : strText)
        strEscaped += c == '&' ? std::string("&amp;") : std::string(1, c);
    return strEscaped;
}
} // namespace

std::string VistaInspectorLayout::LayOut(const std::string& strDot,
                                         const std::vector<NodeMark>& vecMarks) {
    if (vecMarks.size() > SnMaxNodes)
        return std::string();
    const std::lock_guard<std::mutex> oLock(SoGraphvizMutex);
    // Graphviz would print its complaints on standard error; an empty picture says enough.
    agseterr(AGMAX);
    GVC_t* pContext = GetContext();
    std::unique_ptr<Agraph_t, int (*)(Agraph_t*)> pGraph(agmemread(strDot.c_str()), &agclose);
    if (pContext == nullptr || pGraph == nullptr)
        return std::string();
    // Room below the last nodes for the values the page writes under each node.
    Set(pGraph.get(), "pad", "0.3");
    for (std::size_t n = 0; n < vecMarks.size(); ++n) {
        const std::string strName = "g0n" + std::to_string(n);
        Agnode_t* pNode = agnode(pGraph.get(), const_cast<char*>(strName.c_str()), 0);
        if (pNode == nullptr)
            continue;
        Set(pNode, "id", vecMarks[n].strId);
        if (!vecMarks[n].strInvalidReason.empty()) {
            Set(pNode, "color", "red");
            Set(pNode, "fontcolor", "red");
            Set(pNode, "tooltip",
                "not valid: " + WithAmpersandsEscaped(vecMarks[n].strInvalidReason));
        }
    }
    std::string strSvg;
    if (gvLayout(pContext, pGraph.get(), "dot") == 0) {
        char* pcData = nullptr;
        unsigned int nLength = 0;
        if (gvRenderData(pContext, pGraph.get(), "svg", &pcData, &nLength) == 0)
            strSvg.assign(pcData, nLength);
        gvFreeRenderData(pcData);
        gvFreeLayout(pContext, pGraph.get());
    }
    return strSvg;
}

std::shared_future<std::string> VistaInspectorLayout::LayOutAside(std::string strDot,
                                                                  std::vector<NodeMark> vecMarks) {
    Engine fnEngine;
    {
        const std::lock_guard<std::mutex> oLock(SoEngineMutex);
        fnEngine = SfnEngine ? SfnEngine : Engine(&LayOut);
    }
    auto pTask = std::make_shared<std::packaged_task<std::string()>>(
        [fnEngine, strDot = std::move(strDot), vecMarks = std::move(vecMarks)]() {
            return fnEngine(strDot, vecMarks);
        });
    std::shared_future<std::string> oResult = pTask->get_future().share();
    ++SnLayoutsRunning;
    std::thread([pTask]() {
        (*pTask)();
        --SnLayoutsRunning;
    }).detach();
    return oResult;
}

void VistaInspectorLayout::SetEngineForTests(Engine fnEngine) {
    const std::lock_guard<std::mutex> oLock(SoEngineMutex);
    SfnEngine = std::move(fnEngine);
}
