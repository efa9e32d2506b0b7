// The pattern converters that print one field of an event: literal text, application ('a'),
// logger ('c'), domain ('i'), message ('m'), level ('p'), relative time ('r') and thread ('t').
#pragma once

#include "zel/common/logging/LogNameAbbreviator.h"
#include "zel/common/logging/LogPatternConverter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zel::common::logging {

class LogLiteralPatternConverter : public LogPatternConverter {
public:
    explicit LogLiteralPatternConverter(std::string text);
    void format(const LogEvent& event, std::string& text) const override;

private:
    std::string m_text;
};

/// The application name, decorated; nothing at all when it is empty.
class LogAppPatternConverter : public LogPatternConverter {
public:
    void format(const LogEvent& event, std::string& text) const override;
};

/// The logger name, abbreviated and decorated.
class LogLoggerPatternConverter : public LogPatternConverter {
public:
    explicit LogLoggerPatternConverter(std::shared_ptr<const LogNameAbbreviator> abbreviator);
    void format(const LogEvent& event, std::string& text) const override;

private:
    std::shared_ptr<const LogNameAbbreviator> m_abbreviator;
};

/// The number of the environment variable ZEL_LOGDOMAIN as 8 hexadecimal digits.
class LogDomainPatternConverter : public LogPatternConverter {
public:
    static constexpr const char* kDomainVariable = "ZEL_LOGDOMAIN";

    LogDomainPatternConverter();
    void format(const LogEvent& event, std::string& text) const override;

private:
    std::uint32_t m_domain = 0;
};

/// The message; a binary message as Base64.
class LogMessagePatternConverter : public LogPatternConverter {
public:
    void format(const LogEvent& event, std::string& text) const override;
};

/// The level's name: the standard one or one of a comma-separated list indexed by level.
class LogLevelPatternConverter : public LogPatternConverter {
public:
    LogLevelPatternConverter() = default;
    explicit LogLevelPatternConverter(const std::string& names);
    void format(const LogEvent& event, std::string& text) const override;

private:
    std::vector<std::string> m_names;
};

/// The milliseconds within the second of the event's time.
class LogRelativeTimePatternConverter : public LogPatternConverter {
public:
    void format(const LogEvent& event, std::string& text) const override;
};

/// The kernel thread id as 8 hexadecimal digits.
class LogThreadPatternConverter : public LogPatternConverter {
public:
    void format(const LogEvent& event, std::string& text) const override;
};

}  // namespace zel::common::logging
