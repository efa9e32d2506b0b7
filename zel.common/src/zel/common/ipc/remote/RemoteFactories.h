// Factories that create IPC objects and remote-object servers without naming their classes.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "zel/common/ipc/remote/RemoteServer.h"

namespace zel::common::ipc {
class Object;

/// Address prefixes that choose the shared-memory transport.
constexpr const char* kShmPrefix = "shm:";
constexpr const char* kShmExtPrefix = "shmext:";

std::pair<Object*, Object*> newSoftwareConnection();
Object* newNestableSemaphore();
Object* newLinuxSemaphore(int32_t initialCount);
Object* newDescriptorObject(int fd);

/// Null for a null address. "shm:N" or "shmext:N": the shared-memory connecting side of channel
/// N; any other address: the socket connect server for host = address (empty: loopback) and port.
std::unique_ptr<RemoteServer> createConnectServer(const char* address, uint16_t port);
/// Null for a null address. "shm:N" or "shmext:N": the shared-memory listening side of channel N
/// with an area of `value` bytes (4096 for 0); any other address: the socket listen server on
/// host = address (empty: loopback only) and port = value.
std::unique_ptr<RemoteServer> createListenServer(const char* address, int32_t value);

}  // namespace zel::common::ipc
