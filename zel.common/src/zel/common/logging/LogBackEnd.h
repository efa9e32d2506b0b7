// Interface of the sinks that log events are written to, with a shared layout and a lock.
#pragma once

#include "zel/common/logging/LogEvent.h"
#include "zel/common/logging/LogLayout.h"
#include "zel/common/system/Mutex.h"

#include <memory>
#include <string>

namespace zel::common::logging {

class LogBackEnd {
public:
    LogBackEnd() = default;
    virtual ~LogBackEnd() = default;
    LogBackEnd(const LogBackEnd&) = delete;
    LogBackEnd& operator=(const LogBackEnd&) = delete;

    /// Writes one formatted text.
    virtual void write(const std::string& text) = 0;
    /// Formats the event with the layout and writes it; nothing without a layout.
    virtual void log(const LogEvent& event);
    /// Closes the sink; a later write may open it again.
    virtual void close() = 0;
    virtual void setLayout(std::shared_ptr<const LogLayout> layout);
    virtual std::shared_ptr<const LogLayout> getLayout() const;
    /// False when the sink would drop an event of `level` unwritten (a sink with its own
    /// threshold); statements no back end accepts are then never formatted.
    virtual bool accepts(LogLevel level) const noexcept;

    /// Held by the writers around each log call; close implementations may take it too.
    system::Mutex& getMutex() const noexcept { return m_mutex; }

private:
    std::shared_ptr<const LogLayout> m_layout;
    mutable system::Mutex m_mutex;
};

}  // namespace zel::common::logging
