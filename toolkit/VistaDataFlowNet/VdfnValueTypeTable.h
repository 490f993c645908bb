#pragma once

#include <VistaDataFlowNet/VdfnValueType.h>

#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

// The value types that ports carry, one entry each: name, ports and prototypes, the "Action"
// node's binders, JSON, bytes and digest. It holds float, int, double, bool, std::string and
// VistaVector3D from the start; a new type is one RegisterType() call (plus a TVdfnValueBytes
// specialisation when the type cannot be copied bit for bit). Register types before graphs are
// built: the table is not guarded against calls from several threads at once.
class VdfnValueTypeTable {
public:
    static VdfnValueTypeTable* GetSingleton();

    VdfnValueTypeTable(const VdfnValueTypeTable&) = delete;
    VdfnValueTypeTable& operator=(const VdfnValueTypeTable&) = delete;

    // Null for a type the table lacks.
    const IVdfnValueType* Find(const std::type_info& oType) const;
    // The entry's name, or the compiler's demangled name for a type the table lacks.
    std::string GetTypeName(const std::type_info& oType) const;
    // In registration order.
    std::vector<const IVdfnValueType*> GetTypes() const;

    // Enters T under the name, with the function that writes its values as JSON; an entry for T
    // made earlier is replaced. The table keeps the replaced entry until it goes itself, at the
    // end of the program, so that a pointer Find() gave before stays valid (it describes T as
    // registered then).
    template <class T>
    void RegisterType(const std::string& strName, typename TVdfnValueType<T>::JsonWriter pfJson);

private:
    VdfnValueTypeTable();
    void Enter(std::unique_ptr<IVdfnValueType> pType);

    std::vector<std::unique_ptr<IVdfnValueType>> m_vecTypes;
    // Entries replaced by a later RegisterType, which ports, the cluster's port sets or the
    // inspector may still point to.
    std::vector<std::unique_ptr<IVdfnValueType>> m_vecReplaced;
    std::unordered_map<std::type_index, const IVdfnValueType*> m_mapByType;
};

template <class T>
void VdfnValueTypeTable::RegisterType(const std::string& strName,
                                      typename TVdfnValueType<T>::JsonWriter pfJson) {
    Enter(std::make_unique<TVdfnValueType<T>>(strName, pfJson));
}
