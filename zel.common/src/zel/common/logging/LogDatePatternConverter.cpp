/*
 * Prints an event's time through a formatter that is chosen once, from the option given at
 * construction, and reused for each event.
 */
#include "zel/common/logging/LogDatePatternConverter.h"

namespace zel::common::logging {

std::string LogDatePatternConverter::UnixMillisFormatter::format(const system::TimeValue& time) const
{
    return std::to_string(static_cast<std::uint64_t>(time.toMilliseconds()));
}

LogDatePatternConverter::PatternFormatter::PatternFormatter()
    : m_format(std::make_shared<LogSimpleDateFormat>(kDefaultDatePattern))
{
}

LogDatePatternConverter::PatternFormatter::PatternFormatter(const std::string& datePattern)
{
    // Whatever the date format throws for a pattern is caught here and the default pattern takes
    // over, so a bad pattern never stops the converter from being built and format() can use
    // m_format without a null test.
    try {
        m_format = std::make_shared<LogSimpleDateFormat>(datePattern.empty() ? kDefaultDatePattern
                                                                             : datePattern);
    } catch (...) {
        m_format = std::make_shared<LogSimpleDateFormat>(kDefaultDatePattern);
    }
}

std::string LogDatePatternConverter::PatternFormatter::format(const system::TimeValue& time) const
{
    std::string text;
    m_format->format(text, time);
    return text;
}

LogDatePatternConverter::LogDatePatternConverter(const std::string& option)
{
    if (option == kUnixMillisOption) {
        m_formatter = std::make_shared<UnixMillisFormatter>();
    } else if (option.empty() || option == kDefaultOption) {
        m_formatter = std::make_shared<PatternFormatter>();
    } else {
        m_formatter = std::make_shared<PatternFormatter>(option);
    }
}

void LogDatePatternConverter::format(const LogEvent& event, std::string& text) const
{
    text += m_formatter->format(event.time);
}

}  // namespace zel::common::logging
