// Evaluation of a time restriction list at a moment, over an interval, and clipping to its windows.
#include "zel/nav/middleware/interface/types/routing/extended/TimeRangeList.h"

#include "zel/nav/middleware/interface/types/routing/extended/detail/LocalTime.h"

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace routing { namespace extended {

namespace {

using detail::LocalTime;
using detail::makeLocal;
using DateTime = TimeRangeList::DateTime;
using Duration = TimeRangeList::Duration;

// Decides whether restrictions hold at a moment or over an interval, and cuts intervals down to
// their validity windows. Single moments go through matches, which picks a test by restriction
// type. Interval checks share one loop that turns the interval into a start minute and a length
// for time-of-day and time-of-week restrictions, and falls back on matches at both ends for the
// rest. Clipping instead builds a concrete window on the interval's local start date and changes
// the caller's moments as it goes through the list, so the order of elements can matter.
constexpr std::uint32_t kMinutesPerWeek = 10080;
// Together with the 372 below (12 x 31) this gives every possible day a key of its own in date
// order: 31 January is 62 and 1 February is 63.
constexpr int kDaysPerMonthKey = 31;
constexpr int kDaysPerYearKey = 372;
constexpr std::int64_t kDayOffset = 32;

/// Clip results.
constexpr int kNotValid = 0;
// The result is in the caller's from and to.
constexpr int kClipped = 1;
// The result is in the separate window pair; from and to stay as they were for that element.
constexpr int kWindow = 2;

// Anything below a minute is dropped, so a moment within 08:30 counts as 510.
std::uint32_t minuteOfDay(const LocalTime& local) {
    return static_cast<std::uint32_t>(local.hour) * detail::kMinutesPerHour + static_cast<std::uint32_t>(local.minute);
}

// Both arguments must describe the same moment, as the weekday is taken from t and the time from
// local.
std::uint32_t minuteOfWeek(const DateTime& t, const LocalTime& local) {
    return TimeRangeList::getMinuteOfWeek(static_cast<std::uint32_t>(local.hour),
                                          static_cast<std::uint32_t>(local.minute),
                                          static_cast<std::uint32_t>(t.getDayOfWeek()));
}

/// True for the types whose validity is decided by matching single moments (DaysOfWeek to TimeDuration).
bool isCalendarType(TimeRangeCode type) {
    // Compares numeric codes, so it relies on these types staying contiguous in the enum.
    // TimeDuration passes here, though matches returns false for it.
    const auto code = static_cast<std::int32_t>(type);
    return code >= static_cast<std::int32_t>(TimeRangeCode::DaysOfWeek) &&
           code <= static_cast<std::int32_t>(TimeRangeCode::TimeDuration);
}

/// Day key of a date: month x 31 + day, and with the year year x 372.
std::int64_t dayKey(std::int64_t day, std::int64_t month, std::int64_t year, bool withYear) {
    // Keys are meant for ordering: 28 February is 90 and 1 March is 94, so a difference is not a
    // true count of days. With years, 31 December is followed directly by 1 January, as 372y + 403
    // and 372y + 404.
    return month * kDaysPerMonthKey + day + (withYear ? year * kDaysPerYearKey : 0);
}

std::int64_t dayKey(const LocalTime& local, bool withYear) {
    return dayKey(local.day, local.month, local.year, withYear);
}

// The type must be DateRangeOfYear or DayOfYear, because the date getters leave their outputs
// untouched for others. Without the year, the stored year word stays out of the comparison.
bool matchesDateRange(const LocalTime& local, const TimeRangeType& range, bool withYear) {
    std::uint8_t startDay = 0, startMonth = 0, endDay = 0, endMonth = 0;
    std::uint16_t startYear = 0, endYear = 0;
    range.getStartDate(startDay, startMonth, startYear);
    range.getEndDate(endDay, endMonth, endYear);
    const std::int64_t f = dayKey(startDay, startMonth, startYear, withYear);
    const std::int64_t g = dayKey(endDay, endMonth, endYear, withYear);
    const std::int64_t key = dayKey(local, withYear);
    // Both end days count. With g below f the range crosses New Year: 1 November to 31 March gives
    // 342 and 124, and 15 January (46) matches through key <= g.
    return (f <= key && key <= g) || (g < f && (key >= f || key <= g));
}

/// Validity window of a time-of-day or time-of-week restriction on the local date of `from`.
void windowOf(const TimeRangeType& range, const DateTime& from, DateTime& start, DateTime& end) {
    const LocalTime local(from);
    const std::uint32_t s = range.getStartTime();
    const std::uint32_t e = range.getEndTime();
    if (range.getType() == TimeRangeCode::TimeRangeOfDay) {
        // Both ends are put on the same date, so 22:00 to 06:00 yields an end before its start;
        // clipToWindow sees this as a negative window length.
        start = makeLocal(local.year, local.month, local.day, static_cast<int>(s / detail::kMinutesPerHour),
                          static_cast<int>(s % detail::kMinutesPerHour));
        end = makeLocal(local.year, local.month, local.day, static_cast<int>(e / detail::kMinutesPerHour),
                        static_cast<int>(e % detail::kMinutesPerHour));
        return;
    }
    // Minute of the week at which the local date begins, such as 1440 for a Tuesday.
    const std::uint32_t c = detail::kMinutesPerDay * static_cast<std::uint32_t>(from.getDayOfWeek());
    const DateTime midnight = makeLocal(local.year, local.month, local.day);
    // Called just for minutes above c, so the unsigned subtraction cannot wrap.
    const auto atMinute = [&](std::uint32_t minute) {
        return makeLocal(local.year, local.month, local.day, static_cast<int>((minute - c) / detail::kMinutesPerHour),
                         static_cast<int>((minute - c) % detail::kMinutesPerHour));
    };
    // A bound inside this day is used as it is, otherwise the day's own edge replaces it. Monday
    // 22:00 to Wednesday 06:00 (1320, 3240), seen on a Tuesday, gives the whole day from midnight
    // to midnight.
    start = (c < s && s < c + detail::kMinutesPerDay) ? atMinute(s) : midnight;
    end = (c < e && e < c + detail::kMinutesPerDay) ? atMinute(e) : midnight + Duration(detail::kMsPerDay);
}

/// Clips [from, to] to one window; returns kClipped or kWindow.
int clipToWindow(DateTime& from, DateTime& to, const DateTime& start, const DateTime& end, DateTime& ws,
                 DateTime& we) {
    const std::int64_t span = detail::differenceMs(to, from);
    const std::int64_t windowLength = detail::differenceMs(end, start);
    // Moves the two ends independently: 08:00 to 11:00 against 10:00 to 12:00 becomes 10:00 to
    // 11:00. The window outputs are not written.
    const auto clip = [&]() {
        if (detail::isBefore(from, start)) {
            from = start;
        }
        if (detail::isBefore(end, to)) {
            to = end;
        }
        return kClipped;
    };
    const auto giveWindow = [&]() {
        ws = start;
        we = end;
        return kWindow;
    };
    // An interval of exactly one day stands for the day as a whole and is replaced by the window,
    // whatever the window's length. getValidityOfDay relies on this for the first time element.
    if (span == detail::kMsPerDay) {
        from = start;
        to = end;
        return kClipped;
    }
    if (span > 0) {
        // A window with its end at or before its start cannot be used for clipping, so it is
        // handed back for the caller to interpret.
        return windowLength > 0 ? clip() : giveWindow();
    }
    if (span == 0) {
        return giveWindow();
    }
    // For a reversed interval the roles swap: a forward window is handed back, and a reversed one
    // is clipped against.
    return windowLength >= 0 ? giveWindow() : clip();
}

/// Runs the interval test of each element over [from, to] (at most one day): time-of-day and
/// time-of-week elements get the interval's start minute, its length in whole minutes and their
/// period; the other elements go to the calendar test.
template <typename PeriodTest, typename CalendarTest>
bool everyElementPassesOver(const TimeRangeList& list, const DateTime& from, const DateTime& to,
                            PeriodTest periodTest, CalendarTest calendarTest) {
    Duration span;
    // Runs before the loop, so a reversed or overlong interval fails even for an empty list. It
    // also keeps the unsigned cast below from seeing a negative span.
    if (!TimeRangeList::isWithinOneDay(from, to, span)) {
        return false;
    }
    // Whole minutes, rounded down: 90 seconds count as 1, and the longest accepted span gives
    // 1440.
    const auto minutes = static_cast<std::uint32_t>(detail::milliseconds(span) / detail::kMsPerMinute);
    const LocalTime local(from);
    for (const TimeRangeType& range : list) {
        bool passes = false;
        if (range.getType() == TimeRangeCode::TimeRangeOfDay) {
            passes = periodTest(minuteOfDay(local), minutes, detail::kMinutesPerDay, range);
        } else if (range.getType() == TimeRangeCode::TimeRangeOfWeek) {
            passes = periodTest(minuteOfWeek(from, local), minutes, kMinutesPerWeek, range);
        } else {
            passes = calendarTest(range);
        }
        if (!passes) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Tests one restriction at one moment, converting the moment to the numbering that restriction is
// stored in. The bit and date accessors log an error for a wrong type, so each case calls those
// that fit its type.
bool TimeRangeList::matches(const DateTime& t, const TimeRangeType& range) {
    const LocalTime local(t);
    switch (range.getType()) {
    case TimeRangeCode::TimeRangeOfDay:
        // Length 0 turns the containment test into a test of a single minute.
        return isContained(minuteOfDay(local), detail::kMinutesPerDay, 0, range);
    case TimeRangeCode::TimeRangeOfWeek:
        return isContained(minuteOfWeek(t, local), kMinutesPerWeek, 0, range);
    case TimeRangeCode::DaysOfWeek:
        // The mask has Sunday at bit 0, while getDayOfWeek counts from Monday, hence the
        // conversion.
        return range.isDayOfWeek(getWeekdayCode(t.getDayOfWeek()));
    case TimeRangeCode::DaysOfMonth:
        return range.isDayOfMonth(static_cast<std::uint8_t>(local.day));
    case TimeRangeCode::MonthsOfYear:
        return range.isMonthOfYear(static_cast<std::uint8_t>(local.month));
    case TimeRangeCode::DateRangeOfYear:
        return matchesDateRange(local, range, false);
    case TimeRangeCode::DayOfYear:
        return matchesDateRange(local, range, true);
    case TimeRangeCode::WeekdayInMonth: {
        std::uint8_t weekday = 0, week = 0;
        bool backwards = false;
        // The stored direction is needed first, since the occurrence of t has to be counted from
        // the same end of the month; the weekday and week read here are not used further.
        range.getWeekdayInMonth(weekday, backwards, week);
        return range.isWeekdayInMonth(getWeekdayCode(t.getDayOfWeek()), getWeekdayInMonth(t, backwards),
                                      backwards);
    }
    case TimeRangeCode::WeekInMonth: {
        std::uint8_t week = 0;
        bool backwards = false;
        // As above, read for the counting direction.
        range.getWeekInMonth(backwards, week);
        return range.isWeekInMonth(getWeekInMonth(t, backwards), backwards);
    }
    case TimeRangeCode::CalendarWeek:
        return range.getCalendarWeek() == getCalendarWeek(t);
    default:
        // TimeDuration ends here too, so a list holding one is not valid at any moment.
        return false;
    }
}

bool TimeRangeList::isValid(const DateTime& t) const {
    // Without this test an empty list would fall through to true, as it does in the interval
    // checks.
    if (m_ranges.empty()) {
        return false;
    }
    for (const TimeRangeType& range : m_ranges) {
        if (!matches(t, range)) {
            return false;
        }
    }
    return true;
}

// Elements are tested separately and may hold at different moments, so true does not prove one
// moment at which all of them hold. Calendar restrictions are tried just at the two ends.
bool TimeRangeList::isValidAnytimeBetween(const DateTime& from, const DateTime& to) const {
    return everyElementPassesOver(
        *this, from, to,
        [](std::uint32_t start, std::uint32_t minutes, std::uint32_t period, const TimeRangeType& range) {
            return overlaps(start, start + minutes, period, range);
        },
        [&](const TimeRangeType& range) { return matches(from, range) || matches(to, range); });
}

bool TimeRangeList::isValidThroughout(const DateTime& from, const DateTime& to) const {
    return everyElementPassesOver(
        *this, from, to,
        [](std::uint32_t start, std::uint32_t minutes, std::uint32_t period, const TimeRangeType& range) {
            // isContained takes the period before the length, unlike overlaps, which takes both
            // end minutes and then the period.
            return isContained(start, period, minutes, range);
        },
        [&](const TimeRangeType& range) {
            return isCalendarType(range.getType()) && matches(from, range) && matches(to, range);
        });
}

// Applies the elements in order, each to the interval left by the ones before. An empty list
// leaves everything unchanged and returns kClipped.
int TimeRangeList::clipToValidity(DateTime& from, DateTime& to, DateTime& windowStart,
                                  DateTime& windowEnd) const {
    int result = kClipped;
    for (const TimeRangeType& range : m_ranges) {
        const TimeRangeCode type = range.getType();
        if (type != TimeRangeCode::TimeRangeOfDay && type != TimeRangeCode::TimeRangeOfWeek) {
            // Calendar elements do not narrow the interval; they are matched at from, which an
            // earlier element may have moved.
            if (!isCalendarType(type) || !matches(from, range)) {
                result = kNotValid;
            }
            continue;
        }
        DateTime start;
        DateTime end;
        windowOf(range, from, start, end);
        const int clipped = clipToWindow(from, to, start, end, windowStart, windowEnd);
        // An element found not valid earlier keeps the whole list not valid.
        if (result != kNotValid) {
            // The last time element decides between kClipped and kWindow.
            result = clipped;
        }
    }
    return result;
}

bool TimeRangeList::getValidityOfDay(DateTime& day, DateTime& end) const {
    const LocalTime local(day);
    DateTime from = makeLocal(local.year, local.month, local.day);
    // Exactly one day long, which selects the whole-day branch of clipToWindow. For a 07:00 to
    // 09:00 restriction, a day given as 14:00 comes back as 07:00 with end 09:00.
    DateTime to = from + Duration(detail::kMsPerDay);
    DateTime windowStart;
    DateTime windowEnd;
    const int result = clipToValidity(from, to, windowStart, windowEnd);
    // Both outputs are written even when the result is false.
    day = from;
    end = to;
    return result != kNotValid;
}

std::int64_t TimeRangeList::getOffsetFromStart(const TimeRangeType& range, const DateTime& t) {
    const LocalTime local(t);
    const std::int64_t weekday = t.getDayOfWeek();
    switch (range.getType()) {
    case TimeRangeCode::DaysOfMonth:
        // Days since the first marked day of the month: the 20th with the 15th marked first gives
        // 5.
        return local.day - range.getFirstDayOfMonth();
    case TimeRangeCode::TimeRangeOfWeek:
        // Whole days from the start's weekday: a start at Wednesday 08:00 (3360) is day 2, so a
        // Friday gives 2. Days earlier in the week give negative values.
        return weekday - range.getStartTime() / detail::kMinutesPerDay;
    case TimeRangeCode::DaysOfWeek:
        return weekday - range.getFirstDayOfWeek();
    case TimeRangeCode::DateRangeOfYear:
    case TimeRangeCode::DayOfYear: {
        const bool withYear = range.getType() == TimeRangeCode::DayOfYear;
        std::uint8_t day = 0, month = 0;
        std::uint16_t year = 0;
        range.getStartDate(day, month, year);
        return dayKey(local, withYear) - dayKey(day, month, year, withYear) - kDayOffset;
    }
    default:
        // Types without an offset give 0, the same value as a moment on the start itself.
        return 0;
    }
}

}  // namespace extended
}  // namespace routing
}}}}}  // namespace zel::nav::middleware::interface::types
