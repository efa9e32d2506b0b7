// The in-process name table: names mapped to IPC objects, each entry holding one reference.
#include "zel/common/ipc/remote/LocalNameServer.h"

#include "zel/common/ipc/Object.h"

namespace zel {
namespace common {
namespace ipc {
namespace impl {

LocalNameServer::~LocalNameServer() {
    for (auto& item : m_table) {
        releaseObject(item.second.object);
    }
}

Object* LocalNameServer::lookup(const char* name) {
    if (name == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(m_lock);
    const auto it = m_table.find(name);
    if (it == m_table.end()) {
        return nullptr;
    }
    Object* object = it->second.object;
    if (it->second.oneShot) {
        m_table.erase(it);  // the caller takes over the table's reference
        return object;
    }
    return retainObject(object);
}

bool LocalNameServer::registerName(const char* name, Object* object, uint32_t flags) {
    if (name == nullptr || object == nullptr) {
        return false;
    }
    Object* replaced = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        auto it = m_table.find(name);
        if (it != m_table.end()) {
            if ((flags & kNameReplace) == 0) {
                return false;
            }
            replaced = it->second.object;
            it->second = Entry{(flags & kNameOneShot) != 0, object};
        } else {
            m_table.emplace(name, Entry{(flags & kNameOneShot) != 0, object});
        }
    }
    releaseObject(replaced);  // outside the lock: its destructor may look names up
    return true;
}

}  // namespace impl
}  // namespace ipc
}  // namespace common
}  // namespace zel
