// The framework's lock with condition: a recursive lock that a thread gives up while it waits.
#pragma once

#include "veskcore/positioning/Error.h"
#include "veskcore/positioning/VeskSemaphore.h"
#include "veskcore/positioning/VeskSimpleMutex.h"
#include "veskcore/positioning/VeskTypes.h"

namespace veskcore {

class VeskMonitorLock;

/// Used through VeskMonitorLock. A notification with no waiter is lost: callers test their state
/// under the lock before they wait. A notification in progress is taken by its waiter (notify) or
/// by the last of the waiters (notifyAll) before a further wait or notification goes on.
class VeskMonitor {
public:
    /// The time-out of wait that waits without limit.
    static constexpr Sint32 kInfinite = -1;

    VeskMonitor() = default;
    VeskMonitor(const VeskMonitor&) = delete;
    VeskMonitor& operator=(const VeskMonitor&) = delete;

    void lock();
    void unlock();
    /// Frees the lock however deeply it is held, waits for a notification (timeoutMs kInfinite:
    /// without limit) and takes the lock back to its old depth; true when notified.
    bool wait(VeskMonitorLock& lock, Sint32 timeoutMs, Error* pError);
    /// Wakes one waiter, if there is one.
    void notify(Error* pError);
    /// Wakes every waiter.
    void notifyAll(Error* pError);

    /// For diagnosis: the threads inside wait.
    Sint32 getWaiterCount() const;
    /// For diagnosis, read by the holder: the depth of the lock held through lock.
    Sint32 getHoldCount() const;

private:
    /// Returns with m_stateLock held and no notification in progress.
    void awaitNotificationTaken();
    /// Posts one wake-up per waiter in mode (with m_stateLock held).
    void signal(Sint32 mode, Sint32 posts);

    Sint32 m_waiters = 0;
    Sint32 m_holdCount = 0;
    Sint32 m_signalMode = 0;
    /// Notifiers and waiters that wait until the notification in progress has been taken; each
    /// of them gets its own post.
    Sint32 m_ackWaiters = 0;
    VeskSimpleMutex m_userLock;
    mutable VeskSimpleMutex m_stateLock;
    VeskSemaphore m_wakeSem;
    VeskSemaphore m_ackSem;
};

}  // namespace veskcore
