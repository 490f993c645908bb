#pragma once

#include <list>
#include <map>
#include <string>

class IVistaNameable;
class IVistaTransformable;

// Objects that graphs reach by name (action objects, for the "Action" node). The registry owns
// what it holds and frees it when it is destroyed; setting a name again frees the objects that
// were stored under it.
class VdfnObjectRegistry {
public:
    VdfnObjectRegistry() = default;
    VdfnObjectRegistry(const VdfnObjectRegistry&) = delete;
    VdfnObjectRegistry& operator=(const VdfnObjectRegistry&) = delete;
    ~VdfnObjectRegistry();

    // Either pointer may be null, not both; one object may be passed as both. False when both
    // are null, the name is empty, or an object is held already under another name or with
    // another partner (nothing is taken over then); true, changing nothing, when the two are
    // held under this name already.
    bool SetObject(const std::string& strName, IVistaNameable* pNameable,
                   IVistaTransformable* pTransformable);
    bool RemoveObject(const std::string& strName);
    bool HasObject(const std::string& strName) const;
    IVistaNameable* GetObject(const std::string& strName) const;
    IVistaTransformable* GetObjectTransform(const std::string& strName) const;
    // In name order.
    std::list<std::string> GetObjectNames() const;

private:
    struct Entry {
        IVistaNameable* pNameable;
        IVistaTransformable* pTransformable;
    };
    static void Free(const Entry& oEntry);
    // The address of the whole object, whichever of its bases the pointer is.
    template <class T> static const void* Whole(const T* pObject);

    std::map<std::string, Entry> m_mapObjects;
};
