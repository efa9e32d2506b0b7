/*
 * Holds the heart beat default and the descriptor overrides, kept by logger name.
 */
#include "zel/common/logging/LogManagerConfiguration.h"

namespace zel::common::logging {

LogManagerConfiguration::LogManagerConfiguration() : m_heartBeatDuration(kDefaultHeartBeatMs) {}

void LogManagerConfiguration::setLoggerSpec(const std::string& name, const std::string& descriptor)
{
    // A second call for the same name replaces the first descriptor.
    m_overrides[name] = descriptor;
}

// On false, `descriptor` keeps the value the caller passed in.
bool LogManagerConfiguration::findOverride(const std::string& name, std::string& descriptor) const
{
    const auto found = m_overrides.find(name);
    if (found == m_overrides.end()) {
        return false;
    }
    descriptor = found->second;
    return true;
}

}  // namespace zel::common::logging
