/*
 * Builds a condition variable from two recursive mutexes and two counting semaphores. The user
 * lock guards the callers' data and the hold count, the state lock the waiter counts and the
 * signal mode. A notification posts the wake semaphore and stays in progress until a leaving
 * waiter clears the mode; until then, further waits and notifications queue on the ack semaphore.
 */
#include "veskcore/positioning/VeskMonitor.h"

#include "veskcore/positioning/VeskMonitorLock.h"

namespace veskcore {

namespace {
/// The notification in progress.
constexpr Sint32 kNoSignal = 0;
constexpr Sint32 kSignalOne = 1;
constexpr Sint32 kSignalAll = 2;
}  // namespace

void VeskMonitor::lock()
{
    m_userLock.lock();
    ++m_holdCount;
}

void VeskMonitor::unlock()
{
    --m_holdCount;
    m_userLock.unlock();
}

void VeskMonitor::awaitNotificationTaken()
{
    m_stateLock.lock();
    // Another thread that waited with this one may have started the next notification: wait again.
    while (m_signalMode != kNoSignal) {
        ++m_ackWaiters;
        // Released before blocking, since the waiter that ends the notification needs this lock;
        // its post is not lost, as this thread is already counted.
        m_stateLock.unlock();
        m_ackSem.wait(VeskSemaphore::kWait);
        m_stateLock.lock();
    }
}

bool VeskMonitor::wait(VeskMonitorLock& lock, Sint32 timeoutMs, Error* /*pError*/)
{
    awaitNotificationTaken();
    // Counted before the user lock is given up, so that a notifier taking that lock next finds
    // this waiter.
    ++m_waiters;
    m_stateLock.unlock();

    // Kept locally because other holders change the count meanwhile: a depth of 2 is released
    // twice here and taken twice after the wait.
    const Sint32 depth = m_holdCount;
    for (Sint32 i = 0; i < depth; ++i) {
        --m_holdCount;
        m_userLock.unlock();
    }
    lock.m_locked = false;

    const bool notified =
        timeoutMs == kInfinite ? m_wakeSem.wait(VeskSemaphore::kWait) : m_wakeSem.timedWait(timeoutMs);

    m_stateLock.lock();
    --m_waiters;
    if (m_signalMode == kSignalOne || (m_signalMode == kSignalAll && m_waiters == 0)) {
        for (; m_ackWaiters > 0; --m_ackWaiters) {
            m_ackSem.post();
        }
        m_signalMode = kNoSignal;
    }
    if (m_waiters == 0) {
        // A wake-up meant for a waiter that timed out must not wake a later one.
        while (m_wakeSem.wait(VeskSemaphore::kNoWait)) {
        }
    }
    // Released before the user lock is retaken: notifiers take the state lock while holding the
    // user lock, so the opposite order could deadlock.
    m_stateLock.unlock();

    for (Sint32 i = 0; i < depth; ++i) {
        m_userLock.lock();
        ++m_holdCount;
    }
    lock.m_locked = true;
    return notified;
}

void VeskMonitor::signal(Sint32 mode, Sint32 posts)
{
    if (m_waiters > 0) {
        m_signalMode = mode;
        for (Sint32 i = 0; i < posts; ++i) {
            m_wakeSem.post();
        }
    }
}

void VeskMonitor::notify(Error* /*pError*/)
{
    awaitNotificationTaken();
    signal(kSignalOne, 1);
    m_stateLock.unlock();
}

void VeskMonitor::notifyAll(Error* /*pError*/)
{
    awaitNotificationTaken();
    signal(kSignalAll, m_waiters);
    m_stateLock.unlock();
}

Sint32 VeskMonitor::getWaiterCount() const
{
    VeskSimpleMutexLocker locker(m_stateLock);
    return m_waiters;
}

Sint32 VeskMonitor::getHoldCount() const
{
    return m_holdCount;
}

}  // namespace veskcore
