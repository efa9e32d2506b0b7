// The writer of one logger name: its back ends with their minimum levels and the threshold.
#pragma once

#include "zel/common/logging/LogBackEnd.h"
#include "zel/common/system/Mutex.h"

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zel::common::logging {

class LogWriter {
public:
    explicit LogWriter(std::string name);
    virtual ~LogWriter() = default;
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    /// The lowest level of any back end, Off without back ends.
    LogLevel getLevel() const noexcept
    {
        return static_cast<LogLevel>(m_threshold.load(std::memory_order_relaxed));
    }

    /// True when `level` reaches the threshold and a back end of at most that level accepts it
    /// (or the list is empty).
    bool isEnabledFor(LogLevel level) const;

    /// Adds a back end for events of `level` and above, after the entries of the same level.
    void addBackEnd(std::shared_ptr<LogBackEnd> backEnd, LogLevel level);
    /// Hands the event to every back end whose level it reaches, lowest level first.
    void write(const LogEvent& event);
    /// Closes and drops every back end; the threshold becomes Off.
    void clearBackEnds();

    const std::string& getName() const noexcept { return m_name; }

    using Entry = std::pair<std::shared_ptr<LogBackEnd>, LogLevel>;
    /// A copy of the back ends with their levels, in order.
    std::vector<Entry> getBackEnds() const;

private:
    std::vector<Entry> m_backEnds;
    mutable system::Mutex m_mutex;
    const std::string m_name;
    std::atomic<std::int32_t> m_threshold;
};

}  // namespace zel::common::logging
