// Text form of durations: "1 d 1 h 1 min 1 sec 1 ms" out, "<number> <unit word>" in.
#pragma once

#include "zel/common/units/Duration.h"

#include <cstdint>
#include <iosfwd>
#include <string>

namespace zel::common::units {

/// Writes the compound form, largest unit first; 0 is written "0 sec".
std::ostream& operator<<(std::ostream& out, const Duration& duration);

/// Reads a number and a unit word ("ms", "min", "h", "d"; any other word or none: seconds).
std::istream& operator>>(std::istream& in, Duration& duration);

}  // namespace zel::common::units

namespace zel::common::logging {

/// The symbol of a duration unit in milliseconds ("ms", "sec", "min", "h", "d"; "???" otherwise).
const char* durationUnitSymbol(std::int64_t unitMs) noexcept;
/// The unit in milliseconds a word stands for.
std::int64_t durationUnitFromWord(const std::string& word) noexcept;
/// Writes a number of milliseconds in the compound form.
std::ostream& writeDurationMs(std::ostream& out, std::int64_t milliseconds);
/// Reads a number and a unit word; the milliseconds, truncated toward zero.
std::int64_t readDurationMs(std::istream& in);

}  // namespace zel::common::logging
