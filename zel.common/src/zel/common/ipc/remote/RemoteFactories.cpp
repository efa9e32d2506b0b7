// Factories that create IPC objects and remote-object servers without naming their classes.
#include "zel/common/ipc/remote/RemoteFactories.h"

#include <cstring>
#include <string>

#include "zel/common/ipc/posix/SelectPipe.h"
#include "zel/common/ipc/remote/SharedMemoryServer.h"
#include "zel/common/ipc/remote/SocketServers.h"
#include "zel/common/ipc/software/LinuxSemaphore.h"
#include "zel/common/ipc/software/SoftwareConnection.h"
#include "zel/common/ipc/software/SoftwareNestableSemaphore.h"

namespace zel::common::ipc {

namespace {

/// The channel name of a shared-memory address, or null for a socket address.
const char* shmChannel(const char* address) {
    // The prefixes cannot be confused: "shmext:7" differs from "shm:" at the fourth character, so
    // it matches only the second one and yields "7". The result points into the caller's address
    // string and is not a copy. A bare "shm:" yields an empty channel name, not null, and so still
    // selects shared memory.
    for (const char* prefix : {kShmPrefix, kShmExtPrefix}) {
        const size_t length = std::strlen(prefix);
        if (std::strncmp(address, prefix, length) == 0) {
            return address + length;
        }
    }
    return nullptr;
}

}  // namespace

std::pair<Object*, Object*> newSoftwareConnection() { return software::createSoftwareConnection(); }

Object* newNestableSemaphore() { return new software::SoftwareNestableSemaphore; }

Object* newLinuxSemaphore(int32_t initialCount) { return new software::LinuxSemaphore(initialCount); }

Object* newDescriptorObject(int fd) { return posix::wrapDescriptor(fd); }

std::unique_ptr<RemoteServer> createConnectServer(const char* address, uint16_t port) {
    if (address == nullptr) {
        return nullptr;
    }
    if (const char* channel = shmChannel(address)) {
        // The port plays no part here; the channel name alone identifies the peer.
        return std::make_unique<posix::ShmConnectServer>(channel);
    }
    return std::make_unique<posix::ConnectServer>(address, port);
}

// The meaning of value depends on the address: with "shm:3" a value of 8192 is the area size in
// bytes, while with a host name the same 8192 is the port.
std::unique_ptr<RemoteServer> createListenServer(const char* address, int32_t value) {
    if (address == nullptr) {
        return nullptr;
    }
    if (const char* channel = shmChannel(address)) {
        return std::make_unique<posix::ShmListenServer>(channel, static_cast<uint32_t>(value));
    }
    return std::make_unique<posix::ListenServer>(address, value);
}

}  // namespace zel::common::ipc
