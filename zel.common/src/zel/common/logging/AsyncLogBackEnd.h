// Back end that queues events and lets its own thread hand them to an inner back end.
#pragma once

#include "zel/common/logging/LogBackEnd.h"
#include "zel/common/system/Mutex.h"
#include "zel/common/system/Semaphore.h"
#include "zel/common/system/Thread.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zel::common::logging {

class AsyncLogBackEnd : public LogBackEnd, public system::Thread {
public:
    static constexpr const char* kThreadName = "asynclog";
    static constexpr std::uint64_t kCapacity = 128;

    /// Events dropped from a full queue for one logger: the most severe one and their number.
    struct DiscardEntry {
        explicit DiscardEntry(const LogEvent& first) : event(first), count(1) {}
        /// Counts a further event and keeps it when it is more severe.
        void add(const LogEvent& next);

        LogEvent event;
        std::int32_t count;
    };

    /// Starts the "asynclog" thread.
    explicit AsyncLogBackEnd(std::shared_ptr<LogBackEnd> inner);
    /// Stops the thread and writes what is still queued.
    ~AsyncLogBackEnd() override;

    void write(const std::string&) override {}
    /// Queues a copy of the event, or counts it as discarded when the queue is full.
    void log(const LogEvent& event) override;
    /// Writes everything queued, and the discard summaries, in the calling thread.
    void close() override;

    void run() override;

private:
    void drain();

    system::Semaphore m_wakeUp;
    std::deque<LogEvent> m_queue;
    system::Mutex m_queueMutex;
    std::map<std::string, DiscardEntry> m_discards;
    const std::uint64_t m_capacity = kCapacity;
    std::shared_ptr<LogBackEnd> m_inner;
    std::atomic<bool> m_running;
};

}  // namespace zel::common::logging
