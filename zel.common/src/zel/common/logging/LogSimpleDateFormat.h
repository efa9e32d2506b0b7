// The small date pattern language of the "%d" conversion ("HH:mm:ss.SSS", "yyyy-MM-dd", ...).
#pragma once

#include "zel/common/system/DateTimeValue.h"
#include "zel/common/system/TimeValue.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zel::common::logging {

/// One run of equal pattern characters; appends its part of the formatted time.
class PatternToken {
public:
    virtual ~PatternToken() = default;
    virtual void format(std::string& text, const system::DateTimeValue& time) const = 0;
};

/// A run of a character without a date meaning: the character, repeated.
class LiteralToken : public PatternToken {
public:
    LiteralToken(char character, std::uint64_t count);
    void format(std::string& text, const system::DateTimeValue& time) const override;

private:
    char m_character;
    std::uint64_t m_count;
};

/// A calendar field printed as a decimal number, zero-padded in front to the run's length.
class NumericToken : public PatternToken {
public:
    explicit NumericToken(std::uint64_t minWidth);
    void format(std::string& text, const system::DateTimeValue& time) const override;
    virtual std::int32_t getValue(const system::DateTimeValue& time) const = 0;

private:
    std::uint64_t m_minWidth;
};

/// Formats a time value as local time by a date pattern.
class LogSimpleDateFormat {
public:
    explicit LogSimpleDateFormat(const std::string& pattern);
    virtual ~LogSimpleDateFormat() = default;

    /// Appends the local time of `time` formatted by the pattern.
    virtual void format(std::string& text, const system::TimeValue& time) const;

private:
    std::vector<std::unique_ptr<PatternToken>> m_tokens;
};

}  // namespace zel::common::logging
