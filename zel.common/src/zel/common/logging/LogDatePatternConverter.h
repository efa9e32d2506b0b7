// The "%d" conversion: the event's time as milliseconds since the epoch or as formatted local time.
#pragma once

#include "zel/common/logging/LogPatternConverter.h"
#include "zel/common/logging/LogSimpleDateFormat.h"

#include <memory>
#include <string>

namespace zel::common::logging {

class LogDatePatternConverter : public LogPatternConverter {
public:
    /// Turns a time value into its text.
    class Formatter {
    public:
        virtual ~Formatter() = default;
        virtual std::string format(const system::TimeValue& time) const = 0;
    };

    /// Milliseconds since the epoch, without leading zeros.
    class UnixMillisFormatter : public Formatter {
    public:
        std::string format(const system::TimeValue& time) const override;
    };

    /// Local time by a date pattern; an empty or unusable pattern means kDefaultDatePattern.
    class PatternFormatter : public Formatter {
    public:
        PatternFormatter();
        explicit PatternFormatter(const std::string& datePattern);
        std::string format(const system::TimeValue& time) const override;

    private:
        std::shared_ptr<LogSimpleDateFormat> m_format;
    };

    static constexpr const char* kDefaultDatePattern = "HH:mm:ss.SSS";
    static constexpr const char* kDefaultOption = "default";
    static constexpr const char* kUnixMillisOption = "unix_millis";

    /// The formatter a date option names: none/empty/"default", "unix_millis" or a date pattern.
    explicit LogDatePatternConverter(const std::string& option);

    void format(const LogEvent& event, std::string& text) const override;

private:
    std::shared_ptr<Formatter> m_formatter;
};

}  // namespace zel::common::logging
