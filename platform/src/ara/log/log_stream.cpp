/*
 * Collects the pieces of one log statement as text and hands them to the logger as a single
 * record. The `operator<<` overloads turn their value into a string and pass through `add`, which
 * keeps it only while the stream has a logger. `Flush` joins the strings and emits them; the
 * destructor calls it, so a statement written as one expression is emitted at its end.
 */
#include "ara/log/log_stream.h"

#include "ara/log/logger.h"

#include <cstdio>
#include <string>

namespace ara::log {

namespace {
constexpr char kArgumentSeparator = ' ';
constexpr const char* kNullText = "(null)";
constexpr const char* kTrueText = "true";
constexpr const char* kFalseText = "false";

template <typename T>
std::string renderNumber(const char* format, T value)
{
    // Room for the longest integer, 20 characters, and for the short form of `%g`.
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof buffer, format, value);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

/// The arguments separated by one blank, as the platform's log viewers show a statement.
std::string render(const std::vector<std::string>& arguments)
{
    std::string text;
    for (const std::string& argument : arguments) {
        // Comparing addresses, not values, finds the first argument, so a later one with equal
        // text still gets its separator.
        if (&argument != &arguments.front()) {
            text += kArgumentSeparator;
        }
        text += argument;
    }
    return text;
}
}  // namespace

LogStream::LogStream(const Logger* logger, LogLevel level) : m_logger(logger), m_level(level) {}

LogStream::LogStream(LogStream&& other) noexcept
    : m_logger(other.m_logger), m_level(other.m_level), m_arguments(std::move(other.m_arguments))
{
    // The moved-from stream becomes inactive; otherwise its destructor would emit a second record.
    other.m_logger = nullptr;
}

LogStream::~LogStream()
{
    try {
        Flush();
    } catch (...) {
        // a destructor never throws; the record is lost
    }
}

void LogStream::Flush()
{
    if (active()) {
        m_logger->emit(m_level, render(m_arguments), m_arguments);
        m_arguments.clear();
    }
}

LogStream& LogStream::add(std::string argument)
{
    if (active()) {
        m_arguments.push_back(std::move(argument));
    }
    return *this;
}

LogStream& LogStream::operator<<(const char* text)
{
    // Building a `std::string` from a null pointer is undefined, so a fixed text takes its place.
    return add(text != nullptr ? text : kNullText);
}

LogStream& LogStream::operator<<(const std::string& text)
{
    return add(text);
}

LogStream& LogStream::operator<<(std::string_view text)
{
    return add(std::string(text));
}

LogStream& LogStream::operator<<(char value)
{
    return add(std::string(1, value));
}

LogStream& LogStream::operator<<(bool value)
{
    return add(value ? kTrueText : kFalseText);
}

// Checks for a logger before formatting, so a dropped statement costs no `snprintf`. The cast
// gives the argument the type its format expects.
#define POS_ARA_LOG_NUMBER(Type, Format, Cast)                                             \
    LogStream& LogStream::operator<<(Type value)                                           \
    {                                                                                      \
        return active() ? add(renderNumber(Format, static_cast<Cast>(value))) : *this;     \
    }

// The 8-bit types print as numbers, not characters. `%g` keeps six significant digits: 1.5 stays
// "1.5", but 1234567.0 becomes "1.23457e+06".
POS_ARA_LOG_NUMBER(std::int8_t, "%d", int)
POS_ARA_LOG_NUMBER(std::int16_t, "%d", int)
POS_ARA_LOG_NUMBER(std::int32_t, "%d", int)
POS_ARA_LOG_NUMBER(long, "%ld", long)
POS_ARA_LOG_NUMBER(long long, "%lld", long long)
POS_ARA_LOG_NUMBER(std::uint8_t, "%u", unsigned)
POS_ARA_LOG_NUMBER(std::uint16_t, "%u", unsigned)
POS_ARA_LOG_NUMBER(std::uint32_t, "%u", unsigned)
POS_ARA_LOG_NUMBER(unsigned long, "%lu", unsigned long)
POS_ARA_LOG_NUMBER(unsigned long long, "%llu", unsigned long long)
POS_ARA_LOG_NUMBER(float, "%g", double)
POS_ARA_LOG_NUMBER(double, "%g", double)

#undef POS_ARA_LOG_NUMBER

}  // namespace ara::log
