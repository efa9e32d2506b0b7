// The publisher thread: takes finished positioning records from a small bounded queue and hands
// each to the registered listeners whose mask it shares.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <list>
#include <string>

#include "veskcore/positioning/Thread.h"
#include "veskcore/positioning/VeskMonitor.h"
#include "veskcore/positioning/VeskSemaphore.h"
#include "veskcore/positioning/VeskSimpleMutex.h"
#include "zel/common/logging/Logger.h"

namespace vesktools {

class PositioningData;
class PositioningListener;

/// Lock order of the producer: the caller's lock, the monitor, the queue lock. Listeners are
/// called under the listener lock only.
class PositioningPublisher : public veskcore::Thread {
public:
    static constexpr const char* kLoggerName = "vesktools.PositionPublisher";
    static constexpr const char* kNotifyListeners = "notifyListeners";
    static constexpr const char* kExceptionCaught = " - exception caught: ";
    static constexpr const char* kGeneralException = " - general exception caught.";
    static constexpr std::uint32_t kPublisherMask = 3;
    /// The framework priority of the publishing thread.
    static constexpr veskcore::Sint32 kPriority = 5;

    PositioningPublisher(const std::wstring& name, std::uint16_t queueBound);
    /// Stops the thread for good and joins it; deletes what is still queued.
    ~PositioningPublisher() override;

    void run() override;
    /// Marks the stop request and wakes the thread.
    void requestStop() override;
    /// The stop after which the thread ends.
    void requestFinalStop();
    /// Starts the thread, or lets a paused one go on.
    void start(veskcore::Error* pError);
    /// Waits for the thread to have emptied its queue after a stop; false on time-out.
    bool waitForFinish(veskcore::Sint32 timeoutMs);

    /// Takes the record; when more than the bound wait, all waiting records are dropped first.
    void enqueue(PositioningData* pData);
    void addListener(PositioningListener* pListener, bool atFront);
    void removeListener(PositioningListener* pListener);
    std::size_t getQueueSize() const;

private:
    void notifyListeners(const PositioningData& data);
    void clearQueue();

    std::deque<PositioningData*> m_Queue;
    std::list<PositioningListener*> m_Listeners;
    veskcore::VeskMonitor m_Monitor;
    veskcore::VeskSimpleMutex m_ListenerLock;
    mutable veskcore::VeskSimpleMutex m_QueueLock;
    zel::common::logging::Logger m_Logger{kLoggerName};
    std::uint32_t m_PublisherMask = kPublisherMask;
    std::uint16_t m_QueueBound;
    bool m_bWake = false;
    veskcore::VeskSemaphore m_Finished;
    std::atomic<bool> m_bFinalStop{false};
};

}  // namespace vesktools
