// Opens a stream socket to a host (TCP, or a local socket for a path) by binding or connecting.
#include "zel/common/ipc/remote/SocketOperation.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace zel {
namespace common {
namespace ipc {
namespace posix {

namespace {

// Opens stream sockets and applies one operation, bind or connect, to them. A host that counts as
// local is used as the path of a Unix socket; other hosts go through the resolver, and its
// addresses are tried in order. On success the caller owns the returned descriptor; on failure the
// result is -1 and sockets opened on the way are closed.
int openLocal(const SocketOperation& operation, const char* path) {
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (s < 0) {
        return -1;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const size_t length = strnlen(path, SocketOperation::kMaxLocalPath);
    std::memcpy(address.sun_path, path, length);
    address.sun_path[length] = '\0';
    // Counts the family field and the path bytes without the terminator: on Linux, where the path
    // starts at offset 2, an 8-character path gives 10.
    const socklen_t addressLength = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length);
    if (!operation.perform(s, reinterpret_cast<const sockaddr*>(&address), addressLength)) {
        ::close(s);
        return -1;
    }
    return s;
}

}  // namespace

int SocketOperation::open(const char* host, const char* service) const {
    if (isLocalHost(host)) {
        return openLocal(*this, host);
    }
    // AF_UNSPEC admits both IPv4 and IPv6 results, so the socket is created from each result's own
    // family.
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // Without a host and without AI_PASSIVE the resolver yields the loopback addresses.
    const char* node = (host == nullptr || host[0] == '\0') ? nullptr : host;
    addrinfo* results = nullptr;
    if (::getaddrinfo(node, service, &hints, &results) != 0 || results == nullptr) {
        return -1;
    }
    int found = -1;
    // Stops at the first address on which the operation succeeds. A family this machine cannot
    // open a socket for is skipped.
    for (addrinfo* r = results; r != nullptr && found < 0; r = r->ai_next) {
        const int s = ::socket(r->ai_family, r->ai_socktype, r->ai_protocol);
        if (s < 0) {
            continue;
        }
        if (!setNoDelay(s)) {
            ::close(s);
            break;
        }
        if (perform(s, r->ai_addr, r->ai_addrlen)) {
            found = s;
        } else {
            ::close(s);
        }
    }
    ::freeaddrinfo(results);
    return found;
}

bool SocketOperation::Bind::perform(int socket, const sockaddr* address, socklen_t length) const {
    const int on = 1;
    // Has to be set before bind to take effect; it lets a restarted listener take its port while
    // old connections linger in TIME_WAIT.
    if (::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) < 0) {
        return false;
    }
    return ::bind(socket, address, length) >= 0;
}

bool SocketOperation::Connect::perform(int socket, const sockaddr* address, socklen_t length) const {
    return ::connect(socket, address, length) >= 0;
}

// Compares the peer's effective user, as the kernel recorded it for a Unix socket, with this
// process's own. If the credentials cannot be read in full, the answer is false.
bool peerIsSameUser(int socket) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) < 0 || length != sizeof credentials) {
        return false;
    }
    return credentials.uid == ::geteuid();
}

bool setNoDelay(int socket) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    // Unix sockets have no TCP layer, so there is nothing to set and they count as success.
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0 && address.ss_family == AF_UNIX) {
        return true;
    }
    const int on = 1;
    return ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) >= 0;
}

}  // namespace posix
}  // namespace ipc
}  // namespace common
}  // namespace zel
