#include "zel/common/logging/LogManagerConfiguration.h"

namespace zel::common::logging {

LogManagerConfiguration::LogManagerConfiguration() : m_heartBeatDuration(kDefaultHeartBeatMs) {}

void LogManagerConfiguration::setLoggerSpec(const std::string& name, const std::string& specification)
{
    m_overrides[name] = specification;
}

bool LogManagerConfiguration::findOverride(const std::string& name, std::string& specification) const
{
    const auto found = m_overrides.find(name);
    if (found == m_overrides.end()) {
        return false;
    }
    specification = found->second;
    return true;
}

}  // namespace zel::common::logging
