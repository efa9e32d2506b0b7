// Base of the pattern converters: one field of a log event appended to a line, with an optional
// prefix and suffix around it.
#pragma once

#include "zel/common/logging/LogEvent.h"

#include <string>

namespace zel::common::logging {

class LogPatternConverter {
public:
    virtual ~LogPatternConverter() = default;

    /// Appends this converter's output for the event to `text`.
    virtual void format(const LogEvent& event, std::string& text) const = 0;

    /// Takes prefix and suffix from an option: the text before and after its first '%'.
    void setOption(const std::string& option);

    /// Puts the prefix in front of `text` and the suffix before its last line feed (or at its end).
    void decorate(std::string& text) const;

    const std::string& prefix() const noexcept { return m_prefix; }
    const std::string& suffix() const noexcept { return m_suffix; }

private:
    std::string m_prefix;
    std::string m_suffix;
};

}  // namespace zel::common::logging
