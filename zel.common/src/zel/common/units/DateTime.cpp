// DateTime calendar conversions, arithmetic and printing.
#include "zel/common/units/DateTime.h"

#include <iomanip>
#include <ostream>
#include <sstream>

#include "zel/common/system/UtcTime.h"

namespace zel::common::units {

namespace {

constexpr const char* kDayNames[] = {"Mo", "Tu", "We", "Thu", "Fri", "Sa", "Su"};
constexpr int kTmYearBase = 1900;
constexpr std::int64_t kMillisecondsPerSecond = 1000;
// tm_wday counts from Sunday; eDayOfWeek from Monday.
constexpr int kDaysPerWeek = 7;

std::tm calendarFields(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour,
                       std::int32_t minute, std::int32_t second) {
    std::tm fields{};
    fields.tm_year = year - kTmYearBase;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    fields.tm_isdst = -1;
    return fields;
}

std::time_t wholeSecondsOf(const Duration& duration) {
    return static_cast<std::time_t>(duration.getCount() / kMillisecondsPerSecond);
}

}  // namespace

DateTime DateTime::now() {
    DateTime t;
    t.m_Time = std::time(nullptr);
    return t;
}

bool DateTime::toLocal(std::tm& fields) const { return ::localtime_r(&m_Time, &fields) != nullptr; }

eDayOfWeek DateTime::getDayOfWeek() const {
    std::tm fields{};
    if (!toLocal(fields)) {
        return eSunday;
    }
    return static_cast<eDayOfWeek>((fields.tm_wday + kDaysPerWeek - 1) % kDaysPerWeek);
}

std::time_t DateTime::setLocal(std::int32_t year, std::int32_t month, std::int32_t day,
                               std::int32_t hour, std::int32_t minute, std::int32_t second) {
    std::tm fields = calendarFields(year, month, day, hour, minute, second);
    m_Time = std::mktime(&fields);
    return m_Time;
}

std::time_t DateTime::setUtc(std::int32_t year, std::int32_t month, std::int32_t day,
                             std::int32_t hour, std::int32_t minute, std::int32_t second) {
    std::tm fields = calendarFields(year, month, day, hour, minute, second);
    m_Time = static_cast<std::time_t>(system::utcToEpochSeconds(fields));
    return m_Time;
}

void DateTime::getLocalTime(std::int32_t& year, std::int32_t& month, std::int32_t& day,
                            std::int32_t& hour, std::int32_t& minute, std::int32_t& second) const {
    std::tm fields{};
    if (!toLocal(fields)) {
        return;
    }
    year = fields.tm_year + kTmYearBase;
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
    return Duration(wrappingMul(wrappingSub(m_Time, other.m_Time), kMillisecondsPerSecond));
}

std::string DateTime::toString() const {
    std::ostringstream text;
    text << *this;
    return text.str();
}

std::ostream& operator<<(std::ostream& out, eDayOfWeek day) {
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
    out << time.getDayOfWeek() << ' ' << std::setfill('0') << std::setw(2) << fields.tm_mday << '.'
        << std::setw(2) << fields.tm_mon + 1 << '.' << std::setw(4) << fields.tm_year + kTmYearBase
        << ' ' << std::setw(2) << fields.tm_hour << ':' << std::setw(2) << fields.tm_min << ':'
        << std::setw(2) << fields.tm_sec;
    return out;
}

}  // namespace zel::common::units
