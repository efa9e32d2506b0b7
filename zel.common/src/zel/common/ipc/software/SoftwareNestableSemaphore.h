// A recursive lock as an IPC object, owned by a thread's arbiter: receive acquires, send releases.
#pragma once

#include <cstdint>

#include "zel/common/ipc/Arbiter.h"
#include "zel/common/ipc/SendReceiveObject.h"
#include "zel/common/ipc/RequestQueue.h"
#include "zel/common/system/Mutex.h"

namespace zel::common::ipc::software {

/// The owning thread may acquire again (each acquire needs one release). Acquires of other threads
/// wait in arrival order; a release that frees the semaphore hands it to the first waiter together
/// with every further waiter of that thread. Cancelling an acquire that was already granted gives
/// the grant back, so a cancel that crosses a hand-over does not leave the semaphore held. Must
/// not be destroyed while acquires wait on it.
class SoftwareNestableSemaphore final : public SendReceiveObject {
public:
    SoftwareNestableSemaphore() = default;

    /// Release: fails with NotOwner unless the calling thread holds the semaphore; returns true.
    bool Send(Request& request, std::uint32_t timeoutMs) override;
    void SendAsync(Request& request) override;
    /// Acquire.
    bool Receive(Request& request, std::uint32_t timeoutMs) override;
    void ReceiveAsync(Request& request) override;
    void Cancel(Request& request) override;

    /// How often the owner holds the semaphore; 0 when free.
    std::int32_t nesting();

private:
    /// Gives up one hold of the owner (under m_mutex): the last one hands the semaphore over.
    void releaseHold();

    system::Mutex m_mutex;
    std::int32_t m_nesting = 0;
    Arbiter* m_owner = nullptr;
    RequestQueue m_waiters{RequestWord::ReceiveLink};
};

}  // namespace zel::common::ipc::software
