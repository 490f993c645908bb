/*
 * Binds a graph node to a live object looked up by name. The creator only stores the registry
 * pointer and does each lookup when a node is made, so an object must be registered before
 * CreateNode() runs, not before the creator exists.
 */
#include <VistaDataFlowNet/VdfnActionNodeCreate.h>

#include <VistaBase/VistaDiagnostic.h>
#include <VistaBase/VistaExceptionBase.h>
#include <VistaDataFlowNet/VdfnActionNode.h>
#include <VistaDataFlowNet/VdfnActionObject.h>
#include <VistaDataFlowNet/VdfnObjectRegistry.h>
#include <VistaDataFlowNet/VdfnParameterReader.h>

VdfnActionNodeCreate::VdfnActionNodeCreate(VdfnObjectRegistry* pRegistry)
    : m_pRegistry(pRegistry) {}

IVdfnNode* VdfnActionNodeCreate::CreateNode(const VistaPropertyList& oParams) const {
    const std::string strObject = VdfnParameterReader(oParams).GetRequiredString("object");
    // Checked apart from the cast below, so that a misspelt name and an object of the wrong kind
    // give different messages. With objects a and b registered, the list reads "registered
    // objects: a, b".
    if (!m_pRegistry->HasObject(strObject)) {
        std::string strNames;
        for (const std::string& strName : m_pRegistry->GetObjectNames())
            strNames += (strNames.empty() ? "" : ", ") + strName;
        VISTA_THROW("unknown object " + VistaDiagnostic::Quoted(strObject) + " (" +
                    (strNames.empty() ? std::string("no objects are registered")
                                      : "registered objects: " + strNames) +
                    ")");
    }
    auto* pObject = dynamic_cast<IVdfnActionObject*>(m_pRegistry->GetObject(strObject));
    if (pObject == nullptr)
        VISTA_THROW("object " + VistaDiagnostic::Quoted(strObject) + " is not an action object");
    return new VdfnActionNode(pObject, strObject);
}

std::optional<std::vector<VdfnParameterSpec>> VdfnActionNodeCreate::GetParameters() const {
    return std::vector<VdfnParameterSpec>{{"object", "the name of a registered action object", ""}};
}

std::string VdfnActionNodeCreate::GetPortsOrigin() const {
    return "those of its object's properties";
}
