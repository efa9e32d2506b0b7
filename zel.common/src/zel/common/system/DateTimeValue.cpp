/*
 * Turns calendar fields back into a point in time, and fills them from the current one. The
 * comparisons all go through toTimeValue, so a UTC value and a local value compare by the instant
 * they stand for, not field by field.
 */
#include "zel/common/system/DateTimeValue.h"

#include <ctime>

#include "zel/common/system/Clock.h"
#include "zel/common/system/UtcTime.h"

namespace zel::common::system {

TimeValue DateTimeValue::toTimeValue() const
{
    std::tm tm{};
    // tm counts years from 1900 and months from 0: March 2024 becomes 124 and 2.
    tm.tm_year = static_cast<std::int16_t>(year - 1900);
    tm.tm_mon = month - 1;
    tm.tm_wday = weekday;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // Negative, so that mktime works out itself whether daylight saving time applies to local
    // fields.
    tm.tm_isdst = -1;
    const std::int64_t seconds = utc != 0 ? utcToEpochSeconds(tm) : static_cast<std::int64_t>(std::mktime(&tm));
    return TimeValue(seconds, microseconds);
}

bool operator==(const DateTimeValue& a, const DateTimeValue& b) { return a.toTimeValue() == b.toTimeValue(); }
bool operator!=(const DateTimeValue& a, const DateTimeValue& b) { return a.toTimeValue() != b.toTimeValue(); }
bool operator<(const DateTimeValue& a, const DateTimeValue& b) { return a.toTimeValue() < b.toTimeValue(); }
bool operator>(const DateTimeValue& a, const DateTimeValue& b) { return a.toTimeValue() > b.toTimeValue(); }
bool operator<=(const DateTimeValue& a, const DateTimeValue& b) { return a.toTimeValue() <= b.toTimeValue(); }
bool operator>=(const DateTimeValue& a, const DateTimeValue& b) { return a.toTimeValue() >= b.toTimeValue(); }

void getUtcDateTime(DateTimeValue& out)
{
    TimeValue now;
    getSystemTimeValue(now);
    out = now.toUtcTime();
}

void getLocalDateTime(DateTimeValue& out)
{
    TimeValue now;
    getSystemTimeValue(now);
    out = now.toLocalTime();
}

}  // namespace zel::common::system
