// DateTime calendar conversions, arithmetic and printing.
#include "zel/common/units/DateTime.h"

#include <iomanip>
#include <limits>
#include <ostream>
#include <sstream>

#include "zel/common/system/UtcTime.h"

namespace zel::common::units {

namespace {

// Indexed by eDayOfWeek, so the order must follow that enumeration.
constexpr const char* kDayNames[] = {"Mo", "Tu", "We", "Thu", "Fri", "Sa", "Su"};
constexpr std::int64_t kTmYearBase = 1900;
constexpr std::int64_t kMonthsPerYear = 12;
// The value std::mktime and utcToEpochSeconds return on failure. It is also a valid time, one
// second before the epoch, so callers cannot distinguish the two.
constexpr std::time_t kCannotBeComputed = -1;
constexpr std::int64_t kMillisecondsPerSecond = 1000;
// tm_wday counts from Sunday; eDayOfWeek from Monday.
constexpr int kDaysPerWeek = 7;

/// The broken-down time of the fields, months beyond 1 to 12 carried into the year (in 64 bits);
/// false when the year cannot be held in it.
bool calendarFields(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour,
                    std::int32_t minute, std::int32_t second, std::tm& fields) {
    // Months since January 1900, counted from 0. Month 0 of 2024 gives 124 * 12 - 1 = 1487, which
    // splits into year 123 and month 11, December 2023.
    const std::int64_t months = (std::int64_t{year} - kTmYearBase) * kMonthsPerYear + month - 1;
    std::int64_t tmYear = months / kMonthsPerYear;
    std::int64_t tmMonth = months % kMonthsPerYear;
    // Division truncates toward zero, so months before 1900 leave a negative rest. December 1899
    // gives -1, split into 0 and -1, and becomes year -1, month 11.
    if (tmMonth < 0) {
        tmMonth += kMonthsPerYear;
        --tmYear;
    }
    if (tmYear < std::numeric_limits<int>::min() || tmYear > std::numeric_limits<int>::max()) {
        return false;
    }
    fields = std::tm{};
    fields.tm_year = static_cast<int>(tmYear);
    fields.tm_mon = static_cast<int>(tmMonth);
    // Day and time go in as given; the conversion that receives the fields normalises them.
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    // Lets std::mktime find out whether daylight saving applies; 0 would declare standard time and
    // shift summer times by an hour.
    fields.tm_isdst = -1;
    return true;
}

// Truncates toward zero: 1999 ms give 1 and -1999 ms give -1.
std::time_t wholeSecondsOf(const Duration& duration) {
    return static_cast<std::time_t>(duration.getCount() / kMillisecondsPerSecond);
}

}  // namespace

DateTime DateTime::now() {
    DateTime t;
    t.m_Time = std::time(nullptr);
    return t;
}

// False when the C library cannot express the time as calendar fields; callers must then not use
// them.
bool DateTime::toLocal(std::tm& fields) const { return ::localtime_r(&m_Time, &fields) != nullptr; }

eDayOfWeek DateTime::getDayOfWeek() const {
    std::tm fields{};
    if (!toLocal(fields)) {
        return eSunday;
    }
    // Adding 6 instead of subtracting 1 keeps the operand of % from going negative: Sunday 0
    // becomes 6, Monday 1 becomes 0.
    return static_cast<eDayOfWeek>((fields.tm_wday + kDaysPerWeek - 1) % kDaysPerWeek);
}

std::time_t DateTime::setLocal(std::int32_t year, std::int32_t month, std::int32_t day,
                               std::int32_t hour, std::int32_t minute, std::int32_t second) {
    std::tm fields{};
    // A failure overwrites the stored time with -1 as well; the earlier value is not kept.
    m_Time = calendarFields(year, month, day, hour, minute, second, fields) ? std::mktime(&fields)
                                                                            : kCannotBeComputed;
    return m_Time;
}

std::time_t DateTime::setUtc(std::int32_t year, std::int32_t month, std::int32_t day,
                             std::int32_t hour, std::int32_t minute, std::int32_t second) {
    std::tm fields{};
    // Unlike setLocal, this stores -1 for each time before 1970, because utcToEpochSeconds returns
    // no other negative value.
    m_Time = calendarFields(year, month, day, hour, minute, second, fields)
                 ? static_cast<std::time_t>(system::utcToEpochSeconds(fields))
                 : kCannotBeComputed;
    return m_Time;
}

void DateTime::getLocalTime(std::int32_t& year, std::int32_t& month, std::int32_t& day,
                            std::int32_t& hour, std::int32_t& minute, std::int32_t& second) const {
    std::tm fields{};
    // Checked before the first assignment, so the caller's variables change all together or not at
    // all. The limit keeps tm_year + 1900 within 32 bits.
    if (!toLocal(fields) || fields.tm_year > std::numeric_limits<std::int32_t>::max() - kTmYearBase) {
        return;
    }
    year = static_cast<std::int32_t>(fields.tm_year + kTmYearBase);
    month = fields.tm_mon + 1;
    day = fields.tm_mday;
    hour = fields.tm_hour;
    minute = fields.tm_min;
    second = fields.tm_sec;
}

DateTime DateTime::operator+(const Duration& duration) const {
    DateTime t = *this;
    return t += duration;
}

DateTime& DateTime::operator+=(const Duration& duration) {
    // Fractions of a second are dropped in each call and do not add up: adding 500 ms twice leaves
    // the time unchanged.
    m_Time = wrappingAdd(m_Time, wholeSecondsOf(duration));
    return *this;
}

DateTime DateTime::operator-(const Duration& duration) const {
    DateTime t = *this;
    return t -= duration;
}

DateTime& DateTime::operator-=(const Duration& duration) {
    m_Time = wrappingSub(m_Time, wholeSecondsOf(duration));
    return *this;
}

Duration DateTime::operator-(const DateTime& other) const {
    // Times 90 seconds apart give a count of 90000.
    return Duration(wrappingMul(wrappingSub(m_Time, other.m_Time), kMillisecondsPerSecond));
}

std::string DateTime::toString() const {
    // A stream of its own keeps the changed fill character away from the caller's streams.
    std::ostringstream text;
    text << *this;
    return text.str();
}

std::ostream& operator<<(std::ostream& out, eDayOfWeek day) {
    // Guards the array index, as the enumeration can hold other numbers through a cast.
    if (day >= eMonday && day <= eSunday) {
        return out << kDayNames[day];
    }
    return out << '<' << static_cast<std::int32_t>(day) << '>';
}

std::ostream& operator<<(std::ostream& out, const DateTime& time) {
    std::tm fields{};
    if (!time.toLocal(fields)) {
        return out << '<' << time.m_Time << '>';
    }
    // The width applies to the next output only and is repeated for each field, while the fill
    // stays set. The year is summed in 64 bits, so a tm_year near the int limit does not overflow.
    out << time.getDayOfWeek() << ' ' << std::setfill('0') << std::setw(2) << fields.tm_mday << '.'
        << std::setw(2) << fields.tm_mon + 1 << '.' << std::setw(4) << std::int64_t{fields.tm_year} + kTmYearBase
        << ' ' << std::setw(2) << fields.tm_hour << ':' << std::setw(2) << fields.tm_min << ':'
        << std::setw(2) << fields.tm_sec;
    return out;
}

}  // namespace zel::common::units
