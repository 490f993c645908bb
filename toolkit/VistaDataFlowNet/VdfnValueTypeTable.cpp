/*
 * Keeps one entry per C++ type and looks entries up by type at run time. A vector owns the entries
 * in registration order, while a hash map keyed by type_index holds plain pointers to the same
 * objects for Find(). Enter() is where both change, so it has to keep them pointing at the same
 * entry.
 */
#include <VistaDataFlowNet/VdfnValueTypeTable.h>

#include <VistaBase/VistaVector3D.h>
#include <VistaDataFlowNet/VdfnJson.h>

#include <algorithm>
#include <cstdlib>
#include <cxxabi.h>

VdfnValueTypeTable* VdfnValueTypeTable::GetSingleton() {
    static VdfnValueTypeTable SoTable;
    return &SoTable;
}

VdfnValueTypeTable::VdfnValueTypeTable() {
    RegisterType<float>("float", [](const float& f) { return VdfnJson::FormatNumber(f); });
    RegisterType<int>("int", [](const int& n) { return std::to_string(n); });
    RegisterType<double>("double", [](const double& d) { return VdfnJson::FormatNumber(d); });
    RegisterType<bool>("bool", [](const bool& b) { return std::string(b ? "true" : "false"); });
    RegisterType<std::string>("std::string", &VdfnJson::FormatString);
    RegisterType<VistaVector3D>("VistaVector3D", &VdfnJson::FormatVector);
}

void VdfnValueTypeTable::Enter(std::unique_ptr<IVdfnValueType> pType) {
    const std::type_index oKey(pType->GetType());
    auto itKnown = m_mapByType.find(oKey);
    if (itKnown != m_mapByType.end()) {
        // The map's pointer owns nothing, so the owning slot is searched for. Reusing that slot
        // leaves a re-registered type at its old place in GetTypes().
        auto itEntry = std::find_if(m_vecTypes.begin(), m_vecTypes.end(),
                                    [&](const auto& p) { return p.get() == itKnown->second; });
        m_vecReplaced.push_back(std::move(*itEntry));
        *itEntry = std::move(pType);
        itKnown->second = itEntry->get();
        return;
    }
    // The pointer is taken before the next line moves pType away and leaves it null.
    m_mapByType.emplace(oKey, pType.get());
    m_vecTypes.push_back(std::move(pType));
}

const IVdfnValueType* VdfnValueTypeTable::Find(const std::type_info& oType) const {
    auto it = m_mapByType.find(std::type_index(oType));
    return it == m_mapByType.end() ? nullptr : it->second;
}

std::string VdfnValueTypeTable::GetTypeName(const std::type_info& oType) const {
    if (const IVdfnValueType* pType = Find(oType))
        return pType->GetName();
    int nStatus = 0;
    // __cxa_demangle returns a malloc'ed buffer, hence free() as the deleter; if it fails, the raw
    // type name is returned.
    std::unique_ptr<char, void (*)(void*)> pDemangled(
        abi::__cxa_demangle(oType.name(), nullptr, nullptr, &nStatus), std::free);
    return nStatus == 0 && pDemangled ? std::string(pDemangled.get()) : std::string(oType.name());
}

std::vector<const IVdfnValueType*> VdfnValueTypeTable::GetTypes() const {
    std::vector<const IVdfnValueType*> vecTypes;
    for (const auto& pType : m_vecTypes)
        vecTypes.push_back(pType.get());
    return vecTypes;
}
