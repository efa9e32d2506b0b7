// Calendar helpers and range tests behind the evaluation of time restrictions.
#include "zel/nav/middleware/interface/types/routing/extended/TimeRangeList.h"

#include <algorithm>

#include "zel/nav/middleware/interface/types/routing/extended/detail/LocalTime.h"

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace routing { namespace extended {

namespace {

using detail::LocalTime;
using detail::makeLocal;

// Turns moments into calendar figures such as the week of the month or the ISO week, and tests
// minute values against the start and end of a restriction. The date helpers split a moment into
// local fields, compute on plain integers and rebuild a moment where one is returned. Weekdays
// count from Monday 0, and getWeekdayCode converts them to the Sunday 0 numbering of the weekday
// masks. A range whose end lies below its start runs across the end of its period. No state is
// kept between calls.
constexpr int kThursday = 3;
constexpr int kWednesday = 2;
constexpr int kDaysPerWeek = 7;
// A full day of 86400000 ms plus 999 ms, so 24 hours and a fraction of a second still pass as one
// day.
constexpr std::int64_t kLongestDayMs = 86400999;

/// Number of the last day of a month.
int lastDayNumber(int year, int month) {
    static const int kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && TimeRangeList::isLeapYear(year)) {
        return 29;
    }
    // The range test guards the table index; a month outside 1 to 12 gets 31.
    return (month >= 1 && month <= 12) ? kDaysInMonth[month - 1] : 31;
}

/// Forward week in month of a day, given the weekday of the month's first day (Monday 0).
std::uint8_t forwardWeek(int day, int firstWeekday) {
    // Week 0 is the week holding the month's first Thursday. With a Friday start (4), day 1 gives
    // 0 - 1, stored as 255, and Monday the 4th gives 7 / 7 - 1 = 0.
    return static_cast<std::uint8_t>((day + firstWeekday - 1) / kDaysPerWeek - (firstWeekday > kThursday ? 1 : 0));
}

/// v lies in [s, e], or for e < s in the range across the period's end.
bool inRange(std::uint32_t v, std::uint32_t s, std::uint32_t e) {
    // Both ends belong to the range.
    return (s <= v && v <= e) || (e < s && (v >= s || v <= e));
}

}  // namespace

bool TimeRangeList::isLeapYear(int year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

TimeRangeList::DateTime TimeRangeList::getLastDayOfMonth(const DateTime& t) {
    const LocalTime local(t);
    return makeLocal(local.year, local.month, lastDayNumber(local.year, local.month));
}

std::uint8_t TimeRangeList::getWeekInMonth(const DateTime& t, bool countBackwards) {
    const LocalTime local(t);
    const int firstWeekday = makeLocal(local.year, local.month, 1).getDayOfWeek();
    const std::uint8_t week = forwardWeek(local.day, firstWeekday);
    if (!countBackwards) {
        return week;
    }
    // The cast makes this right for week 255 too: in a 30-day month starting on Friday the last
    // week is 3, and 3 - 255 wraps to 4 weeks before the end.
    return static_cast<std::uint8_t>(forwardWeek(lastDayNumber(local.year, local.month), firstWeekday) - week);
}

TimeRangeList::DateTime TimeRangeList::getLastWeekdayInMonth(const DateTime& t) {
    const LocalTime local(t);
    const int last = lastDayNumber(local.year, local.month);
    const int lastWeekday = makeLocal(local.year, local.month, last).getDayOfWeek();
    const int weekday = t.getDayOfWeek();
    // Moves from the month's last day to t's weekday in the same week. If the 31st is a Wednesday
    // (2) and t a Friday (4), this gives 33, past the month's end, so a week is taken off: 26.
    int day = last + weekday - lastWeekday;
    if (lastWeekday < weekday) {
        day -= kDaysPerWeek;
    }
    return makeLocal(local.year, local.month, day);
}

std::uint8_t TimeRangeList::getWeekdayInMonth(const DateTime& t, bool countBackwards) {
    const LocalTime local(t);
    // Days 1 to 7 are occurrence 0, days 8 to 14 occurrence 1, whatever weekday the month starts
    // on.
    const int occurrence = (local.day - 1) / kDaysPerWeek;
    if (!countBackwards) {
        return static_cast<std::uint8_t>(occurrence);
    }
    const LocalTime last(getLastWeekdayInMonth(t));
    return static_cast<std::uint8_t>((last.day - 1) / kDaysPerWeek - occurrence);
}

std::uint8_t TimeRangeList::getIsoWeek(const DateTime& t) {
    const LocalTime local(t);
    const bool leap = isLeapYear(local.year);
    const bool janOrFeb = local.month <= 2;
    // January and February count as months 13 and 14, so the leap day falls at the end of the
    // counted span; the year's length is subtracted again below. 1 March of a common year gives 1
    // + 2 + 60 - 3 = 60.
    const int month = janOrFeb ? local.month + 12 : local.month;
    int ordinal = local.day + (month + 1) * 6 / 10 + (month - 1) * 30 - (leap ? 2 : 3);
    if (janOrFeb) {
        ordinal -= leap ? 366 : 365;
    }
    // 1 January on a Friday gives (1 - 4 + 9) / 7 = 0, meaning the last week of the year before;
    // on a Thursday it gives 1.
    return static_cast<std::uint8_t>((ordinal - t.getDayOfWeek() + 9) / kDaysPerWeek);
}

bool TimeRangeList::hasFiftyThreeWeeks(int year) {
    const int firstWeekday = makeLocal(year, 1, 1).getDayOfWeek();
    // A year has 53 ISO weeks when it starts on a Thursday, or ends on one after a leap year's
    // Wednesday start.
    return firstWeekday == kThursday || (firstWeekday == kWednesday && isLeapYear(year));
}

std::uint8_t TimeRangeList::getCalendarWeek(const DateTime& t) {
    const LocalTime local(t);
    std::uint8_t week = getIsoWeek(t);
    if (week == 0) {
        // Week 0 belongs to the previous year, so that year's last day supplies the number, 52 or
        // 53.
        week = getIsoWeek(makeLocal(local.year - 1, 12, 31));
    }
    if (week <= 52 || local.month != 12) {
        return week;
    }
    // A late December day with raw week 53 may already be in week 1 of the next year. If 31
    // December of a common year is a Monday, the formula gives 374 / 7 = 53, but the year has 52
    // weeks, so the result is 1.
    return hasFiftyThreeWeeks(local.year) ? 53 : 1;
}

std::uint32_t TimeRangeList::getMinuteOfWeek(std::uint32_t hour, std::uint32_t minute, std::uint32_t weekday) {
    // Tuesday (1) 08:30 gives 480 + 30 + 1440 = 1950.
    return hour * detail::kMinutesPerHour + minute + detail::kMinutesPerDay * weekday;
}

std::uint8_t TimeRangeList::getWeekdayCode(int weekday) {
    return (weekday >= 0 && weekday <= 5) ? static_cast<std::uint8_t>(weekday + 1) : 0;
}

// Tests c against the half-open range from a up to b. With a equal to b the second return accepts
// every c.
bool TimeRangeList::isInCircularRange(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    if (a < b) {
        return a <= c && c < b;
    }
    return c >= a || c < b;
}

bool TimeRangeList::isContained(std::uint32_t value, std::uint32_t period, std::uint32_t length,
                                const TimeRangeType& range) {
    const std::uint32_t s = range.getStartTime();
    const std::uint32_t e = range.getEndTime();
    if (s <= value && value + length <= e) {
        return true;
    }
    if (e >= s) {
        return false;
    }
    // Minutes since the range's start, with the period added first so that the unsigned
    // subtraction does not go below zero for values before s.
    std::uint32_t offset = value + period - s;
    if (period != 0) {
        offset %= period;
    }
    // For 22:00 to 06:00 (1320, 360), one hour from 23:00 gives 60 + 60 < 480 and is contained.
    // The end minute is excluded here but included in the unwrapped test above.
    return offset + length < period - s + e;
}

bool TimeRangeList::overlaps(std::uint32_t a, std::uint32_t b, std::uint32_t period, const TimeRangeType& range) {
    if (period != 0) {
        a %= period;
        b %= period;
    }
    const std::uint32_t s = range.getStartTime();
    const std::uint32_t e = range.getEndTime();
    // Catches a range lying wholly inside the query, where neither query end is in the range. A
    // query from 23:30 to 00:30 (1410, 30) meets 00:10 to 00:20 because the start, 10, is at most
    // 30.
    const bool startInQuery = (a <= s && s <= b) || (a > b && (s >= a || s <= b));
    return inRange(a, s, e) || inRange(b, s, e) || startInQuery;
}

// Narrows a and b in place to the common part with c and d; both tests come before any write, so a
// false result leaves a and b as they were.
bool TimeRangeList::intersect(DateTime& a, DateTime& b, const DateTime& c, const DateTime& d) {
    if (!detail::isBefore(a, d) || !detail::isBefore(c, b)) {
        return false;
    }
    if (detail::isBefore(a, c)) {
        a = c;
    }
    if (detail::isBefore(d, b)) {
        b = d;
    }
    return true;
}

bool TimeRangeList::isWithinOneDay(const DateTime& from, const DateTime& to, Duration& span) {
    // Written before the test, so span is set even when the result is false.
    span = to - from;
    const std::int64_t ms = detail::milliseconds(span);
    return ms >= 0 && ms <= kLongestDayMs;
}

}  // namespace extended
}  // namespace routing
}}}}}  // namespace zel::nav::middleware::interface::types
