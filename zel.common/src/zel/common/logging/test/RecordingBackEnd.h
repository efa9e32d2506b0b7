// Test back end that keeps every event it is given.
#pragma once

#include "zel/common/logging/LogBackEnd.h"

#include <condition_variable>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace zel::common::logging::testing {

// The event list has a lock, so one thread can log while a test waits in another. Texts and the
// close count are outside that lock and suit tests that write, close and read on one thread.
class RecordingBackEnd : public LogBackEnd {
public:
    explicit RecordingBackEnd(std::string name = "") : m_name(std::move(name)) {}

    void write(const std::string& text) override { m_texts.push_back(text); }
    void log(const LogEvent& event) override
    {
        std::lock_guard<std::mutex> lock(m_eventsMutex);
        m_events.push_back(event);
        m_changed.notify_all();
    }
    void close() override { ++m_closed; }

    std::vector<LogEvent> events() const
    {
        // The copy is made under the lock, so callers can inspect it while more events arrive.
        std::lock_guard<std::mutex> lock(m_eventsMutex);
        return m_events;
    }
    /// Waits (generously) until at least `count` events arrived.
    bool waitFor(std::size_t count) const
    {
        std::unique_lock<std::mutex> lock(m_eventsMutex);
        // The condition is tested before sleeping, so events that are already there return at
        // once; false means the time ran out.
        return m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_events.size() >= count; });
    }

    const std::string m_name;
    std::vector<std::string> m_texts;
    int m_closed = 0;

private:
    mutable std::mutex m_eventsMutex;
    mutable std::condition_variable m_changed;
    std::vector<LogEvent> m_events;
};

}  // namespace zel::common::logging::testing
