// The record a finished log statement becomes; layouts and back ends receive it.
#pragma once

#include "zel/common/logging/LogLevel.h"
#include "zel/common/system/TimeValue.h"

#include <cstdint>
#include <string>

namespace zel::common::logging {

/// How the message of an event is to be read.
struct MessageKind {
    static constexpr std::int32_t Text = 0;
    static constexpr std::int32_t Binary = 1;  ///< raw bytes, printed as Base64
};

struct LogEvent {
    std::string loggerName;
    std::string applicationName;
    LogLevel level = LogLevel::All;
    std::string message;
    std::string threadName;  ///< empty for ordinary statements
    system::TimeValue time;  ///< realtime clock when the statement ended
    std::int32_t threadId = 0;  ///< kernel thread id of the emitting thread
    std::int32_t messageKind = MessageKind::Text;
};

/// Kernel thread id of the calling thread.
std::int32_t currentKernelThreadId() noexcept;

}  // namespace zel::common::logging
