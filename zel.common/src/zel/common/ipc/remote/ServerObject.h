// The local proxy of an object on the other side of a remote-object connection.
#pragma once

#include <atomic>
#include <cstdint>

#include "zel/common/ipc/Object.h"

namespace zel::common::ipc::impl {

class Server;

class ServerObject : public Object {
public:
    /// One reference for the creator; joins the connection's proxy list.
    ServerObject(Server* connection, uint32_t index);
    ~ServerObject() override;

    bool Send(Request& request, uint32_t timeoutMs) override;
    void SendAsync(Request& request) override;
    bool Call(Request& request, Request& reply, uint32_t timeoutMs) override;
    void CallAsync(Request& request, Request& reply) override;
    bool Receive(Request& request, uint32_t timeoutMs) override;
    void ReceiveAsync(Request& request) override;
    bool Reply(Request& received, Request& reply, uint32_t timeoutMs) override;
    void ReplyAsync(Request& received, Request& reply) override;
    void Cancel(Request& request) override;

    uint32_t index() const { return m_index; }

private:
    friend class Server;

    /// A send or receive: checked here, then queued on the connection.
    void start(Request& request, void (Server::*queue)(ServerObject&, Request&));
    bool wait(Request& request, uint32_t timeoutMs);
    /// Null once the connection was reset or destroyed; changed under the connection's lock.
    Server* connection() const;

    std::atomic<Server*> m_connection;
    ServerObject* m_next = nullptr;
    ServerObject** m_prevLink = nullptr;
    uint32_t m_index;
};

}  // namespace zel::common::ipc::impl
