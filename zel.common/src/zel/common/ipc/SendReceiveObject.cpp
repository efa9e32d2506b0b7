// The refused calls and replies of objects that take no calls.
#include "zel/common/ipc/SendReceiveObject.h"

#include "zel/common/ipc/Unsupported.h"

namespace zel::common::ipc {

bool SendReceiveObject::Call(Request& request, Request& reply, std::uint32_t)
{
    return refusePair(request, reply);
}

void SendReceiveObject::CallAsync(Request& request, Request& reply)
{
    refusePairAsync(request, reply, request);
}

bool SendReceiveObject::Reply(Request& received, Request& reply, std::uint32_t)
{
    return refusePair(received, reply);
}

void SendReceiveObject::ReplyAsync(Request&, Request& reply)
{
    // The received request is the receiver's record of what it got: only the reply fails.
    refuseAsync(reply);
}

}  // namespace zel::common::ipc
