// The values of a fix as the trace readers take them from text: each with its range and the
// reason it is refused.
#pragma once

#include "hybridmap/match/Trace.h"

#include <optional>
#include <string>

namespace hybridmap::match {

/// Each reads the text into the fix: an empty optional when it reads, else why it does not.
std::optional<std::string> readDriveValue(const std::string& text, TraceFix& fix);
std::optional<std::string> readLonValue(const std::string& text, TraceFix& fix);
std::optional<std::string> readLatValue(const std::string& text, TraceFix& fix);
/// Seconds, from 0 on.
std::optional<std::string> readTimestampValue(const std::string& text, TraceFix& fix);
/// Metres a second, 0 to 1000.
std::optional<std::string> readSpeedValue(const std::string& text, TraceFix& fix);
/// Degrees clockwise from north, any number, brought to [0, 360).
std::optional<std::string> readHeadingValue(const std::string& text, TraceFix& fix);

/// The same rules for values that come as numbers.
std::optional<std::string> takeSpeedValue(double speedMps, TraceFix& fix);
void takeHeadingValue(double headingDeg, TraceFix& fix);

}  // namespace hybridmap::match
