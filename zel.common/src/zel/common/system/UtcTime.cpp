#include "zel/common/system/UtcTime.h"

namespace zel::common::system {

namespace {
/// Days before each month of a common year; the last entry is the year's length.
constexpr int kCumulativeDays[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
constexpr int kEpochYear = 1970;
constexpr int kEpochWeekday = 4;  // 1970-01-01 was a Thursday

bool isLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int month, int year)
{
    const int days = kCumulativeDays[month + 1] - kCumulativeDays[month];
    return month == 1 && isLeapYear(year) ? days + 1 : days;
}

/// Moves whole multiples of range from value into carry so that value lies in 0 to range - 1.
void carry(int& value, int& into, int range)
{
    int quotient = value / range;
    if (value % range < 0) {
        --quotient;
    }
    value -= quotient * range;
    into += quotient;
}
}  // namespace

std::int64_t utcToEpochSeconds(std::tm& tm)
{
    carry(tm.tm_sec, tm.tm_min, 60);
    carry(tm.tm_min, tm.tm_hour, 60);
    carry(tm.tm_hour, tm.tm_mday, 24);
    carry(tm.tm_mon, tm.tm_year, 12);

    int year = tm.tm_year + 1900;
    int month = tm.tm_mon;
    int day = tm.tm_mday;
    while (day < 1) {
        if (--month < 0) {
            month = 11;
            --year;
        }
        day += daysInMonth(month, year);
    }
    while (day > daysInMonth(month, year)) {
        day -= daysInMonth(month, year);
        if (++month > 11) {
            month = 0;
            ++year;
        }
    }

    const int dayOfYear = kCumulativeDays[month] + (month > 1 && isLeapYear(year) ? 1 : 0) + day - 1;
    tm.tm_mday = day;
    tm.tm_mon = month;
    tm.tm_year = year - 1900;
    tm.tm_yday = dayOfYear;
    tm.tm_isdst = 0;

    const std::int64_t days = 365LL * (year - kEpochYear) + (year - 1969) / 4 - (year - 1901) / 100 +
                              (year - 1601) / 400 + dayOfYear;
    const std::int64_t weekday = (days + kEpochWeekday) % 7;
    tm.tm_wday = static_cast<int>(weekday < 0 ? weekday + 7 : weekday);
    if (year < kEpochYear) {
        return -1;
    }
    return tm.tm_hour * 3600LL + days * 86400LL + tm.tm_min * 60LL + tm.tm_sec;
}

}  // namespace zel::common::system
