/*
 * Keeps two process-wide lookup tables, one for pools and one for single wrappers, each keyed by
 * purpose number. The public functions forward to shared templates whose type argument selects the
 * table. Because the tables hold plain pointers, whoever registered an object must unregister it
 * before destroying it.
 */
#include "veskcore/positioning/IOPoolRegistry.h"

#include <map>

namespace veskcore {

namespace {

template <typename T>
std::map<Uint32, T*>& registry()
{
    // There is one map per type T, built on first use, so a pool and a wrapper can both hold
    // purpose 18 without clashing.
    static std::map<Uint32, T*> entries;
    return entries;
}

template <typename T>
bool insert(T* entry, Uint32 purpose)
{
    // emplace leaves an existing entry alone, so a second registration for purpose 2 returns false
    // and the first pointer stays.
    return registry<T>().emplace(purpose, entry).second;
}

template <typename T>
T* find(Uint32 purpose)
{
    const auto& entries = registry<T>();
    const auto it = entries.find(purpose);
    return it != entries.end() ? it->second : nullptr;
}

template <typename T>
T* remove(Uint32 purpose)
{
    auto& entries = registry<T>();
    const auto it = entries.find(purpose);
    if (it == entries.end()) {
        return nullptr;
    }
    // The pointer is copied out first because erase invalidates the iterator; the caller gets it
    // back and decides its fate.
    T* entry = it->second;
    entries.erase(it);
    return entry;
}

}  // namespace

bool registerIOPool(IOPool* pool, Uint32 purpose)
{
    return insert(pool, purpose);
}

IOPool* getIOPool(Uint32 purpose)
{
    return find<IOPool>(purpose);
}

IOPool* unregisterIOPool(Uint32 purpose)
{
    return remove<IOPool>(purpose);
}

bool registerIOWrapper(IVeskIOWrapper* wrapper, Uint32 purpose)
{
    return insert(wrapper, purpose);
}

IVeskIOWrapper* getIOWrapper(Uint32 purpose)
{
    return find<IVeskIOWrapper>(purpose);
}

IVeskIOWrapper* unregisterIOWrapper(Uint32 purpose)
{
    return remove<IVeskIOWrapper>(purpose);
}

}  // namespace veskcore
