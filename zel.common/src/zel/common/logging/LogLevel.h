// Severity levels of log statements, ordered from All (everything) to Off (nothing).
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>

namespace zel::common::logging {

enum class LogLevel : std::int32_t {
    All = 0,
    Trace = 1,
    Debug = 2,
    Info = 3,
    Warn = 4,
    Error = 5,
    Fatal = 6,
    Off = 7,
};

/// Number of defined levels (All..Off).
constexpr std::size_t kLogLevelCount = 8;

/// True for the values All..Off.
constexpr bool isDefinedLevel(LogLevel level) noexcept
{
    const auto value = static_cast<std::int32_t>(level);
    return value >= 0 && value < static_cast<std::int32_t>(kLogLevelCount);
}

/// Index of a defined level into tables of kLogLevelCount entries.
constexpr std::size_t levelIndex(LogLevel level) noexcept
{
    return static_cast<std::size_t>(level);
}

/// Text form of a level ("All" .. "Off"), or "???" for a value outside the enumeration.
const char* logLevelName(LogLevel level) noexcept;

/// Writes the text form of the level.
std::ostream& operator<<(std::ostream& out, LogLevel level);

/// Reads one blank-delimited word; an exact level name gives that level, any other word Trace.
std::istream& operator>>(std::istream& in, LogLevel& level);

}  // namespace zel::common::logging
