#include "zel/common/logging/AraLogBackEnd.h"

#include "ara/log/logging.h"

namespace zel::common::logging {

namespace {
using ara::log::LogLevel;

// Platform level of each level value; Off is not sent.
const LogLevel kPlatformLevels[kLogLevelCount - 1] = {
    LogLevel::kInfo, LogLevel::kInfo, LogLevel::kDebug, LogLevel::kInfo,
    LogLevel::kWarn, LogLevel::kError, LogLevel::kFatal,
};
}  // namespace

AraLogBackEnd::AraLogBackEnd() : m_context(ara::log::CreateLogger(kContextId, kContextDescription)) {}

void AraLogBackEnd::log(const LogEvent& event)
{
    const auto index = static_cast<std::int32_t>(event.level);
    if (index < 0 || index >= static_cast<std::int32_t>(kLogLevelCount) - 1) {
        return;
    }
    std::string message = event.message;
    if (!message.empty() && message.back() == '\n') {
        message.pop_back();
    }
    ara::log::LogStream stream(&m_context, kPlatformLevels[index]);
    stream << message.c_str();
}

}  // namespace zel::common::logging
