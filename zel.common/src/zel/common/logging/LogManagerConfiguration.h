// The logging configuration: logger specifications, file sizes, the pattern and the flags.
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
    /// The back-end specification of a logger name, empty when there is none.
    virtual std::string getLoggerSpec(const std::string& name) const = 0;
    /// Overrides the specification of a name.
    virtual void setLoggerSpec(const std::string& name, const std::string& specification);
    /// Maximum size in bytes of the file of a back-end specification.
    virtual std::uint64_t getMaxFileSize(const std::string& backEndSpecification) = 0;
    virtual std::string getPattern(const std::string& backEndSpecification) const = 0;
    virtual bool useBurstFilter() const { return m_useBurstFilter; }

protected:
    /// The override of a name, if one was set.
    bool findOverride(const std::string& name, std::string& specification) const;

    bool m_printHeartBeat = true;
    bool m_printTimeStamp = true;
    bool m_useBurstFilter = false;
    units::Duration m_heartBeatDuration;
    std::map<std::string, std::uint64_t> m_maxFileSizeKiB;
    std::map<std::string, std::string> m_overrides;
    std::string m_pattern;
};

}  // namespace zel::common::logging
