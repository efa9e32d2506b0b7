// The base of IPC objects that send and receive but take no calls: calls and replies fail with NotSupported.
#pragma once

#include "zel/common/ipc/Object.h"

namespace zel::common::ipc {

/// Call and Reply fail both requests; CallAsync posts the call's request. ReplyAsync fails and
/// posts only the reply.
class SendReceiveObject : public Object {
public:
    bool Call(Request& request, Request& reply, std::uint32_t timeoutMs) override;
    void CallAsync(Request& request, Request& reply) override;
    bool Reply(Request& received, Request& reply, std::uint32_t timeoutMs) override;
    void ReplyAsync(Request& received, Request& reply) override;
};

}  // namespace zel::common::ipc
