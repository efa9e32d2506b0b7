// Posting helpers over the arbiter interface.
#include "zel/common/ipc/Arbiter.h"

namespace zel::common::ipc {

void finishRemote(Request& request)
{
    // The result must be complete before posting: after that the owner may wake and reuse the
    // request, so it is not touched again.
    finishEmpty(request);
    ownerOf(request).CompleteRemote(request);
}

void failRemote(Request& request, RequestError error)
{
    failRequest(request, error);
    ownerOf(request).CompleteRemote(request);
}

bool waitOrWithdraw(Arbiter& arbiter, Request& request, std::uint32_t timeoutMs)
{
    if (arbiter.WaitFor(request, timeoutMs)) {
        return true;
    }
    // A caller may drop the request after false, so no arbiter queue may still point to it.
    arbiter.Withdraw(request);
    return false;
}

bool keepMovedBytes(Request& request) noexcept
{
    request.state = request.transferred > 0 ? RequestState::Done : RequestState::Idle;
    return request.transferred > 0;
}

bool waitOrKeepMoved(Arbiter& arbiter, Request& request, std::uint32_t timeoutMs)
{
    if (arbiter.WaitFor(request, timeoutMs)) {
        return true;
    }
    arbiter.Withdraw(request);
    // Withdraw leaves the state Idle, so the moved bytes are judged after it; 10 of 100 bytes
    // moved ends as Done.
    return keepMovedBytes(request);
}

}  // namespace zel::common::ipc
