#include "zel/common/system/UtcTime.h"

#include "zel/common/system/TmYear.h"

#include <limits>

namespace zel::common::system {

namespace {
/// Days before each month of a common year; the last entry is the year's length.
constexpr std::int64_t kCumulativeDays[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
constexpr std::int64_t kEpochYear = 1970;
constexpr std::int64_t kEpochWeekday = 4;  // 1970-01-01 was a Thursday
constexpr std::int64_t kSecondsPerMinute = 60;
constexpr std::int64_t kMinutesPerHour = 60;
constexpr std::int64_t kHoursPerDay = 24;
constexpr std::int64_t kMonthsPerYear = 12;
constexpr std::int64_t kDaysPerWeek = 7;
constexpr std::int64_t kDaysPerCommonYear = 365;
constexpr std::int64_t kSecondsPerHour = kSecondsPerMinute * kMinutesPerHour;
constexpr std::int64_t kSecondsPerDay = kSecondsPerHour * kHoursPerDay;
constexpr std::int64_t kFebruary = 1;
/// Days of the 400-year cycle of the Gregorian calendar.
constexpr std::int64_t kDaysPer400Years = 146097;
constexpr std::int64_t kYearsPerCycle = 400;

/// Division rounding toward minus infinity.
std::int64_t floorDiv(std::int64_t value, std::int64_t divisor)
{
    const std::int64_t quotient = value / divisor;
    return value % divisor < 0 ? quotient - 1 : quotient;
}

/// Moves whole multiples of range from value into carry so that value lies in 0 to range - 1.
void carry(std::int64_t& value, std::int64_t& into, std::int64_t range)
{
    const std::int64_t quotient = floorDiv(value, range);
    value -= quotient * range;
    into += quotient;
}

bool isLeapYear(std::int64_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

/// Days from 1970-01-01 to January 1 of year (negative before 1970).
std::int64_t daysBeforeYear(std::int64_t year)
{
    return kDaysPerCommonYear * (year - kEpochYear) + floorDiv(year - 1969, 4) - floorDiv(year - 1901, 100) +
           floorDiv(year - 1601, 400);
}

std::int64_t dayOfYear(std::int64_t year, std::int64_t month, std::int64_t day)
{
    return kCumulativeDays[month] + (month > kFebruary && isLeapYear(year) ? 1 : 0) + day - 1;
}

/// The year, zero-based month and day of the month of a day counted from 1970-01-01.
void civilDate(std::int64_t days, std::int64_t& year, std::int64_t& month, std::int64_t& day)
{
    // Whole 400-year cycles first, then the year within the cycle (estimated low, moved up).
    const std::int64_t cycles = floorDiv(days, kDaysPer400Years);
    year = kEpochYear + cycles * kYearsPerCycle;
    std::int64_t rest = days - cycles * kDaysPer400Years;
    year += rest / (kDaysPerCommonYear + 1);
    rest = days - daysBeforeYear(year);
    while (rest >= kDaysPerCommonYear + (isLeapYear(year) ? 1 : 0)) {
        rest -= kDaysPerCommonYear + (isLeapYear(year) ? 1 : 0);
        ++year;
    }
    month = 0;
    while (month + 1 < kMonthsPerYear && rest >= dayOfYear(year, month + 1, 1)) {
        ++month;
    }
    day = rest - dayOfYear(year, month, 1) + 1;
}

bool fitsInt(std::int64_t value)
{
    return value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
}
}  // namespace

std::int64_t utcToEpochSeconds(std::tm& tm)
{
    // All in 64 bits: the fields may hold any int, and their carries must not overflow.
    std::int64_t second = tm.tm_sec;
    std::int64_t minute = tm.tm_min;
    std::int64_t hour = tm.tm_hour;
    std::int64_t day = tm.tm_mday;
    std::int64_t month = tm.tm_mon;
    std::int64_t year = tm.tm_year + kTmYearBase;
    carry(second, minute, kSecondsPerMinute);
    carry(minute, hour, kMinutesPerHour);
    carry(hour, day, kHoursPerDay);
    carry(month, year, kMonthsPerYear);

    const std::int64_t days = daysBeforeYear(year) + dayOfYear(year, month, 1) + day - 1;
    civilDate(days, year, month, day);
    if (!fitsInt(year - kTmYearBase)) {
        return -1;  // no calendar structure holds that year
    }

    tm.tm_sec = static_cast<int>(second);
    tm.tm_min = static_cast<int>(minute);
    tm.tm_hour = static_cast<int>(hour);
    tm.tm_mday = static_cast<int>(day);
    tm.tm_mon = static_cast<int>(month);
    tm.tm_year = static_cast<int>(year - kTmYearBase);
    tm.tm_yday = static_cast<int>(dayOfYear(year, month, day));
    tm.tm_isdst = 0;
    tm.tm_wday = static_cast<int>(days + kEpochWeekday - floorDiv(days + kEpochWeekday, kDaysPerWeek) * kDaysPerWeek);
    if (year < kEpochYear) {
        return -1;
    }
    return hour * kSecondsPerHour + days * kSecondsPerDay + minute * kSecondsPerMinute + second;
}

}  // namespace zel::common::system
