// The process-wide registry of name servers in three levels, asked in order to find or register names.
#pragma once

#include <cstdint>
#include <utility>

namespace zel {
namespace common {
namespace ipc {
class Object;

namespace impl {
class NameServer;
class LocalNameServer;

constexpr int kNameServerLevels = 3;

/// Appends the server to a level (0 to 2); later ones of a level are asked first.
void registerNameServer(NameServer* server, int level);
/// Takes the server out of every level and returns once no lookup or registration is still
/// inside it, so that it may be destroyed afterwards. Must not be called from inside its own
/// lookup or registration.
void unregisterNameServer(NameServer* server);

/// The process-wide in-process table, registered at level 1.
LocalNameServer& localNameServer();

}  // namespace impl

/// Asks the name servers of level 0, 1 and 2 (each level from the last registered) for the name.
Object* lookupName(const char* name);
/// The same, asking only the name servers of this process itself, not remote connections: the
/// answer a connection gives its peer.
Object* lookupLocalName(const char* name);
/// Registers with the first name server that accepts it (in practice the local table).
bool registerObject(const char* name, Object* object, uint32_t flags);
bool registerObjectIfNamed(const char* name, Object* object, uint32_t flags);
/// Registers the first object; then the second when name2 is given (false when it is not).
bool registerTwoObjects(const char* name1, const char* name2, Object* object1, Object* object2, uint32_t flags);
std::pair<Object*, Object*> lookupTwoNames(const char* name1, const char* name2);

}  // namespace ipc
}  // namespace common
}  // namespace zel
