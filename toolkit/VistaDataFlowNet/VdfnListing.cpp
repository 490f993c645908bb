/*
 * Writes the node types of the factory and then the action objects of the registry as indented
 * text. For a node type the parameters come first, because the required ones found there decide
 * how its ports can be described. Where neither the creator nor a required parameter settles that,
 * a node is made for a moment and its ports are read. For an action object the set and get
 * functors are merged by property name before printing.
 */
#include <VistaDataFlowNet/VdfnListing.h>

#include <VistaAspects/VistaPropertyList.h>
#include <VistaDataFlowNet/VdfnActionObject.h>
#include <VistaDataFlowNet/VdfnNode.h>
#include <VistaDataFlowNet/VdfnNodeFactory.h>
#include <VistaDataFlowNet/VdfnObjectRegistry.h>
#include <VistaDataFlowNet/VdfnPort.h>
#include <VistaDataFlowNet/VdfnPortTypeCompare.h>
#include <VistaDataFlowNet/VdfnValueTypeTable.h>

#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {
std::string TypeName(const std::type_info& oType) {
    return VdfnValueTypeTable::GetSingleton()->GetTypeName(oType);
}

// An empty list gives "none", so a line never ends after its colon.
std::string Joined(const std::vector<std::string>& vecItems) {
    if (vecItems.empty())
        return "none";
    std::string strJoined;
    for (const std::string& strItem : vecItems)
        strJoined += (strJoined.empty() ? "" : ", ") + strItem;
    return strJoined;
}

void WriteParameters(const std::optional<std::vector<VdfnParameterSpec>>& oSpecs,
                     std::vector<std::string>& rvecRequired, std::ostream& os) {
    // rvecRequired stays empty here, so the caller still tries to make a node and read its ports.
    if (!oSpecs) {
        os << "    parameters: not declared (it is handed every <param> attribute)\n";
        return;
    }
    std::vector<std::string> vecShown;
    for (const VdfnParameterSpec& rSpec : *oSpecs) {
        // An empty default means required. The name is collected in quotes, ready for the caller's
        // message about ports that are not yet known.
        if (rSpec.strDefault.empty())
            rvecRequired.push_back("'" + rSpec.strName + "'");
        vecShown.push_back(
            rSpec.strName + " (" + rSpec.strTakes + "; " +
            (rSpec.strDefault.empty() ? std::string("required") : "default " + rSpec.strDefault) +
            ")");
    }
    os << "    parameters: " << Joined(vecShown) << '\n';
}

// The ports of a node made with no parameters; false when the creator made none.
bool WritePorts(const VdfnNodeFactory& rFactory, const std::string& strType, std::ostream& os) {
    // Shaped like the properties of a real node, with its type and a "param" list, but with that
    // list empty.
    VistaPropertyList oProperties;
    oProperties.SetValue("type", strType);
    oProperties.SetPropertyListValue("param", VistaPropertyList());
    std::unique_ptr<IVdfnNode> pNode;
    // A creator that cannot work without parameters may throw; that counts as ports not known and
    // does not end the listing.
    try {
        pNode.reset(rFactory.CreateNode(strType, oProperties));
    } catch (const std::exception&) {
        return false;
    }
    if (pNode == nullptr)
        return false;
    std::vector<std::string> vecIn;
    // The node is not connected to anything, so the value type of an in-port comes from its
    // prototype rather than from a port.
    for (const std::string& strName : pNode->GetInPortNames())
        vecIn.push_back(strName + ": " +
                        TypeName(pNode->GetInPortPrototype(strName)->GetValueType()));
    std::vector<std::string> vecOut;
    for (const std::string& strName : pNode->GetOutPortNames())
        vecOut.push_back(strName + ": " + TypeName(pNode->GetOutPort(strName)->GetValueType()));
    // Written only after both lists are complete, so a false return leaves no output and the
    // caller can print its own line instead.
    os << "    in-ports: " << Joined(vecIn) << '\n' << "    out-ports: " << Joined(vecOut) << '\n';
    return true;
}

void WriteNodeTypes(const VdfnNodeFactory& rFactory, std::ostream& os) {
    os << "Node types:\n";
    for (const std::string& strType : rFactory.GetNodeCreatorNames()) {
        os << "  " << strType << '\n';
        std::vector<std::string> vecRequired;
        WriteParameters(rFactory.GetParameters(strType), vecRequired, os);
        const std::string strOrigin = rFactory.GetPortsOrigin(strType);
        // The creator's own words take precedence, then the required parameters, and a node is
        // made only when there are neither. "Keyboard" requires "key" but states its ports'
        // origin, so that text is shown; "Mouse" declares no parameters and gives no origin in its
        // creator, so by default its ports are read from a node.
        if (!strOrigin.empty())
            os << "    ports: " << strOrigin << '\n';
        else if (!vecRequired.empty())
            os << "    ports: not known before "
               << (vecRequired.size() == 1 ? "its parameter " : "its parameters ")
               << Joined(vecRequired) << (vecRequired.size() == 1 ? " is" : " are") << " given\n";
        else if (!WritePorts(rFactory, strType, os))
            os << "    ports: not known without parameters\n";
    }
}

void WriteObjects(const VdfnObjectRegistry& rRegistry, std::ostream& os) {
    os << "Action objects:\n";
    for (const std::string& strName : rRegistry.GetObjectNames()) {
        const auto* pObject = dynamic_cast<const IVdfnActionObject*>(rRegistry.GetObject(strName));
        // Registered objects that are not action objects are passed over without a line.
        if (pObject == nullptr)
            continue;
        // A property an Action node can set is an in-port, one it can get an out-port.
        std::map<std::string, std::pair<std::string, std::string>> mapProperties;
        // Set types go into the first half of the pair and get types into the second. A functor
        // without a typed interface adds no entry, so its property shows only if the other
        // direction is typed.
        for (const IVistaPropertySetFunctor* pSet : pObject->GetSetFunctors())
            if (const auto* pTyped = dynamic_cast<const IVdfnActionObject::IActionSet*>(pSet))
                mapProperties[pSet->GetNameForNameable()].first = TypeName(pTyped->GetSetterType());
        for (const IVistaPropertyGetFunctor* pGet : pObject->GetGetFunctors())
            if (const auto* pTyped = dynamic_cast<const IVdfnActionObject::IActionGet*>(pGet))
                mapProperties[pGet->GetNameForNameable()].second =
                    TypeName(pTyped->GetGetterType());
        os << "  " << strName << '\n';
        if (mapProperties.empty())
            os << "    properties: none\n";
        for (const auto& [strProperty, oTypes] : mapProperties) {
            const auto& [strSet, strGet] = oTypes;
            os << "    " << strProperty << ": ";
            // An entry exists only once one side was filled in, so equal names mean the same type
            // both ways; an empty side means that direction is absent.
            if (strSet == strGet)
                os << strSet << " (set and get)\n";
            else if (strGet.empty())
                os << strSet << " (set only)\n";
            else if (strSet.empty())
                os << strGet << " (get only)\n";
            else
                os << strSet << " to set, " << strGet << " to get\n";
        }
    }
}
} // namespace

void VdfnListing::Write(const VdfnNodeFactory& rFactory, const VdfnObjectRegistry& rRegistry,
                        std::ostream& os) {
    WriteNodeTypes(rFactory, os);
    WriteObjects(rRegistry, os);
}
