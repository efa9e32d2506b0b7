// The in-process name table: names mapped to IPC objects, each entry holding one reference.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "zel/common/ipc/remote/NameServer.h"

namespace zel {
namespace common {
namespace ipc {
namespace impl {

class LocalNameServer : public NameServer {
public:
    LocalNameServer() = default;
    /// Releases the references the table still holds.
    ~LocalNameServer() override;
    LocalNameServer(const LocalNameServer&) = delete;
    LocalNameServer& operator=(const LocalNameServer&) = delete;

    Object* lookup(const char* name) override;
    bool registerName(const char* name, Object* object, uint32_t flags) override;

private:
    struct Entry {
        bool oneShot;
        Object* object;
    };

    std::map<std::string, Entry> m_table;
    std::mutex m_lock;
};

}  // namespace impl
}  // namespace ipc
}  // namespace common
}  // namespace zel
