// One duplex IPC object made of a sending object and a receiving object.
#pragma once

#include <utility>

#include "zel/common/ipc/Object.h"

namespace zel::common::ipc::impl {

class ConnectionPair : public Object {
public:
    /// Takes over one reference of each object.
    ConnectionPair(Object* sending, Object* receiving) : m_sending(sending), m_receiving(receiving) {}
    ~ConnectionPair() override;

    bool Send(Request& request, uint32_t timeoutMs) override;
    void SendAsync(Request& request) override;
    bool Call(Request& request, Request& reply, uint32_t timeoutMs) override;
    void CallAsync(Request& request, Request& reply) override;
    bool Receive(Request& request, uint32_t timeoutMs) override;
    void ReceiveAsync(Request& request) override;
    bool Reply(Request& received, Request& reply, uint32_t timeoutMs) override;
    void ReplyAsync(Request& received, Request& reply) override;
    /// Goes to the side the request's state belongs to (both for Idle, Done and Failed).
    void Cancel(Request& request) override;

private:
    Object* m_sending;
    Object* m_receiving;
};

/// Two software connections joined crosswise: each end receives what the other sends.
std::pair<Object*, Object*> createSoftwareConnectionPair();

}  // namespace zel::common::ipc::impl
