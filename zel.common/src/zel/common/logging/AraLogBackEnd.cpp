/*
 * Forwards the message of each event to one platform logger, translating the level through a table
 * indexed by levelIndex. Both accepts and log rule out undefined levels and Off before they index,
 * since the table has one entry fewer than kLogLevelCount.
 */
#include "zel/common/logging/AraLogBackEnd.h"

#include "ara/log/logging.h"

namespace zel::common::logging {

namespace {
using PlatformLevel = ara::log::LogLevel;

// Platform level of each level value; Off is not sent.
const PlatformLevel kPlatformLevels[kLogLevelCount - 1] = {
    PlatformLevel::kInfo, PlatformLevel::kInfo,  PlatformLevel::kDebug, PlatformLevel::kInfo,
    PlatformLevel::kWarn, PlatformLevel::kError, PlatformLevel::kFatal,
};
}  // namespace

AraLogBackEnd::AraLogBackEnd() : m_context(ara::log::CreateLogger(kContextId, kContextDescription)) {}

bool AraLogBackEnd::accepts(LogLevel level) const noexcept
{
    return isDefinedLevel(level) && level != LogLevel::Off && m_context.IsLogEnabled(kPlatformLevels[levelIndex(level)]);
}

void AraLogBackEnd::log(const LogEvent& event)
{
    if (!isDefinedLevel(event.level) || event.level == LogLevel::Off) {
        return;
    }
    // The event is const, so the newline is cut from a copy; just one goes, and "a\n\n" is sent as
    // "a\n".
    std::string message = event.message;
    if (!message.empty() && message.back() == '\n') {
        message.pop_back();
    }
    ara::log::LogStream stream(&m_context, kPlatformLevels[levelIndex(event.level)]);
    stream << message.c_str();
}

}  // namespace zel::common::logging
