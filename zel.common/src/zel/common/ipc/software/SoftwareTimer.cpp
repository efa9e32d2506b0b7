// The software timer: arming, waiting for expiries, cancelling, destruction, and its part of a pass.
#include "zel/common/ipc/software/SoftwareTimer.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>

#include "zel/common/ipc/CommonWait.h"
#include "zel/common/ipc/posix/SelectArbiter.h"
#include "zel/common/ipc/software/DeliveryMark.h"
#include "zel/common/ipc/software/SoftwareTimerThread.h"

namespace zel::common::ipc::software {

namespace {
using Guard = std::lock_guard<PlainMutex>;
}  // namespace

// Turns the passes of the timer thread into finished receives. The schedule, the pending count and
// the waiter queue share one mutex. Send rewrites the schedule and wakes the thread; a tick that
// finds an expiry finishes the first waiter or, without one, raises the pending count, from which
// a later receive is served at once. Cancel puts an expiry that was already delivered back into
// that count.
SoftwareTimer::~SoftwareTimer()
{
    // Must come before m_mutex is taken: a pass holds the list mutex while it locks each timer, so
    // the opposite order could deadlock. Once it returns, no tick can reach the waiters being
    // failed below.
    m_thread.remove(*this);
    Guard guard(m_mutex);
    while (Request* waiter = m_waiters.pop()) {
        failRemote(*waiter, RequestError::Closed);
    }
}

bool SoftwareTimer::Send(Request& request, std::uint32_t)
{
    Guard guard(m_mutex);
    if (request.data != nullptr) {
        TimerMessage message{};
        // A shorter message fills only its leading bytes and the rest keeps its initial values; a
        // longer one is cut off.
        std::memcpy(&message, request.data, std::min(request.size, sizeof message));
        m_schedule.set(message.mode, message.periodMs);
        // Arming again keeps expiries that are still pending; only a stop drops them.
        if (message.mode == TimerMode::Stopped) {
            m_pending = 0;
        }
    } else {
        m_pending = 0;
        m_schedule.set(TimerMode::Stopped, 1);
    }
    clearDelivered(request);
    finishEmpty(request);
    // The thread may be asleep until an outdated expiry, or without limit, and has to work out its
    // sleep again.
    m_thread.wakeUp();
    return true;
}

void SoftwareTimer::SendAsync(Request& request)
{
    Send(request, kNoTimeout);
    currentArbiter()->CompleteLocal(request);
}

void SoftwareTimer::ReceiveAsync(Request& request)
{
    Arbiter& receiver = *currentArbiter();
    Guard guard(m_mutex);
    if (m_pending > 0) {
        --m_pending;
        markDelivered(request, this);
        finishEmpty(request);
        receiver.CompleteLocal(request);
        return;
    }
    request.state = RequestState::ReceivePending;
    setOwner(request, receiver);
    clearDelivered(request);
    m_waiters.append(request);
}

bool SoftwareTimer::Receive(Request& request, std::uint32_t timeoutMs)
{
    ReceiveAsync(request);
    return commonWait<Guard>(*currentArbiter(), request, timeoutMs, m_mutex, [&] { m_waiters.remove(request); });
}

void SoftwareTimer::Cancel(Request& request)
{
    Arbiter& caller = *currentArbiter();
    Guard guard(m_mutex);
    const bool wasWaiting = m_waiters.remove(request);
    // Withdraw stands first in the condition so that it runs for every cancel, including that of a
    // request still queued.
    if (caller.Withdraw(request) && !wasWaiting && wasDeliveredBy(request, this)) {
        // An expiry reached the request before the cancel: it stays pending for the next receive.
        addPending();
    }
    clearDelivered(request);
}

void SoftwareTimer::addPending() noexcept
{
    // Stays at the maximum, since overflowing a signed count is undefined.
    if (m_pending < INT32_MAX) {
        ++m_pending;
    }
}

std::int32_t SoftwareTimer::pendingExpiries()
{
    Guard guard(m_mutex);
    return m_pending;
}

bool SoftwareTimer::restartPending()
{
    Guard guard(m_mutex);
    return m_schedule.restart;
}

void SoftwareTimer::tick(std::uint32_t deltaMs, std::uint32_t& nextMs)
{
    Guard guard(m_mutex);
    // One pass yields at most one expiry, however much time it covers.
    if (!m_schedule.advance(deltaMs, nextMs)) {
        return;
    }
    if (Request* waiter = m_waiters.pop()) {
        markDelivered(*waiter, this);
        finishRemote(*waiter);
    } else {
        addPending();
    }
}

Object* createSoftwareTimer()
{
    SoftwareTimerThread& thread = SoftwareTimerThread::instance();
    auto* timer = new SoftwareTimer(thread);
    // Added only once fully constructed, because a pass may tick the timer as soon as it is
    // listed.
    thread.add(*timer);
    return timer;
}

}  // namespace zel::common::ipc::software
