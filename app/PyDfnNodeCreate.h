#pragma once

// Python.h comes first: it sets feature macros the standard headers must see.
#include <Python.h>

#include <VistaDataFlowNet/VdfnNodeFactory.h>

// The creator of "Python" nodes: reads the script path from the parameter "path" and builds a
// PyDfnNode that runs it, telling it its name, type, graph file and line (the properties "name",
// "type", "file" and "line", where given). A missing "path" ends the process, or, when PyDfnNode
// failures do not end it, throws a VistaExceptionBase with the message. The caller owns the node.
//
// All Python nodes share the interpreter's __main__ namespace, beyond any one graph: a rebuild
// saves it at the start and puts it back when the rebuild failed, so that a script that ran for
// a graph which was then not built leaves nothing behind.
class PyDfnNodeCreate : public VdfnNodeFactory::IVdfnNodeCreator {
public:
    PyDfnNodeCreate() = default;
    PyDfnNodeCreate(const PyDfnNodeCreate&) = delete;
    PyDfnNodeCreate& operator=(const PyDfnNodeCreate&) = delete;
    ~PyDfnNodeCreate() override;

    IVdfnNode* CreateNode(const VistaPropertyList& rParams) const override;
    std::optional<std::vector<VdfnParameterSpec>> GetParameters() const override;
    std::string GetPortsOrigin() const override;
    // The script a start would run and the candidates before it (see
    // PyDfnNode::GetScriptCandidatesLookedAt()).
    std::vector<std::string> GetSourceFiles(const VistaPropertyList& rParams) const override;
    void BeginRebuild() override;
    void EndRebuild(bool bBuilt) override;

private:
    // A copy of the namespace while a rebuild runs.
    PyObject* m_pSavedNamespace = nullptr;
};
