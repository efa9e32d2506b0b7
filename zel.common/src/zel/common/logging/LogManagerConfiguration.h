// The logging configuration: logger descriptors, file sizes, the pattern and the flags.
#pragma once

#include "zel/common/units/Duration.h"

#include <cstdint>
#include <map>
#include <string>

namespace zel::common::logging {

class LogManagerConfiguration {
public:
    /// Maximum log file size when nothing is configured.
    static constexpr std::uint64_t kDefaultMaxFileSizeKiB = 1536;
    static constexpr std::int64_t kDefaultHeartBeatMs = 1800000;

    LogManagerConfiguration();
    virtual ~LogManagerConfiguration() = default;

    virtual bool printHeartBeat() const { return m_printHeartBeat; }
    virtual units::Duration getHeartBeatDuration() const { return m_heartBeatDuration; }
    virtual bool printTimeStamp() const { return m_printTimeStamp; }
    /// The back-end descriptor of a logger name, empty when there is none.
    virtual std::string getLoggerSpec(const std::string& name) const = 0;
    /// Overrides the descriptor of a name.
    virtual void setLoggerSpec(const std::string& name, const std::string& descriptor);
    /// Maximum size in bytes of the file of a back-end descriptor.
    virtual std::uint64_t getMaxFileSize(const std::string& backEndDescriptor) = 0;
    virtual std::string getPattern(const std::string& backEndDescriptor) const = 0;
    virtual bool useBurstFilter() const { return m_useBurstFilter; }

protected:
    /// The override of a name, if one was set.
    bool findOverride(const std::string& name, std::string& descriptor) const;

    bool m_printHeartBeat = true;
    bool m_printTimeStamp = true;
    bool m_useBurstFilter = false;
    units::Duration m_heartBeatDuration;
    std::map<std::string, std::uint64_t> m_maxFileSizeKiB;
    std::map<std::string, std::string> m_overrides;
    std::string m_pattern;
};

}  // namespace zel::common::logging
