#include "zel/common/logging/LogSimpleDateFormat.h"


namespace zel::common::logging {

namespace {
using system::DateTimeValue;
using ValueOf = std::int32_t (*)(const DateTimeValue&);

/// A numeric calendar field read by a plain function.
class FieldToken : public NumericToken {
public:
    FieldToken(std::uint64_t minWidth, ValueOf valueOf) : NumericToken(minWidth), m_valueOf(valueOf) {}
    std::int32_t getValue(const DateTimeValue& time) const override { return m_valueOf(time); }

private:
    ValueOf m_valueOf;
};

struct TokenKind {
    char letter;
    ValueOf valueOf;
};

// The pattern letters and the calendar value each prints.
const TokenKind kTokenKinds[] = {
    {'y', [](const DateTimeValue& t) { return static_cast<std::int32_t>(t.year); }},
    {'M', [](const DateTimeValue& t) { return static_cast<std::int32_t>(t.month); }},
    {'W', [](const DateTimeValue& t) { return static_cast<std::int32_t>(t.day / 7); }},
    {'d', [](const DateTimeValue& t) { return static_cast<std::int32_t>(t.day); }},
    {'F', [](const DateTimeValue&) { return static_cast<std::int32_t>(-1); }},
    {'H', [](const DateTimeValue& t) { return static_cast<std::int32_t>(t.hour); }},
    {'k', [](const DateTimeValue& t) { return static_cast<std::int32_t>(t.hour + 1); }},
    {'K', [](const DateTimeValue& t) { return static_cast<std::int32_t>(t.hour % 12); }},
    {'h', [](const DateTimeValue& t) { return static_cast<std::int32_t>((t.hour + 11) % 12 + 1); }},
    {'m', [](const DateTimeValue& t) { return static_cast<std::int32_t>(t.minute); }},
    {'s', [](const DateTimeValue& t) { return static_cast<std::int32_t>(t.second); }},
    {'S', [](const DateTimeValue& t) { return static_cast<std::int32_t>(t.microseconds / 1000); }},
};

// A run of more than this many 'M' (a month name) has no token.
constexpr std::size_t kMaxMonthRun = 2;

std::unique_ptr<PatternToken> makeToken(char c, std::size_t count)
{
    for (const TokenKind& kind : kTokenKinds) {
        if (kind.letter == c) {
            if (c == 'M' && count > kMaxMonthRun) {
                return nullptr;
            }
            return std::make_unique<FieldToken>(count, kind.valueOf);
        }
    }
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
