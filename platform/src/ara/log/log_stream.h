// One platform log statement: typed arguments are collected and emitted as one record at its end.
#pragma once

#include "ara/log/common.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ara::log {

class Logger;

class LogStream {
public:
    /// A stream that writes into `logger` at `level`; a null logger makes a stream that drops everything.
    LogStream(const Logger* logger, LogLevel level);
    ~LogStream();

    LogStream(LogStream&& other) noexcept;
    LogStream(const LogStream&) = delete;
    LogStream& operator=(const LogStream&) = delete;
    LogStream& operator=(LogStream&&) = delete;

    /// Emits what was collected so far as one record and starts a new one. The record's text is
    /// the arguments, each rendered by its type, separated by one blank.
    void Flush();

    LogStream& operator<<(const char* text);
    LogStream& operator<<(const std::string& text);
    LogStream& operator<<(std::string_view text);
    LogStream& operator<<(char value);
    LogStream& operator<<(bool value);
    LogStream& operator<<(std::int8_t value);
    LogStream& operator<<(std::int16_t value);
    LogStream& operator<<(std::int32_t value);
    LogStream& operator<<(long value);
    LogStream& operator<<(long long value);
    LogStream& operator<<(std::uint8_t value);
    LogStream& operator<<(std::uint16_t value);
    LogStream& operator<<(std::uint32_t value);
    LogStream& operator<<(unsigned long value);
    LogStream& operator<<(unsigned long long value);
    LogStream& operator<<(float value);
    LogStream& operator<<(double value);

private:
    bool active() const noexcept { return m_logger != nullptr; }
    /// Adds one rendered argument when the stream is active.
    LogStream& add(std::string argument);

    const Logger* m_logger;
    LogLevel m_level;
    std::vector<std::string> m_arguments;
};

}  // namespace ara::log
