#pragma once

#include <functional>
#include <map>
#include <string>
#include <typeindex>
#include <typeinfo>

class IVdfnPort;
class IVdfnPortTypeCompare;

// Makes ports and in-port prototypes for a value type given at run time, and names value types
// readably ("float", "VistaVector3D"). Knows float, int, double, bool, std::string and
// VistaVector3D from the start.
class VdfnPortFactory {
public:
    static VdfnPortFactory* GetSingleton();

    // Null for a type the factory does not know; the caller owns the result.
    IVdfnPort* CreatePort(const std::type_info& oType) const;
    IVdfnPortTypeCompare* CreatePortTypeCompare(const std::type_info& oType) const;
    bool HasType(const std::type_info& oType) const;
    // The registered name, or the compiler's demangled name for a type the factory does not know.
    std::string GetTypeName(const std::type_info& oType) const;

    template <class T> void RegisterType(const std::string& strName);

private:
    VdfnPortFactory();

    struct Entry {
        std::string strName;
        std::function<IVdfnPort*()> fnCreatePort;
        std::function<IVdfnPortTypeCompare*()> fnCreateTypeCompare;
    };
    std::map<std::type_index, Entry> m_mapTypes;
};

#include <VistaDataFlowNet/VdfnPortTypeCompare.h>

template <class T> void VdfnPortFactory::RegisterType(const std::string& strName) {
    m_mapTypes[std::type_index(typeid(T))] = {
        strName, [] { return new TVdfnPort<T>; },
        [] { return new TVdfnPortTypeCompare<TVdfnPort<T>>; }};
}
