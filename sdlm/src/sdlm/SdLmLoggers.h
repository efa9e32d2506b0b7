// The loggers of SD lane matching, the time-stamp field of their lines and a helper that writes
// one line on one of them.
#pragma once

#include <ostream>

#include "zel/common/logging/Logger.h"

namespace sdlm {

/// "sdk.pos.sdlanematching": the lines of the cycle, the output and the matcher.
const zel::common::logging::Logger& matchingLogger();
/// "sdk.pos.sdlanematching.exception": the exceptions caught by the cycle's steps.
const zel::common::logging::Logger& exceptionLogger();
/// "sdk.pos.sdlmConsistency": the consistency line.
const zel::common::logging::Logger& consistencyLogger();

/// The field that starts a line of a cycle with its time stamp.
constexpr const char* kTxtTimeStamp = "TimeStamp: ";

/// Writes one statement when the level passes the logger's threshold.
template <class Writer>
void logLine(const zel::common::logging::Logger& logger, zel::common::logging::LogLevel level, const Writer& write)
{
    zel::common::logging::ScopedLogger statement = logger.log(level);
    if (std::ostream* out = statement.getStream()) {
        write(*out);
    }
}

/// The Warn line of an operation that met an empty list.
void logEmptyContainer(const char* pszOperation);

}  // namespace sdlm
