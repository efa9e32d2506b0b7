// The one-way object bases: a send-only and a receive-only object whose other side is not supported.
#pragma once

#include "zel/common/ipc/Object.h"

namespace zel::common::ipc {

/// An object that only sends and calls: receive and reply fail with NotSupported.
class SendOnlyObject : public Object {
public:
    bool Receive(Request& request, std::uint32_t timeoutMs) override;
    void ReceiveAsync(Request& request) override;
    bool Reply(Request& received, Request& reply, std::uint32_t timeoutMs) override;
    void ReplyAsync(Request& received, Request& reply) override;
};

/// An object that only receives and replies: send and call fail with NotSupported.
class ReceiveOnlyObject : public Object {
public:
    bool Send(Request& request, std::uint32_t timeoutMs) override;
    void SendAsync(Request& request) override;
    bool Call(Request& request, Request& reply, std::uint32_t timeoutMs) override;
    void CallAsync(Request& request, Request& reply) override;
};

}  // namespace zel::common::ipc
