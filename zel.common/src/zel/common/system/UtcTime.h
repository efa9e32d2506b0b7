// The UTC inverse of the calendar breakdown (a timegm that normalises its argument in place).
#pragma once

#include <cstdint>
#include <ctime>

namespace zel::common::system {

/// Normalises tm in place (seconds into minutes ... months into years, days by the Gregorian
/// calendar; sets day of year and weekday, clears daylight saving) and returns its seconds since
/// 1970-01-01 00:00:00 UTC, or -1 for a year before 1970. Any field values are taken; when the
/// normalised year does not fit the structure, it is left unchanged and the result is -1.
std::int64_t utcToEpochSeconds(std::tm& tm);

}  // namespace zel::common::system
