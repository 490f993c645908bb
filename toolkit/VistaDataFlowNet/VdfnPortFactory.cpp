/*
 * Maps a value type's run-time type to a name and two creating functions, filled by the
 * constructor and by RegisterType() calls. The lookups share this one map and never add to it: an
 * unknown type yields null, false or a name derived from the type itself.
 */
#include <VistaDataFlowNet/VdfnPortFactory.h>

#include <VistaBase/VistaVector3D.h>

#include <cstdlib>
#include <cxxabi.h>
#include <memory>

VdfnPortFactory* VdfnPortFactory::GetSingleton() {
    static VdfnPortFactory SoFactory;
    return &SoFactory;
}

VdfnPortFactory::VdfnPortFactory() {
    RegisterType<float>("float");
    RegisterType<int>("int");
    RegisterType<double>("double");
    RegisterType<bool>("bool");
    RegisterType<std::string>("std::string");
    RegisterType<VistaVector3D>("VistaVector3D");
}

IVdfnPort* VdfnPortFactory::CreatePort(const std::type_info& oType) const {
    auto it = m_mapTypes.find(std::type_index(oType));
    return it == m_mapTypes.end() ? nullptr : it->second.fnCreatePort();
}

IVdfnPortTypeCompare* VdfnPortFactory::CreatePortTypeCompare(const std::type_info& oType) const {
    auto it = m_mapTypes.find(std::type_index(oType));
    return it == m_mapTypes.end() ? nullptr : it->second.fnCreateTypeCompare();
}

bool VdfnPortFactory::HasType(const std::type_info& oType) const {
    return m_mapTypes.count(std::type_index(oType)) > 0;
}

std::string VdfnPortFactory::GetTypeName(const std::type_info& oType) const {
    auto it = m_mapTypes.find(std::type_index(oType));
    if (it != m_mapTypes.end())
        return it->second.strName;
    int nStatus = 0;
    // __cxa_demangle returns a buffer from malloc, hence std::free as the deleter. When it fails,
    // the raw type_info name is returned instead.
    std::unique_ptr<char, void (*)(void*)> pDemangled(
        abi::__cxa_demangle(oType.name(), nullptr, nullptr, &nStatus), std::free);
    return nStatus == 0 && pDemangled ? std::string(pDemangled.get()) : std::string(oType.name());
}
