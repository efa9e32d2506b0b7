// PositioningPublisher: the bounded queue, the publishing loop with its pause and final stop, and
// the notification of the listeners.
#include "vesktools/PositioningPublisher.h"

#include <algorithm>
#include <exception>

#include "veskcore/positioning/VeskMonitorLock.h"
#include "vesktools/PositioningData.h"
#include "vesktools/PositioningListener.h"

namespace vesktools {

using veskcore::VeskMonitorLock;
using veskcore::VeskSimpleMutexLocker;
using zel::common::logging::LogLevel;

namespace {

constexpr veskcore::Sint32 kFinalJoinMs = 5000;

}  // namespace

// The bound is compared with "greater than" in enqueue, so a bound of 1 lets two records wait.
PositioningPublisher::PositioningPublisher(const std::wstring& name, std::uint16_t queueBound)
    : veskcore::Thread(name, nullptr), m_QueueBound(queueBound)
{
}

PositioningPublisher::~PositioningPublisher()
{
    // The thread uses this object's members, so it is ended first. Clearing the queue after the
    // join also deletes records that were queued after the loop last emptied it.
    requestFinalStop();
    (void)join(kFinalJoinMs, nullptr);
    clearQueue();
}

void PositioningPublisher::requestStop()
{
    // The request is set before the monitor is taken. run checks it under the same monitor before
    // waiting, so it either sees the request or is already waiting for the notification.
    veskcore::Thread::requestStop();
    VeskMonitorLock lock(m_Monitor);
    lock.notifyAll(nullptr);
}

void PositioningPublisher::requestFinalStop()
{
    // Set before the stop request, because run reads this flag while handling that request. In the
    // other order it could take the stop for a pause and wait again.
    m_bFinalStop = true;
    requestStop();
}

void PositioningPublisher::start(veskcore::Error* pError)
{
    if (isRunning()) {
        clearStopRequest();
        VeskMonitorLock lock(m_Monitor);
        // The flag covers a thread that has not reached its wait yet: it finds the flag set and
        // skips the wait, where a bare notification would be lost.
        m_bWake = true;
        lock.notifyAll(nullptr);
        return;
    }
    veskcore::Thread::start(pError);
}

bool PositioningPublisher::waitForFinish(veskcore::Sint32 timeoutMs)
{
    return m_Finished.timedWait(timeoutMs);
}

void PositioningPublisher::enqueue(PositioningData* pData)
{
    if (pData == nullptr) {
        return;
    }
    VeskMonitorLock lock(m_Monitor);
    {
        VeskSimpleMutexLocker queueLock(m_QueueLock);
        // With a bound of 1, the first two records are queued; the third finds size 2, deletes
        // both and waits alone. Listeners thus get recent records rather than a backlog.
        if (m_Queue.size() > m_QueueBound) {
            for (PositioningData* queued : m_Queue) {
                delete queued;
            }
            m_Queue.clear();
        }
        pData->restartAge();
        m_Queue.push_back(pData);
    }
    lock.notifyAll(nullptr);
}

std::size_t PositioningPublisher::getQueueSize() const
{
    VeskSimpleMutexLocker queueLock(m_QueueLock);
    return m_Queue.size();
}

void PositioningPublisher::clearQueue()
{
    VeskMonitorLock lock(m_Monitor);
    VeskSimpleMutexLocker queueLock(m_QueueLock);
    for (PositioningData* queued : m_Queue) {
        delete queued;
    }
    m_Queue.clear();
}

void PositioningPublisher::addListener(PositioningListener* pListener, bool atFront)
{
    // A null or already registered listener is ignored, so nobody is called twice for one record.
    // A listener added at the front is called before the others.
    VeskSimpleMutexLocker lock(m_ListenerLock);
    if (pListener == nullptr || std::find(m_Listeners.begin(), m_Listeners.end(), pListener) != m_Listeners.end()) {
        return;
    }
    if (atFront) {
        m_Listeners.push_front(pListener);
    } else {
        m_Listeners.push_back(pListener);
    }
}

void PositioningPublisher::removeListener(PositioningListener* pListener)
{
    VeskSimpleMutexLocker lock(m_ListenerLock);
    m_Listeners.remove(pListener);
}

void PositioningPublisher::run()
{
    {
        VeskMonitorLock lock(m_Monitor);
        m_bWake = false;
    }
    setPriority(kPriority, nullptr);
    for (;;) {
        // A stop empties the queue and clears its own request, so the thread pauses in the wait
        // below instead of ending. The post releases waitForFinish, and only the final flag leaves
        // the loop.
        if (isStopRequested()) {
            clearQueue();
            clearStopRequest();
            {
                VeskMonitorLock lock(m_Monitor);
                m_bWake = false;
            }
            m_Finished.post();
            if (m_bFinalStop) {
                break;
            }
        }
        {
            VeskMonitorLock lock(m_Monitor);
            // No loop is needed around the wait: after a wake-up without cause the queue is empty,
            // pData stays null and the next pass waits again.
            if (!isStopRequested() && !m_bWake && getQueueSize() == 0) {
                (void)lock.wait(nullptr);
            }
            m_bWake = false;
        }
        if (isStopRequested()) {
            continue;
        }
        PositioningData* pData = nullptr;
        {
            // The record is taken out under the queue lock but delivered without it, so a slow
            // listener does not hold up enqueue.
            VeskSimpleMutexLocker queueLock(m_QueueLock);
            if (!m_Queue.empty()) {
                pData = m_Queue.front();
                m_Queue.pop_front();
            }
        }
        if (pData != nullptr) {
            notifyListeners(*pData);
            // Listeners get a reference that ends here; one that needs the data later must copy
            // it.
            delete pData;
        }
    }
    m_Finished.post();
}

void PositioningPublisher::notifyListeners(const PositioningData& data)
{
    VeskSimpleMutexLocker lock(m_ListenerLock);
    for (PositioningListener* listener : m_Listeners) {
        // Checked before each listener, so a stop cuts the round short and the remaining listeners
        // miss this record.
        if (isStopRequested() || m_bFinalStop) {
            return;
        }
        // One shared bit is enough. With the publisher mask 3, a listener mask of 6 matches in bit
        // 1, while 4 shares nothing and is skipped.
        if ((static_cast<std::uint32_t>(listener->getListenerMask()) & m_PublisherMask) == 0) {
            continue;
        }
        // Caught per listener, so one that throws neither keeps the record from the next nor ends
        // the thread.
        try {
            listener->newPositioningData(data);
        } catch (const std::exception& e) {
            ZEL_LOG(m_Logger, LogLevel::Error, kNotifyListeners << kExceptionCaught << e.what());
        } catch (...) {
            ZEL_LOG(m_Logger, LogLevel::Error, kNotifyListeners << kGeneralException);
        }
    }
}

}  // namespace vesktools
