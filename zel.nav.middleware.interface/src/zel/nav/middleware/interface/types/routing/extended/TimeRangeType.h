// One time restriction of a map attribute or manoeuvre: its type, its two encoded words and its text forms.
#ifndef ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_ROUTING_EXTENDED_TIMERANGETYPE_H
#define ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_ROUTING_EXTENDED_TIMERANGETYPE_H

#include <bitset>
#include <cstdint>
#include <iosfwd>
#include <string>

#include "zel/common/logging/Logger.h"

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace routing { namespace extended {

/// Type codes of a time restriction.
enum class TimeRangeCode : std::int32_t {
    TimeRangeOfDay = 0,
    TimeRangeOfWeek = 1,
    DaysOfWeek = 2,
    DaysOfMonth = 3,
    DateRangeOfYear = 4,
    MonthsOfYear = 5,
    WeekdayInMonth = 6,
    WeekInMonth = 7,
    DayOfYear = 8,
    CalendarWeek = 9,
    TimeDuration = 10,
    INVALID = 11,
};

/// Printed name of a type code; empty for an unknown code.
const char* timeRangeCodeName(TimeRangeCode code);

/// Tags that pick the constructor of one type of restriction.
namespace timerange {
struct TimeRangeOfDay {};
struct TimeRangeOfWeek {};
struct DaysOfWeek {};
struct DaysOfMonth {};
struct MonthsOfYear {};
/// A date range of every year or of given years (DateRangeOfYear or DayOfYear).
struct DateRange {};
struct WeekdayInMonth {};
struct WeekInMonth {};
struct CalendarWeek {};
struct TimeDuration {};
}  // namespace timerange

class TimeRangeType {
public:
    using Word = std::bitset<32>;

    /// Minute of day of start and end; the flag is kept as given.
    TimeRangeType(timerange::TimeRangeOfDay, std::uint8_t startHour, std::uint8_t startMinute,
                  std::uint8_t endHour, std::uint8_t endMinute, bool isInclusive);
    /// Minutes of the week counted from Monday 00:00.
    TimeRangeType(timerange::TimeRangeOfWeek, std::uint16_t startMinuteOfWeek,
                  std::uint16_t endMinuteOfWeek);
    /// Mask constructors: bit i is set when mask character i equals the marker (7, 31 or 12 characters).
    TimeRangeType(timerange::DaysOfWeek, const char* mask, char marker);
    TimeRangeType(timerange::DaysOfMonth, const char* mask, char marker);
    TimeRangeType(timerange::MonthsOfYear, const char* mask, char marker);
    /// DayOfYear, or DateRangeOfYear when both years are 0xFFFF (every year).
    TimeRangeType(timerange::DateRange, std::uint8_t startDay, std::uint8_t startMonth,
                  std::uint16_t startYear, std::uint8_t endDay, std::uint8_t endMonth,
                  std::uint16_t endYear, bool isInclusive);
    /// Weekday Sunday 0 ... Saturday 6; week 0 is the first occurrence (the last when counting backwards).
    TimeRangeType(timerange::WeekdayInMonth, std::uint8_t weekday, bool countBackwards, std::uint8_t week);
    TimeRangeType(timerange::WeekInMonth, bool countBackwards, std::uint8_t week);
    TimeRangeType(timerange::CalendarWeek, std::uint8_t isoWeek);
    TimeRangeType(timerange::TimeDuration, std::uint8_t days, std::uint8_t months, std::uint16_t years);

    /// Word of a date or duration: a << 24, b in bits 16 to 23, c in bits 0 to 15.
    static std::uint32_t packDateWord(std::uint32_t a, std::uint32_t b, std::uint32_t c);
    /// Word of a weekday in month: a in bits 16 to 23, b in bits 8 to 15, c in bits 0 to 7.
    static std::uint32_t packWeekdayInMonthWord(std::uint32_t a, std::uint32_t b, std::uint32_t c);
    /// Word of a week in month: a in bits 8 to 15, b in bits 0 to 7.
    static std::uint32_t packWeekInMonthWord(std::uint32_t a, std::uint32_t b);

    TimeRangeCode getType() const { return m_type; }
    bool isInclusive() const { return m_isInclusive; }
    std::uint32_t getStartTime() const { return static_cast<std::uint32_t>(m_startTime.to_ulong()); }
    std::uint32_t getEndTime() const { return static_cast<std::uint32_t>(m_endTime.to_ulong()); }

    // Typed accessors: on another type they log an Error and return their neutral value.
    /// Day Sunday 0 ... Saturday 6; a day above 31 throws std::out_of_range.
    bool isDayOfWeek(std::uint8_t day) const;
    bool isDayOfMonth(std::uint8_t day) const;
    bool isMonthOfYear(std::uint8_t month) const;
    void getStartDate(std::uint8_t& day, std::uint8_t& month, std::uint16_t& year) const;
    void getEndDate(std::uint8_t& day, std::uint8_t& month, std::uint16_t& year) const;
    void getWeekdayInMonth(std::uint8_t& weekday, bool& countBackwards, std::uint8_t& week) const;
    bool isWeekdayInMonth(std::uint8_t weekday, std::uint8_t week, bool countBackwards) const;
    void getWeekInMonth(bool& countBackwards, std::uint8_t& week) const;
    bool isWeekInMonth(std::uint8_t week, bool countBackwards) const;
    std::uint8_t getCalendarWeek() const;
    void getTimeDuration(std::uint8_t& days, std::uint8_t& months, std::uint16_t& years) const;

    /// Lowest set weekday (Sunday 0) of a DaysOfWeek value; 7 when none or for another type.
    std::uint8_t getFirstDayOfWeek() const;
    /// Lowest set day (1 to 31) of a DaysOfMonth value; -1 when none or for another type.
    int getFirstDayOfMonth() const;

    /// One line describing the restriction.
    std::string toString() const;

    bool operator==(const TimeRangeType& other) const;
    bool operator!=(const TimeRangeType& other) const { return !(*this == other); }

    friend std::ostream& operator<<(std::ostream& os, const TimeRangeType& range);

private:
    TimeRangeType(TimeRangeCode type, bool isInclusive, std::uint32_t start, std::uint32_t end);
    TimeRangeType(TimeRangeCode type, const char* mask, char marker, std::size_t length);

    /// True when this value has the given type; otherwise logs the message at level Error.
    bool requireType(TimeRangeCode type, const char* message) const;
    bool requireDate() const;
    static void unpackDateWord(std::uint32_t word, std::uint8_t& a, std::uint8_t& b, std::uint16_t& c);

    TimeRangeCode m_type;
    bool m_isInclusive;
    Word m_startTime;
    Word m_endTime;
    mutable zel::common::logging::Logger m_logger;
};

}  // namespace extended
}  // namespace routing
}}}}}  // namespace zel::nav::middleware::interface::types

#endif
