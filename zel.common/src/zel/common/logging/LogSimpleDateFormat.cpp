/*
 * Compiles a date pattern into a list of tokens once, then formats times by running that list. The
 * constructor cuts the pattern into runs of equal characters, and a letter table turns each run
 * into a calendar field token or a repeated literal. Formatting converts the time to local
 * calendar fields once and lets the tokens append to the same string in pattern order.
 */
#include "zel/common/logging/LogSimpleDateFormat.h"

namespace zel::common::logging {

namespace {
using system::DateTimeValue;
using ValueOf = std::int32_t (*)(const DateTimeValue&);

/// A numeric token whose value is a plain function of the calendar fields.
template <ValueOf valueOf>
class CalendarFieldToken : public NumericToken {
public:
    using NumericToken::NumericToken;
    std::int32_t getValue(const DateTimeValue& time) const override { return valueOf(time); }
};

std::int32_t yearOf(const DateTimeValue& t) { return t.year; }
std::int32_t monthOf(const DateTimeValue& t) { return t.month; }
std::int32_t weekInMonthOf(const DateTimeValue& t) { return t.day / 7; }
std::int32_t dayInMonthOf(const DateTimeValue& t) { return t.day; }
std::int32_t dayOfWeekInMonthOf(const DateTimeValue&) { return -1; }
std::int32_t minuteOf(const DateTimeValue& t) { return t.minute; }
std::int32_t secondOf(const DateTimeValue& t) { return t.second; }
// The division truncates, so 45678 microseconds give 45, which a run of three letters pads to 045.
std::int32_t millisecondOf(const DateTimeValue& t) { return static_cast<std::int32_t>(t.microseconds / 1000); }

using YearToken = CalendarFieldToken<yearOf>;
using MonthToken = CalendarFieldToken<monthOf>;
using WeekInMonthToken = CalendarFieldToken<weekInMonthOf>;
using DayInMonthToken = CalendarFieldToken<dayInMonthOf>;
using DayOfWeekInMonthToken = CalendarFieldToken<dayOfWeekInMonthOf>;
using MinuteToken = CalendarFieldToken<minuteOf>;
using SecondToken = CalendarFieldToken<secondOf>;
using MillisecondToken = CalendarFieldToken<millisecondOf>;

/// The hour of the day (0-23) plus an offset.
class MilitaryHourToken : public NumericToken {
public:
    MilitaryHourToken(std::uint64_t minWidth, std::int32_t offset) : NumericToken(minWidth), m_offset(offset) {}
    std::int32_t getValue(const DateTimeValue& time) const override { return time.hour + m_offset; }

private:
    std::int32_t m_offset;
};

/// The hour of the half day: 0-11 with offset 0, 1-12 with offset 1.
class HourToken : public NumericToken {
public:
    HourToken(std::uint64_t minWidth, std::int32_t offset) : NumericToken(minWidth), m_offset(offset) {}
    std::int32_t getValue(const DateTimeValue& time) const override
    {
        // Adding 12 keeps the left operand of the modulo from going negative at hour 0 with offset
        // 1: (0 + 12 - 1) % 12 + 1 is 12, so midnight reads 12. Hour 13 gives 24 % 12 + 1 = 1, and
        // with offset 0 noon gives 24 % 12 = 0.
        return (time.hour + 12 - m_offset) % 12 + m_offset;
    }

private:
    std::int32_t m_offset;
};

using TokenMaker = std::unique_ptr<PatternToken> (*)(std::size_t runLength);

template <typename Token>
std::unique_ptr<PatternToken> make(std::size_t runLength)
{
    return std::make_unique<Token>(runLength);
}

template <typename Token, std::int32_t offset>
std::unique_ptr<PatternToken> makeWithOffset(std::size_t runLength)
{
    return std::make_unique<Token>(runLength, offset);
}

struct TokenKind {
    char letter;
    TokenMaker make;
};

// The pattern letters and the token each run of them becomes.
const TokenKind kTokenKinds[] = {
    {'y', make<YearToken>},
    {'M', make<MonthToken>},
    {'W', make<WeekInMonthToken>},
    {'d', make<DayInMonthToken>},
    {'F', make<DayOfWeekInMonthToken>},
    {'H', makeWithOffset<MilitaryHourToken, 0>},
    {'k', makeWithOffset<MilitaryHourToken, 1>},
    {'K', makeWithOffset<HourToken, 0>},
    {'h', makeWithOffset<HourToken, 1>},
    {'m', make<MinuteToken>},
    {'s', make<SecondToken>},
    {'S', make<MillisecondToken>},
};

// A run of more than this many 'M' (a month name) has no token.
constexpr std::size_t kMaxMonthRun = 2;

std::unique_ptr<PatternToken> makeToken(char c, std::size_t count)
{
    // The null result makes the constructor drop the run, so MMM adds no text at all, while M and
    // MM print the month number.
    if (c == 'M' && count > kMaxMonthRun) {
        return nullptr;
    }
    for (const TokenKind& kind : kTokenKinds) {
        if (kind.letter == c) {
            return kind.make(count);
        }
    }
    // Characters outside the table end up here, letters included, so a T between date and time
    // needs no quoting and prints as T.
    return std::make_unique<LiteralToken>(c, count);
}
}  // namespace

LiteralToken::LiteralToken(char character, std::uint64_t count) : m_character(character), m_count(count) {}

void LiteralToken::format(std::string& text, const DateTimeValue&) const
{
    text.append(static_cast<std::size_t>(m_count), m_character);
}

NumericToken::NumericToken(std::uint64_t minWidth) : m_minWidth(minWidth) {}

void NumericToken::format(std::string& text, const DateTimeValue& time) const
{
    // Remembering the start confines the padding to this number, because text may already hold
    // earlier output. Day 5 in a run of two becomes 05; a number wider than its run is written
    // whole.
    const std::size_t start = text.size();
    text += std::to_string(getValue(time));
    const std::size_t written = text.size() - start;
    if (written < m_minWidth) {
        text.insert(start, static_cast<std::size_t>(m_minWidth - written), '0');
    }
}

LogSimpleDateFormat::LogSimpleDateFormat(const std::string& pattern)
{
    std::size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        std::size_t end = i;
        // The scan starts at i itself, so end moves at least one place and the outer loop
        // terminates. HH:mm splits into HH, : and mm.
        while (end < pattern.size() && pattern[end] == c) {
            ++end;
        }
        if (auto token = makeToken(c, end - i)) {
            m_tokens.push_back(std::move(token));
        }
        i = end;
    }
}

void LogSimpleDateFormat::format(std::string& text, const system::TimeValue& time) const
{
    const DateTimeValue local = time.toLocalTime();
    for (const auto& token : m_tokens) {
        token->format(text, local);
    }
}

}  // namespace zel::common::logging
