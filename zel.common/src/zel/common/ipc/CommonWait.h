// The common wait of synchronous operations whose requests other threads may finish.
#pragma once

#include <cstdint>

#include "zel/common/ipc/Arbiter.h"

namespace zel::common::ipc {

/// Waits for the request in `arbiter` (the calling thread's). When the time runs out, takes the
/// object's `lock` (through a `Guard`) and looks for the request once more, since another thread
/// may have finished it meanwhile (then true); otherwise `unqueue()` takes it out of the object's
/// queues under the lock and it is withdrawn (Idle): false.
template <typename Guard, typename Lock, typename Unqueue>
bool commonWait(Arbiter& arbiter, Request& request, std::uint32_t timeoutMs, Lock& lock, Unqueue unqueue)
{
    if (arbiter.WaitFor(request, timeoutMs)) {
        return true;
    }
    Guard guard(lock);
    if (arbiter.TakeCompleted(request)) {
        return true;
    }
    unqueue();
    arbiter.Withdraw(request);
    return false;
}

}  // namespace zel::common::ipc
