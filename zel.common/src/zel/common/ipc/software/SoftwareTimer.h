// The software timer: an IPC object that finishes one receive per expiry, ticked by the timer thread.
#pragma once

#include <cstdint>

#include "zel/common/ipc/SendReceiveObject.h"
#include "zel/common/ipc/RequestQueue.h"
#include "zel/common/ipc/software/PlainMutex.h"
#include "zel/common/ipc/software/TimerSchedule.h"

namespace zel::common::ipc::software {

class SoftwareTimerThread;

/// Send arms or stops it with a TimerMessage (no data: stop); Receive waits for the next expiry,
/// or takes a pending one (an expiry that found no waiting receive). Stopping drops the pending
/// expiries. Cancelling a receive that an expiry has already finished keeps that expiry pending.
/// Destroying the timer fails the waiting receives with Closed.
class SoftwareTimer final : public SendReceiveObject {
public:
    explicit SoftwareTimer(SoftwareTimerThread& thread) noexcept : m_thread(thread) {}
    ~SoftwareTimer() override;

    bool Send(Request& request, std::uint32_t timeoutMs) override;
    void SendAsync(Request& request) override;
    bool Receive(Request& request, std::uint32_t timeoutMs) override;
    void ReceiveAsync(Request& request) override;
    void Cancel(Request& request) override;

    /// Expiries that found no waiting receive.
    std::int32_t pendingExpiries();
    /// A start or stop that the timer thread has not yet seen.
    bool restartPending();

private:
    friend class SoftwareTimerThread;

    /// One pass of the timer thread; lowers nextMs to the time until this timer's next expiry.
    void tick(std::uint32_t deltaMs, std::uint32_t& nextMs);
    /// One more pending expiry (under m_mutex), held at the largest count.
    void addPending() noexcept;

    PlainMutex m_mutex;
    std::int32_t m_pending = 0;
    RequestQueue m_waiters{RequestWord::ReceiveLink};
    SoftwareTimerThread& m_thread;
    TimerSchedule m_schedule;
};

/// A new software timer (reference count 1), stopped; creates the timer thread on first use.
Object* createSoftwareTimer();

}  // namespace zel::common::ipc::software
