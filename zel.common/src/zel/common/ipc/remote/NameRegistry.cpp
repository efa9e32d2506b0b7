// The process-wide registry of name servers in three levels, asked in order to find or register names.
#include "zel/common/ipc/remote/NameRegistry.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

#include "zel/common/ipc/remote/LocalNameServer.h"

namespace zel {
namespace common {
namespace ipc {
namespace impl {

namespace {

// Keeps the name servers of the process in levels and walks them for lookups and registrations.
// Both kinds of question go through walk(), which asks servers one by one until one succeeds. The
// server lists and the per-server counts of calls in progress share one mutex, but the mutex is
// not held while a server is being asked. remove() relies on those counts to wait until the last
// call has left a server. The public functions at the end only choose what to ask and which
// servers to skip.
class Registry {
public:
    Registry() { add(&m_local, 1); }

    void add(NameServer* server, int level) {
        if (server == nullptr || level < 0 || level >= kNameServerLevels) {
            return;
        }
        std::lock_guard<std::mutex> lock(m_lock);
        m_levels[level].push_back(server);
    }

    void remove(NameServer* server) {
        std::unique_lock<std::mutex> lock(m_lock);
        for (auto& level : m_levels) {
            // A server may be listed several times or at several levels, so all its entries go.
            // This comes before the wait so that no walk can enter the server anew.
            level.erase(std::remove(level.begin(), level.end(), server), level.end());
        }
        m_idle.wait(lock, [&] { return m_inside.count(server) == 0; });
    }

    /// Asks each registered server in order until `ask` returns true for one.
    template <typename Ask>
    void walk(Ask ask) {
        std::unique_lock<std::mutex> lock(m_lock);
        for (int level = 0; level < kNameServerLevels; ++level) {
            // The copy is reversed and survives changes made while the lock is dropped: with A
            // then B registered, B is asked before A. A server added to this level meanwhile is
            // not asked in this walk.
            const std::vector<NameServer*> servers(m_levels[level].rbegin(), m_levels[level].rend());
            for (NameServer* server : servers) {
                // The server may have left while an earlier one was asked.
                const auto& current = m_levels[level];
                if (std::find(current.begin(), current.end(), server) == current.end()) {
                    continue;
                }
                // This is a count and not a flag because several threads can be inside the same
                // server at once.
                ++m_inside[server];
                lock.unlock();
                const bool done = ask(*server);
                lock.lock();
                if (--m_inside[server] == 0) {
                    // remove() tests for a missing entry, so a count of zero must be erased and
                    // not just stored.
                    m_inside.erase(server);
                    m_idle.notify_all();
                }
                if (done) {
                    return;
                }
            }
        }
    }

    LocalNameServer& local() { return m_local; }

private:
    std::mutex m_lock;
    std::condition_variable m_idle;
    std::vector<NameServer*> m_levels[kNameServerLevels];
    std::map<NameServer*, int> m_inside;
    LocalNameServer m_local;
};

Registry& registry() {
    // Lives for the whole process: server threads may still ask it while statics are destroyed.
    static Registry* const instance = new Registry;
    return *instance;
}

// Builds the registry and the local table before main.
const bool g_registryBuilt = (registry(), true);

}  // namespace

void registerNameServer(NameServer* server, int level) { registry().add(server, level); }

void unregisterNameServer(NameServer* server) { registry().remove(server); }

LocalNameServer& localNameServer() { return registry().local(); }

}  // namespace impl

namespace {

Object* lookUp(const char* name, bool remoteToo) {
    // Servers are never asked with a null name; the lookup simply finds nothing.
    if (name == nullptr) {
        return nullptr;
    }
    Object* found = nullptr;
    impl::registry().walk([&](impl::NameServer& server) {
        if (!remoteToo && server.isRemote()) {
            return false;
        }
        found = server.lookup(name);
        return found != nullptr;
    });
    return found;
}

}  // namespace

Object* lookupName(const char* name) { return lookUp(name, true); }

Object* lookupLocalName(const char* name) { return lookUp(name, false); }

bool registerObject(const char* name, Object* object, uint32_t flags) {
    bool accepted = false;
    // Remote servers are asked too. When a server refuses, for example because the name is taken,
    // the walk goes on to the next; if none accepts, the caller keeps its reference.
    impl::registry().walk([&](impl::NameServer& server) {
        accepted = server.registerName(name, object, flags);
        return accepted;
    });
    return accepted;
}

bool registerObjectIfNamed(const char* name, Object* object, uint32_t flags) {
    return name != nullptr && registerObject(name, object, flags);
}

// A false result does not undo the first registration: with name1 accepted and name2 null, object1
// stays registered.
bool registerTwoObjects(const char* name1, const char* name2, Object* object1, Object* object2, uint32_t flags) {
    if (name1 == nullptr || !registerObject(name1, object1, flags) || name2 == nullptr) {
        return false;
    }
    return registerObject(name2, object2, flags);
}

std::pair<Object*, Object*> lookupTwoNames(const char* name1, const char* name2) {
    // Braces evaluate from left to right, so name1 is looked up first. Either result may be null
    // independently of the other.
    return {lookupName(name1), lookupName(name2)};
}

}  // namespace ipc
}  // namespace common
}  // namespace zel
