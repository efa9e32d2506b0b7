// The not-supported sides of the one-way object bases.
#include "zel/common/ipc/OneWayObject.h"

#include "zel/common/ipc/Unsupported.h"

namespace zel::common::ipc {

bool SendOnlyObject::Receive(Request& request, std::uint32_t)
{
    // The timeout is not passed on, so it has no part in the refusal.
    return refuse(request);
}

void SendOnlyObject::ReceiveAsync(Request& request)
{
    refuseAsync(request);
}

bool SendOnlyObject::Reply(Request& received, Request& reply, std::uint32_t)
{
    // Both requests go to the refusal here, whereas ReplyAsync hands over the reply alone and
    // leaves the received request out of it.
    return refusePair(received, reply);
}

void SendOnlyObject::ReplyAsync(Request&, Request& reply)
{
    refuseAsync(reply);
}

bool ReceiveOnlyObject::Send(Request& request, std::uint32_t)
{
    return refuse(request);
}

void ReceiveOnlyObject::SendAsync(Request& request)
{
    refuseAsync(request);
}

bool ReceiveOnlyObject::Call(Request& request, Request& reply, std::uint32_t)
{
    return refusePair(request, reply);
}

void ReceiveOnlyObject::CallAsync(Request& request, Request& reply)
{
    // The call request is passed twice, as the first of the pair and again as the last argument.
    refusePairAsync(request, reply, request);
}

}  // namespace zel::common::ipc
