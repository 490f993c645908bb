#include <VistaInspector/VistaInspectorLayout.h>

#include <graphviz/gvc.h>

#include <memory>
#include <mutex>

namespace {
std::mutex SoGraphvizMutex;

void Set(void* pObject, const char* pcName, const std::string& strValue) {
    agsafeset(pObject, const_cast<char*>(pcName), const_cast<char*>(strValue.c_str()),
              const_cast<char*>(""));
}
} // namespace

std::string VistaInspectorLayout::LayOut(const std::string& strDot,
                                         const std::vector<NodeMark>& vecMarks) {
    if (vecMarks.size() > SnMaxNodes)
        return std::string();
    const std::lock_guard<std::mutex> oLock(SoGraphvizMutex);
    std::unique_ptr<GVC_t, int (*)(GVC_t*)> pContext(gvContext(), &gvFreeContext);
    std::unique_ptr<Agraph_t, int (*)(Agraph_t*)> pGraph(agmemread(strDot.c_str()), &agclose);
    if (pContext == nullptr || pGraph == nullptr)
        return std::string();
    for (std::size_t n = 0; n < vecMarks.size(); ++n) {
        const std::string strName = "n" + std::to_string(n);
        Agnode_t* pNode = agnode(pGraph.get(), const_cast<char*>(strName.c_str()), 0);
        if (pNode == nullptr)
            continue;
        Set(pNode, "id", vecMarks[n].strId);
        if (!vecMarks[n].strInvalidReason.empty()) {
            Set(pNode, "color", "red");
            Set(pNode, "fontcolor", "red");
            Set(pNode, "tooltip", "not valid: " + vecMarks[n].strInvalidReason);
        }
    }
    std::string strSvg;
    if (gvLayout(pContext.get(), pGraph.get(), "dot") == 0) {
        char* pcData = nullptr;
        unsigned int nLength = 0;
        if (gvRenderData(pContext.get(), pGraph.get(), "svg", &pcData, &nLength) == 0)
            strSvg.assign(pcData, nLength);
        gvFreeRenderData(pcData);
        gvFreeLayout(pContext.get(), pGraph.get());
    }
    return strSvg;
}
