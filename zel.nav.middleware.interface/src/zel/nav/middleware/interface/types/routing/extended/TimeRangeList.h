// Ordered list of time restrictions that all have to hold, with its evaluation against local time.
#ifndef ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_ROUTING_EXTENDED_TIMERANGELIST_H
#define ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_ROUTING_EXTENDED_TIMERANGELIST_H

#include <cstdint>
#include <string>
#include <vector>

#include "zel/common/units/DateTime.h"
#include "zel/nav/middleware/interface/types/routing/extended/TimeRangeType.h"

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace routing { namespace extended {

class TimeRangeList {
public:
    using DateTime = zel::common::units::DateTime;
    using Duration = zel::common::units::Duration;
    using const_iterator = std::vector<TimeRangeType>::const_iterator;

    /// Appends a copy of the restriction.
    void push_back(const TimeRangeType& range) { m_ranges.push_back(range); }
    std::size_t size() const { return m_ranges.size(); }
    bool empty() const { return m_ranges.empty(); }
    const TimeRangeType& operator[](std::size_t index) const { return m_ranges[index]; }
    const_iterator begin() const { return m_ranges.begin(); }
    const_iterator end() const { return m_ranges.end(); }

    bool operator==(const TimeRangeList& other) const { return m_ranges == other.m_ranges; }
    bool operator!=(const TimeRangeList& other) const { return !(*this == other); }

    /// The text of every element, each followed by a newline.
    std::string toString() const;
    /// Copies of the elements of that type, in order.
    TimeRangeList getByType(TimeRangeCode type) const;
    bool hasType(TimeRangeCode type) const;
    /// True when an element restricts the time of day or week (TimeRangeOfDay, TimeRangeOfWeek, DaysOfWeek).
    bool hasTimeOfDayOrWeek() const;
    /// The first DateRangeOfYear element, or null.
    const TimeRangeType* findDateRangeOfYear() const;
    /// The first TimeDuration element, or a duration of 0 days, 0 months, 0 years.
    TimeRangeType getTimeDuration() const;

    // Evaluation in local time.
    /// True when every element matches t; false for an empty list.
    bool isValid(const DateTime& t) const;
    /// True when every element holds at some moment of [from, to] (at most one day); true for an empty list.
    bool isValidAnytimeBetween(const DateTime& from, const DateTime& to) const;
    /// True when every element holds during all of [from, to] (at most one day); true for an empty list.
    bool isValidThroughout(const DateTime& from, const DateTime& to) const;
    /// Clips [from, to] to the validity windows: 0 not valid, 1 clipped, 2 window given in ws and we.
    int clipToValidity(DateTime& from, DateTime& to, DateTime& windowStart, DateTime& windowEnd) const;
    /// Validity window within the day of `day`: day and end receive it; false when not valid that day.
    bool getValidityOfDay(DateTime& day, DateTime& end) const;

    static bool matches(const DateTime& t, const TimeRangeType& range);
    static std::int64_t getOffsetFromStart(const TimeRangeType& range, const DateTime& t);

    // Calendar helpers (local time, weekdays Monday 0 unless said otherwise).
    static bool isLeapYear(int year);
    static DateTime getLastDayOfMonth(const DateTime& t);
    /// Week of the month, weeks starting on Monday; 255 for a first partial week of Friday to Sunday.
    static std::uint8_t getWeekInMonth(const DateTime& t, bool countBackwards);
    static DateTime getLastWeekdayInMonth(const DateTime& t);
    /// Occurrence of t's weekday within its month, 0 for the first (the last when counting backwards).
    static std::uint8_t getWeekdayInMonth(const DateTime& t, bool countBackwards);
    /// ISO week by the ordinal-day formula; 0 or 53 at the year's ends.
    static std::uint8_t getIsoWeek(const DateTime& t);
    static bool hasFiftyThreeWeeks(int year);
    /// ISO calendar week 1 to 53.
    static std::uint8_t getCalendarWeek(const DateTime& t);
    static std::uint32_t getMinuteOfWeek(std::uint32_t hour, std::uint32_t minute, std::uint32_t weekday);
    /// Monday 0 ... Saturday 5 become 1 ... 6, anything else 0 (Sunday).
    static std::uint8_t getWeekdayCode(int weekday);

    // Range tests over the restriction's start and end word.
    static bool isInCircularRange(std::uint32_t a, std::uint32_t b, std::uint32_t c);
    static bool isContained(std::uint32_t value, std::uint32_t period, std::uint32_t length,
                            const TimeRangeType& range);
    static bool overlaps(std::uint32_t a, std::uint32_t b, std::uint32_t period, const TimeRangeType& range);
    static bool intersect(DateTime& a, DateTime& b, const DateTime& c, const DateTime& d);
    static bool isWithinOneDay(const DateTime& from, const DateTime& to, Duration& span);

private:
    std::vector<TimeRangeType> m_ranges;
};

}  // namespace extended
}  // namespace routing
}}}}}  // namespace zel::nav::middleware::interface::types

#endif
