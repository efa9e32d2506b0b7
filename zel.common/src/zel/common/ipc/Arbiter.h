// The per-thread arbiter that finishes requests: the completed queue that objects post into and waits on it.
#pragma once

#include <cstdint>

#include "zel/common/ipc/Request.h"

namespace zel::common::ipc {

/// One instance per thread (currentArbiter). An object finishes a request by posting it to the
/// arbiter of the thread that started it; that thread waits here until the request is posted.
class Arbiter {
public:
    Arbiter() = default;
    virtual ~Arbiter() = default;
    Arbiter(const Arbiter&) = delete;
    Arbiter& operator=(const Arbiter&) = delete;

    /// Posts a finished request from another thread and wakes the owner if it waits.
    virtual void CompleteRemote(Request& request) = 0;
    /// Posts a finished request from the owning thread itself, without a wake-up.
    virtual void CompleteLocal(Request& request) = 0;
    /// Removes the request from all of the arbiter's queues and sets it Idle; returns whether it
    /// had been posted.
    virtual bool Withdraw(Request& request) = 0;
    /// Waits until this request is posted and takes it out; false when the time ran out.
    virtual bool WaitFor(Request& request, std::uint32_t timeoutMs) = 0;
    /// Takes the request out of the completed queue if it is there.
    virtual bool TakeCompleted(Request& request) = 0;
};

/// The arbiter of the thread that started a pending request of a software object (word 0).
inline Arbiter& ownerOf(const Request& request) noexcept
{
    return *wordPointer<Arbiter>(request, RequestWord::Arbiter);
}

/// Records the arbiter of the thread that started the request in word 0.
inline void setOwner(Request& request, Arbiter& arbiter) noexcept
{
    setWordPointer(request, RequestWord::Arbiter, &arbiter);
}

/// Sets the request Done with transferred 0 and posts it to its owner from another thread.
void finishRemote(Request& request);

/// Fails the request and posts it to its owner from another thread.
void failRemote(Request& request, RequestError error);

/// The synchronous end of an operation that only the calling thread finishes: waits for the
/// request in `arbiter`; when the time runs out the request is withdrawn (Idle) and false returned.
bool waitOrWithdraw(Arbiter& arbiter, Request& request, std::uint32_t timeoutMs);

/// Ends a byte-stream request that was withdrawn before it finished (its time ran out, or it was
/// cancelled): bytes it already moved cannot be taken back, so it finishes Done with them; one that
/// moved nothing is Idle. Returns whether it finished.
bool keepMovedBytes(Request& request) noexcept;

/// waitOrWithdraw for byte streams: a request withdrawn after it moved bytes finishes Done with them.
bool waitOrKeepMoved(Arbiter& arbiter, Request& request, std::uint32_t timeoutMs);

}  // namespace zel::common::ipc
