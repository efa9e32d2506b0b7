// Handle of a started remote-object server: stopping it ends its threads and releases its channel.
#pragma once

namespace zel::common::ipc {
namespace impl {
class Server;
}

class RemoteServer {
public:
    virtual ~RemoteServer() = default;
    /// Asks the server's threads to end; the destructor waits for them.
    virtual void stop() = 0;
    /// The connection when the server is one (a name server that asks the peer); null for a
    /// socket listen server, whose workers serve the connections.
    virtual impl::Server* connection() { return nullptr; }
};

}  // namespace zel::common::ipc
