/*
 * Builds script nodes from a property list and brackets a graph rebuild with a copy of the
 * namespace the scripts share. BeginRebuild() has to run before the new nodes are made, because
 * making one runs its script, and EndRebuild() after them; the copy passes between the two in
 * m_pSavedNamespace. Both take the interpreter's lock themselves.
 */
#include "PyDfnNodeCreate.h"

#include "PyDfnNode.h"

#include <VistaAspects/VistaPropertyList.h>
#include <VistaBase/VistaExceptionBase.h>

namespace {
// The namespace all scripts run in; null with a Python exception set when there is none.
PyObject* GetSharedNamespace() {
    // Both calls return borrowed references, so callers must not release the result.
    PyObject* pMain = PyImport_AddModule("__main__");
    return pMain == nullptr ? nullptr : PyModule_GetDict(pMain);
}
} // namespace

PyDfnNodeCreate::~PyDfnNodeCreate() {
    // Only set between the two halves of a rebuild.
    if (m_pSavedNamespace != nullptr && Py_IsInitialized()) {
        const PyGILState_STATE eState = PyGILState_Ensure();
        Py_CLEAR(m_pSavedNamespace);
        PyGILState_Release(eState);
    }
}

IVdfnNode* PyDfnNodeCreate::CreateNode(const VistaPropertyList& rParams) const {
    const VistaPropertyList& rNodeParams =
        rParams.GetPropertyConstRef("param").GetPropertyListConstRef();
    PyDfnNode::Context oContext;
    oContext.strName = rParams.GetStringValue("name");
    if (rParams.HasProperty("type"))
        oContext.strType = rParams.GetStringValue("type");
    oContext.strGraphFile = rParams.GetStringValue("file");
    if (rParams.HasProperty("line"))
        oContext.nLine = rParams.GetIntValue("line");
    if (!rNodeParams.HasProperty("path")) {
        const char* pcMessage = "PyDfnNodeCreate::CreateNode(): xml-param 'path' missing!";
        if (PyDfnNode::GetReloading())
            VISTA_THROW(pcMessage);
        // Does not return, so the construction below is reached only with a path.
        PyDfnNode::ExitFatal(pcMessage, oContext, "");
    }
    return new PyDfnNode(rNodeParams.GetStringValue("path"), oContext);
}

std::vector<std::string> PyDfnNodeCreate::GetSourceFiles(const VistaPropertyList& rParams) const {
    if (!rParams.HasProperty("param"))
        return {};
    const VistaPropertyList& rNodeParams =
        rParams.GetPropertyConstRef("param").GetPropertyListConstRef();
    // No failure here, only an empty list: CreateNode() is what reports a missing path.
    if (!rNodeParams.HasProperty("path"))
        return {};
    // The file the node runs and every candidate before it, which would take its place once it
    // is there; while none is, all of them, so that the one made first is noticed.
    return PyDfnNode::GetScriptCandidatesLookedAt(rNodeParams.GetStringValue("path"),
                                                  rParams.GetStringValue("file"));
}

void PyDfnNodeCreate::BeginRebuild() {
    const PyGILState_STATE eState = PyGILState_Ensure();
    Py_CLEAR(m_pSavedNamespace);
    PyObject* pNamespace = GetSharedNamespace();
    // The copy is shallow: names bound anew are restored later, but an object changed in place
    // stays changed.
    m_pSavedNamespace = pNamespace == nullptr ? nullptr : PyDict_Copy(pNamespace);
    // Without a copy the rebuild still goes on, and EndRebuild() then leaves the namespace as it
    // is.
    if (m_pSavedNamespace == nullptr)
        PyErr_Clear();
    PyGILState_Release(eState);
}

void PyDfnNodeCreate::EndRebuild(bool bBuilt) {
    const PyGILState_STATE eState = PyGILState_Ensure();
    PyObject* pNamespace = GetSharedNamespace();
    if (!bBuilt && pNamespace != nullptr && m_pSavedNamespace != nullptr) {
        // Refilled in place, since functions defined by scripts hold this very dictionary as their
        // globals. Clearing first removes added names: with {a: 1} saved and {a: 2, b: 3} now, the
        // update alone would leave b behind.
        PyDict_Clear(pNamespace);
        if (PyDict_Update(pNamespace, m_pSavedNamespace) != 0)
            PyErr_Clear();
    }
    if (pNamespace == nullptr)
        PyErr_Clear();
    Py_CLEAR(m_pSavedNamespace);
    PyGILState_Release(eState);
}

std::optional<std::vector<VdfnParameterSpec>> PyDfnNodeCreate::GetParameters() const {
    return std::vector<VdfnParameterSpec>{{"path", "the script file", ""}};
}

std::string PyDfnNodeCreate::GetPortsOrigin() const {
    return "those its script registers";
}
