// The manager registry: an ordered map under one mutex, made on first use and kept to the end.
#include "vesktools/ManagerRegistry.h"

#include <map>

#include "veskcore/positioning/VeskMutex.h"

namespace vesktools {

namespace {

constexpr veskcore::Sint32 kBlock = 1;

struct Registry {
    veskcore::VeskMutex mutex;
    std::map<veskcore::Sint32, PositioningManager*> managers;
};

Registry& registry()
{
    // A function-local static is initialised once even when several threads make the first call
    // together, so they all share one mutex.
    static Registry instance;
    return instance;
}

/// Holds the registry's mutex when it could be taken.
class RegistryLock {
public:
    // Taking the mutex can fail: callers check held() before touching the map, and the destructor
    // unlocks only what was really taken.
    explicit RegistryLock(Registry& r) : m_Registry(r), m_Held(r.mutex.lock(kBlock, nullptr)) {}
    ~RegistryLock()
    {
        if (m_Held) {
            m_Registry.mutex.unlock();
        }
    }
    RegistryLock(const RegistryLock&) = delete;
    RegistryLock& operator=(const RegistryLock&) = delete;
    bool held() const { return m_Held; }

private:
    Registry& m_Registry;
    bool m_Held;
};

}  // namespace

bool registerManager(PositioningManager* pManager, veskcore::Sint32 mode)
{
    if (pManager == nullptr) {
        return false;
    }
    Registry& r = registry();
    const RegistryLock lock(r);
    // The map is touched only with the lock held. emplace() never replaces: a second manager for
    // mode 1 leaves the first in place and gives false.
    return lock.held() && r.managers.emplace(mode, pManager).second;
}

PositioningManager* findManager(veskcore::Sint32 mode)
{
    Registry& r = registry();
    const RegistryLock lock(r);
    if (!lock.held()) {
        return nullptr;
    }
    const auto found = r.managers.find(mode);
    // The lock covers the lookup only; it is already released when the caller uses the manager.
    return found != r.managers.end() ? found->second : nullptr;
}

PositioningManager* unregisterManager(veskcore::Sint32 mode)
{
    Registry& r = registry();
    const RegistryLock lock(r);
    if (!lock.held()) {
        return nullptr;
    }
    const auto found = r.managers.find(mode);
    if (found == r.managers.end()) {
        return nullptr;
    }
    // Read before erase(), which invalidates the iterator. Erasing drops the entry but does not
    // delete the manager.
    PositioningManager* manager = found->second;
    r.managers.erase(found);
    return manager;
}

}  // namespace vesktools
