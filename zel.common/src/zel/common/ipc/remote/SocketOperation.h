// Opens a stream socket to a host (TCP, or a local socket for a path) by binding or connecting.
#pragma once

#include <sys/socket.h>

#include <cstddef>

namespace zel {
namespace common {
namespace ipc {
namespace posix {

class SocketOperation {
public:
    /// Longest local-socket path taken from a host; longer ones are cut.
    static constexpr size_t kMaxLocalPath = 107;

    virtual ~SocketOperation() = default;

    /// Binds or connects a socket to the address.
    virtual bool perform(int socket, const sockaddr* address, socklen_t length) const = 0;

    /// A host beginning with "/" is a local stream socket at that path; an empty host is the
    /// loopback interface; any other host is resolved for TCP. Returns the socket or -1.
    int open(const char* host, const char* service) const;

    static bool isLocalHost(const char* host) { return host != nullptr && host[0] == '/'; }

    class Bind;
    class Connect;
};

class SocketOperation::Bind : public SocketOperation {
public:
    bool perform(int socket, const sockaddr* address, socklen_t length) const override;
};

class SocketOperation::Connect : public SocketOperation {
public:
    bool perform(int socket, const sockaddr* address, socklen_t length) const override;
};

/// True when the peer of a connected local socket runs under this process's user.
bool peerIsSameUser(int socket);

/// Sets TCP_NODELAY on a TCP socket; local sockets need nothing and succeed.
bool setNoDelay(int socket);

}  // namespace posix
}  // namespace ipc
}  // namespace common
}  // namespace zel
