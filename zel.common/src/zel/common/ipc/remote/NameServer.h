// Interface of a name server: maps names to IPC objects.
#pragma once

#include <cstdint>

namespace zel {
namespace common {
namespace ipc {
class Object;

namespace impl {

/// Registration flags.
enum NameFlags : uint32_t {
    kNameOneShot = 1,  ///< the first lookup takes the entry out
    kNameReplace = 2,  ///< an existing entry of the name is replaced
};

class NameServer {
public:
    virtual ~NameServer() = default;
    /// The named object with one reference for the caller, or null.
    virtual Object* lookup(const char* name) = 0;
    /// Takes over the caller's reference of the object when it returns true.
    virtual bool registerName(const char* name, Object* object, uint32_t flags) = 0;
    /// A name server that asks another process (a remote connection).
    virtual bool isRemote() const { return false; }
};

}  // namespace impl
}  // namespace ipc
}  // namespace common
}  // namespace zel
