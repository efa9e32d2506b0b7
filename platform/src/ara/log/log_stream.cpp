#include "ara/log/log_stream.h"

#include "ara/log/logger.h"

#include <cstdio>
#include <string>

namespace ara::log {

namespace {
template <typename T>
void appendNumber(std::string& out, const char* format, T value)
{
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof buffer, format, value);
    if (n > 0) {
        out.append(buffer, static_cast<std::size_t>(n));
    }
}
}  // namespace

LogStream::LogStream(const Logger* logger, LogLevel level) : m_logger(logger), m_level(level) {}

LogStream::LogStream(LogStream&& other) noexcept
    : m_logger(other.m_logger), m_level(other.m_level), m_text(std::move(other.m_text))
{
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
        m_logger->emit(m_level, m_text);
        m_text.clear();
    }
}

LogStream& LogStream::operator<<(const char* text)
{
    if (active()) {
        m_text.append(text != nullptr ? text : "(null)");
    }
    return *this;
}

LogStream& LogStream::operator<<(const std::string& text)
{
    if (active()) {
        m_text.append(text);
    }
    return *this;
}

LogStream& LogStream::operator<<(std::string_view text)
{
    if (active()) {
        m_text.append(text.data(), text.size());
    }
    return *this;
}

LogStream& LogStream::operator<<(char value)
{
    if (active()) {
        m_text.push_back(value);
    }
    return *this;
}

LogStream& LogStream::operator<<(bool value)
{
    if (active()) {
        m_text.append(value ? "true" : "false");
    }
    return *this;
}

#define POS_ARA_LOG_NUMBER(Type, Format, Cast)          \
    LogStream& LogStream::operator<<(Type value)        \
    {                                                   \
        if (active()) {                                 \
            appendNumber(m_text, Format, (Cast)(value)); \
        }                                               \
        return *this;                                   \
    }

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
