/*
 * Keeps one creator per node type name and makes nodes by handing the property list to the creator
 * registered for that name. Two maps keyed by type name share the work: one owns the creators, the
 * other holds the parameters each declared on registration, which CreateNode() checks first.
 * Lookups of an unknown name yield null or an empty result instead of throwing. Rebuild notices go
 * to all creators in name order.
 */
#include <VistaDataFlowNet/VdfnNodeFactory.h>

#include <VistaDataFlowNet/VdfnNode.h>

VdfnNodeFactory* VdfnNodeFactory::GetSingleton() {
    static VdfnNodeFactory SoFactory;
    return &SoFactory;
}

bool VdfnNodeFactory::SetNodeCreator(const std::string& strTypeName, IVdfnNodeCreator* pCreator) {
    if (pCreator == nullptr || strTypeName.empty())
        return false;
    // A creator the factory holds already is not taken over again: it would be freed twice.
    for (const auto& [strName, pHeld] : m_mapCreators)
        if (pHeld.get() == pCreator)
            return strName == strTypeName;
    // reset() deletes an earlier creator of this type, so pointers to it dangle from here on.
    m_mapCreators[strTypeName].reset(pCreator);
    m_mapParameters[strTypeName] = pCreator->GetParameters();
    return true;
}

bool VdfnNodeFactory::UnSetNodeCreator(const std::string& strTypeName) {
    m_mapParameters.erase(strTypeName);
    return m_mapCreators.erase(strTypeName) > 0;
}

bool VdfnNodeFactory::HasNodeCreator(const std::string& strTypeName) const {
    return m_mapCreators.count(strTypeName) > 0;
}

IVdfnNode* VdfnNodeFactory::CreateNode(const std::string& strTypeName,
                                       const VistaPropertyList& oParams) const {
    auto it = m_mapCreators.find(strTypeName);
    if (it == m_mapCreators.end())
        return nullptr;
    const auto itSpecs = m_mapParameters.find(strTypeName);
    // An empty optional skips the check, while a declared but empty list refuses every parameter.
    // With only "value" declared, "vaule" throws here and the creator is not called.
    if (itSpecs != m_mapParameters.end() && itSpecs->second)
        VdfnParameterReader(oParams).CheckNames(*itSpecs->second);
    return it->second->CreateNode(oParams);
}

// An empty optional means either an unknown type or a creator that declared nothing;
// HasNodeCreator() tells the two apart.
std::optional<std::vector<VdfnParameterSpec>>
VdfnNodeFactory::GetParameters(const std::string& strTypeName) const {
    auto it = m_mapParameters.find(strTypeName);
    if (it == m_mapParameters.end())
        return std::nullopt;
    return it->second;
}

std::list<std::string> VdfnNodeFactory::GetNodeCreatorNames() const {
    std::list<std::string> liNames;
    for (const auto& [strName, pCreator] : m_mapCreators)
        liNames.push_back(strName);
    return liNames;
}

std::string VdfnNodeFactory::GetPortsOrigin(const std::string& strTypeName) const {
    auto it = m_mapCreators.find(strTypeName);
    return it == m_mapCreators.end() ? std::string() : it->second->GetPortsOrigin();
}

std::vector<std::string>
VdfnNodeFactory::IVdfnNodeCreator::GetSourceFiles(const VistaPropertyList&) const {
    return {};
}

void VdfnNodeFactory::IVdfnNodeCreator::BeginRebuild() {}

void VdfnNodeFactory::IVdfnNodeCreator::EndRebuild(bool) {}

std::vector<std::string> VdfnNodeFactory::GetSourceFiles(const std::string& strTypeName,
                                                         const VistaPropertyList& oParams) const {
    auto it = m_mapCreators.find(strTypeName);
    return it == m_mapCreators.end() ? std::vector<std::string>()
                                     : it->second->GetSourceFiles(oParams);
}

// An exception from one creator ends the loop, so those later in name order are not told.
void VdfnNodeFactory::BeginRebuild() {
    for (const auto& [strName, pCreator] : m_mapCreators)
        pCreator->BeginRebuild();
}

void VdfnNodeFactory::EndRebuild(bool bBuilt) {
    for (const auto& [strName, pCreator] : m_mapCreators)
        pCreator->EndRebuild(bBuilt);
}
