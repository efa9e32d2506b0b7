// The nestable semaphore: acquire, release with hand-over to the waiters of one thread, cancel.
#include "zel/common/ipc/software/SoftwareNestableSemaphore.h"

#include "zel/common/ipc/CommonWait.h"
#include "zel/common/ipc/posix/SelectArbiter.h"
#include "zel/common/ipc/software/DeliveryMark.h"
#include "zel/common/system/MutexGuard.h"

namespace zel::common::ipc::software {

// Keeps an owner, a nesting count and a queue of waiting acquires under one mutex. An acquire on a
// free semaphore, or by the thread that holds it, completes at once on the caller's arbiter; one
// from another thread is queued together with its arbiter. A release, and the cancel of an acquire
// already granted, both go through releaseHold, which drops one level or passes ownership on. The
// delivery mark on a granted request is what lets Cancel tell a grant from a finished release.
void SoftwareNestableSemaphore::ReceiveAsync(Request& request)
{
    Arbiter* caller = currentArbiter();
    system::MutexGuard guard(m_mutex);
    if (m_owner != nullptr && m_owner != caller) {
        request.state = RequestState::ReceivePending;
        setOwner(request, *caller);
        clearDelivered(request);
        m_waiters.append(request);
        return;
    }
    m_owner = caller;
    ++m_nesting;
    markDelivered(request, this);
    finishEmpty(request);
    caller->CompleteLocal(request);
}

bool SoftwareNestableSemaphore::Receive(Request& request, std::uint32_t timeoutMs)
{
    ReceiveAsync(request);
    return commonWait<system::MutexGuard>(*currentArbiter(), request, timeoutMs, m_mutex,
                                          [&] { m_waiters.remove(request); });
}

bool SoftwareNestableSemaphore::Send(Request& request, std::uint32_t)
{
    Arbiter* caller = currentArbiter();
    system::MutexGuard guard(m_mutex);
    // Removes a mark left from an earlier acquire with the same request, so a later Cancel does
    // not take this release for a grant.
    clearDelivered(request);
    if (m_owner != caller) {
        failRequest(request, RequestError::NotOwner);
        // True means only that the request is finished; the refusal is read from its state and
        // error.
        return true;
    }
    releaseHold();
    finishEmpty(request);
    return true;
}

void SoftwareNestableSemaphore::releaseHold()
{
    if (m_nesting > 1) {
        --m_nesting;
    } else if (Request* next = m_waiters.pop()) {
        Arbiter* heir = &ownerOf(*next);
        m_owner = heir;
        m_nesting = 1;
        markDelivered(*next, this);
        finishRemote(*next);
        // With waiters A1, B1, A2, thread A ends up owner with a nesting of 2 and B1 stays queued.
        while (Request* more = m_waiters.removeMatching(RequestWord::Arbiter, reinterpret_cast<std::uintptr_t>(heir))) {
            ++m_nesting;
            markDelivered(*more, this);
            finishRemote(*more);
        }
    } else {
        m_nesting = 0;
        m_owner = nullptr;
    }
}

void SoftwareNestableSemaphore::SendAsync(Request& request)
{
    Send(request, kNoTimeout);
    currentArbiter()->CompleteLocal(request);
}

void SoftwareNestableSemaphore::Cancel(Request& request)
{
    Arbiter* caller = currentArbiter();
    system::MutexGuard guard(m_mutex);
    const bool wasWaiting = m_waiters.remove(request);
    const bool wasPosted = caller->Withdraw(request);
    if (!wasWaiting && wasPosted && wasDeliveredBy(request, this) &&
        m_owner == caller) {
        // Granted before the cancel came: the caller never learns it holds the semaphore.
        releaseHold();
    }
    clearDelivered(request);
}

std::int32_t SoftwareNestableSemaphore::nesting()
{
    system::MutexGuard guard(m_mutex);
    return m_nesting;
}

}  // namespace zel::common::ipc::software
