// The graph maintainer's log lines: "[" operation "] " text through the library's stream logger,
// with the maintainer's source file, a level, a minimum verbosity and a line number.
#pragma once

#include "zav/util/StreamLogger.h"

#include <cstdint>

namespace goc::lib::maintainer_log {

constexpr const char* kMaintainerSourceFile = "GraphOptCommon/code/GocBaseLib/src/GraphMaintainer";

enum Severity : std::int32_t { kError = 2, kWarning = 3, kInfo = 4 };

/// Starts a line; the caller inserts the rest of the text and std::endl.
inline ZAV::util::StreamLogger& line(Severity severity, std::int32_t verbosity, std::int32_t sourceLine,
                                     const char* operation)
{
    return ZAV::util::StreamLogger::global().message(severity, verbosity, kMaintainerSourceFile, sourceLine)
           << "[" << operation << "] ";
}

}  // namespace goc::lib::maintainer_log
