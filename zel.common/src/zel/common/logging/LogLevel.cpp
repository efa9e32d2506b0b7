/*
 * Converts levels to their names and back through one table, with a fallback in each direction.
 */
#include "zel/common/logging/LogLevel.h"

#include <istream>
#include <ostream>
#include <string>

namespace zel::common::logging {

namespace {
// Indexed by level value, so the order must match the enumeration.
const char* const kLevelNames[kLogLevelCount] = {"All",  "Trace", "Debug", "Info",
                                                 "Warn", "Error", "Fatal", "Off"};
const char* const kUnknownLevelName = "???";
}  // namespace

const char* logLevelName(LogLevel level) noexcept
{
    return isDefinedLevel(level) ? kLevelNames[levelIndex(level)] : kUnknownLevelName;
}

std::ostream& operator<<(std::ostream& out, LogLevel level)
{
    return out << logLevelName(level);
}

std::istream& operator>>(std::istream& in, LogLevel& level)
{
    std::string word;
    in >> word;
    // Set before the search, so an unknown word and a failed read both end as Trace. The
    // comparison is case-sensitive: "warn" gives Trace, not Warn.
    level = LogLevel::Trace;
    for (std::size_t i = 0; i < kLogLevelCount; ++i) {
        if (word == kLevelNames[i]) {
            level = static_cast<LogLevel>(i);
            break;
        }
    }
    return in;
}

}  // namespace zel::common::logging
