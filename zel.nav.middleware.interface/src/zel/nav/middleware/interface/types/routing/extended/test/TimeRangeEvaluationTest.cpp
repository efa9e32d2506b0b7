// Tests of the evaluation of time restriction lists and of the calendar helpers behind it.
#include <gtest/gtest.h>

#include "zel/nav/middleware/interface/types/routing/extended/TimeRangeList.h"

namespace ext = zel::nav::middleware::interface::types::routing::extended;
namespace tr = ext::timerange;
using ext::TimeRangeList;
using ext::TimeRangeType;
using zel::common::units::DateTime;
using zel::common::units::Duration;

namespace {

// Evaluates restrictions against fixed local times in three stages: one restriction at one moment,
// a list over a moment or an interval, and the clipping of an interval to the hours a list allows.
// The last tests call the static calendar helpers directly. Clipping and intersecting write their
// results into the DateTime arguments, so those tests build fresh times or rely on the changed
// ones. Expected results depend on the real weekdays of the chosen dates, so a date cannot be
// swapped without checking its weekday and week number.
DateTime at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    DateTime t;
    t.setLocal(year, month, day, hour, minute, second);
    return t;
}

// Signed difference a - b in milliseconds; comparing it with 0 checks that two times are equal to
// the millisecond.
std::int64_t ms(const DateTime& a, const DateTime& b) { return (a - b).getCount(); }

TimeRangeList listOf(std::initializer_list<TimeRangeType> ranges) {
    TimeRangeList list;
    for (const TimeRangeType& r : ranges) {
        list.push_back(r);
    }
    return list;
}

TimeRangeType timeOfDay(int sh, int sm, int eh, int em) {
    return TimeRangeType(tr::TimeRangeOfDay{}, static_cast<std::uint8_t>(sh), static_cast<std::uint8_t>(sm),
                         static_cast<std::uint8_t>(eh), static_cast<std::uint8_t>(em), true);
}

// The entries are the numbers 1 and 0, not digit characters, so the marker passed with this mask
// must be 1 and not '1'. Index 0 is Sunday. There is no terminator, and the constructor takes the
// seven entries by count.
const char kSundayOnly[] = {1, 0, 0, 0, 0, 0, 0};

}  // namespace

TEST(TimeRangeMatchTest, TimeOfDayAcrossMidnightExcludesItsEnd) {
    // The start is later than the end, so the window wraps: 23:30 and 01:59 lie inside, 02:00 is
    // already outside.
    const TimeRangeType night = timeOfDay(22, 0, 2, 0);
    EXPECT_TRUE(TimeRangeList::matches(at(2021, 6, 1, 23, 30), night));
    EXPECT_TRUE(TimeRangeList::matches(at(2021, 6, 1, 1, 59), night));
    EXPECT_FALSE(TimeRangeList::matches(at(2021, 6, 1, 2, 0), night));
    EXPECT_FALSE(TimeRangeList::matches(at(2021, 6, 1, 12, 0), night));
    const TimeRangeType office = timeOfDay(8, 0, 17, 0);
    // Without a wrap the end minute belongs to the window, unlike the 02:00 end above.
    EXPECT_TRUE(TimeRangeList::matches(at(2021, 6, 1, 17, 0), office));
    EXPECT_FALSE(TimeRangeList::matches(at(2021, 6, 1, 7, 59), office));
}

TEST(TimeRangeMatchTest, CalendarTypesMatchTheirDays) {
    // 6 June 2021 is a Sunday, 7 June a Monday.
    struct Case {
        const char* name;
        TimeRangeType range;
        DateTime t;
        bool expected;
    };
    // Week indexes start at 0, so index 1 on Monday means the second one: June 2021 has Mondays on
    // 7, 14, 21 and 28, which makes the 14th match and the 7th fail. Counting backwards, index 0
    // is the 28th. The range from 15.12 to 15.1 without years wraps over the year's end, while the
    // range with years 2020 and 2021 rejects 25.12.2021. Sunday 6 June still belongs to calendar
    // week 22, as ISO weeks end on Sunday.
    const Case cases[] = {
        {"sunday on sunday", TimeRangeType(tr::DaysOfWeek{}, kSundayOnly, 1), at(2021, 6, 6, 10), true},
        {"sunday on monday", TimeRangeType(tr::DaysOfWeek{}, kSundayOnly, 1), at(2021, 6, 7, 10), false},
        {"day 7 of month", TimeRangeType(tr::DaysOfMonth{}, "0000001000000000000000000000000", '1'),
         at(2021, 6, 7), true},
        {"june", TimeRangeType(tr::MonthsOfYear{}, "000001000000", '1'), at(2021, 6, 7), true},
        {"not june", TimeRangeType(tr::MonthsOfYear{}, "000001000000", '1'), at(2021, 7, 7), false},
        {"year end 31.12", TimeRangeType(tr::DateRange{}, 15, 12, 0xFFFF, 15, 1, 0xFFFF, true), at(2021, 12, 31),
         true},
        {"year end 10.1", TimeRangeType(tr::DateRange{}, 15, 12, 0xFFFF, 15, 1, 0xFFFF, true), at(2022, 1, 10),
         true},
        {"year end 1.7", TimeRangeType(tr::DateRange{}, 15, 12, 0xFFFF, 15, 1, 0xFFFF, true), at(2021, 7, 1),
         false},
        {"summer range", TimeRangeType(tr::DateRange{}, 1, 6, 0xFFFF, 30, 6, 0xFFFF, true), at(2021, 6, 30), true},
        {"day of year in", TimeRangeType(tr::DateRange{}, 24, 12, 2020, 2, 1, 2021, true), at(2021, 1, 1), true},
        {"day of year other year", TimeRangeType(tr::DateRange{}, 24, 12, 2020, 2, 1, 2021, true),
         at(2021, 12, 25), false},
        {"second monday", TimeRangeType(tr::WeekdayInMonth{}, 1, false, 1), at(2021, 6, 14), true},
        {"first monday", TimeRangeType(tr::WeekdayInMonth{}, 1, false, 1), at(2021, 6, 7), false},
        {"last monday", TimeRangeType(tr::WeekdayInMonth{}, 1, true, 0), at(2021, 6, 28), true},
        {"week 0 of june", TimeRangeType(tr::WeekInMonth{}, false, 0), at(2021, 6, 1), true},
        {"last week of june", TimeRangeType(tr::WeekInMonth{}, true, 0), at(2021, 6, 30), true},
        {"calendar week 22", TimeRangeType(tr::CalendarWeek{}, 22), at(2021, 6, 6), true},
        {"calendar week 23", TimeRangeType(tr::CalendarWeek{}, 23), at(2021, 6, 6), false},
        {"duration never", TimeRangeType(tr::TimeDuration{}, 1, 0, 0), at(2021, 6, 6), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, TimeRangeList::matches(c.t, c.range));
    }
}

TEST(TimeRangeMatchTest, TimeOfWeekCountsFromMonday) {
    // Monday 08:00 to Friday 18:00.
    const TimeRangeType workWeek(tr::TimeRangeOfWeek{}, 480, 4 * 1440 + 1080);
    // The restriction is one unbroken stretch from minute 480 to 6840, not daily hours: Wednesday
    // 03:00 is minute 2880 + 180 = 3060 and matches although it is night.
    EXPECT_TRUE(TimeRangeList::matches(at(2021, 6, 9, 3, 0), workWeek));
    // Saturday noon is minute 5 * 1440 + 720 = 7920, past the end at 6840.
    EXPECT_FALSE(TimeRangeList::matches(at(2021, 6, 12, 12, 0), workWeek));
    EXPECT_FALSE(TimeRangeList::matches(at(2021, 6, 7, 7, 59), workWeek));
}

TEST(TimeRangeValidityTest, EmptyListIsNeverValidAtAMomentButValidOverIntervals) {
    const TimeRangeList empty;
    const DateTime from = at(2021, 6, 1, 8, 0);
    EXPECT_FALSE(empty.isValid(from));
    // An interval may last exactly 24 hours; one second more is refused below, even for an empty
    // list. A zero length is accepted, a negative one is not.
    EXPECT_TRUE(empty.isValidAnytimeBetween(from, from + Duration(86400000)));
    EXPECT_TRUE(empty.isValidThroughout(from, from));
    EXPECT_FALSE(empty.isValidAnytimeBetween(from, from + Duration(86401000)));
    EXPECT_FALSE(empty.isValidThroughout(from, from + Duration(86401000)));
    EXPECT_FALSE(empty.isValidThroughout(from, from - Duration(1000)));
}

TEST(TimeRangeValidityTest, EveryElementMustMatch) {
    // The two restrictions are combined with a logical and: Monday 09:00 fails on the day, Sunday
    // 18:00 on the time.
    const TimeRangeList list = listOf({timeOfDay(8, 0, 17, 0), TimeRangeType(tr::DaysOfWeek{}, kSundayOnly, 1)});
    EXPECT_TRUE(list.isValid(at(2021, 6, 6, 9, 0)));
    EXPECT_FALSE(list.isValid(at(2021, 6, 7, 9, 0)));
    EXPECT_FALSE(list.isValid(at(2021, 6, 6, 18, 0)));
}

TEST(TimeRangeValidityTest, AnytimeBetweenAndThroughoutDiffer) {
    const TimeRangeList list = listOf({timeOfDay(8, 0, 9, 0)});
    const DateTime from = at(2021, 6, 1, 8, 0);
    const DateTime to = at(2021, 6, 1, 9, 30);
    EXPECT_FALSE(list.isValidThroughout(from, to));
    EXPECT_TRUE(list.isValidAnytimeBetween(from, to));
    // An interval that ends exactly on the window's last minute still counts as covered.
    EXPECT_TRUE(list.isValidThroughout(from, at(2021, 6, 1, 9, 0)));
    // Neither 07:00 nor 09:30 lies in the window from 08:00 to 09:00, yet the interval contains
    // it. Testing the two ends alone would miss this overlap.
    EXPECT_TRUE(list.isValidAnytimeBetween(at(2021, 6, 1, 7, 0), to));
    EXPECT_FALSE(list.isValidAnytimeBetween(at(2021, 6, 1, 9, 1), at(2021, 6, 1, 10, 0)));
    // The length limit comes before the match: the start is valid, but the interval is one second
    // longer than a day.
    EXPECT_FALSE(list.isValidAnytimeBetween(from, from + Duration(86401000)));
}

TEST(TimeRangeValidityTest, CalendarElementsOverIntervalsLookAtBothEnds) {
    const TimeRangeList sunday = listOf({TimeRangeType(tr::DaysOfWeek{}, kSundayOnly, 1)});
    const DateTime saturdayEvening = at(2021, 6, 5, 20, 0);
    const DateTime sundayMorning = at(2021, 6, 6, 8, 0);
    // One matching end, here Sunday morning, is enough for the anytime query; the throughout query
    // also needs Saturday evening to match and so fails.
    EXPECT_TRUE(sunday.isValidAnytimeBetween(saturdayEvening, sundayMorning));
    EXPECT_FALSE(sunday.isValidThroughout(saturdayEvening, sundayMorning));
    EXPECT_TRUE(sunday.isValidThroughout(sundayMorning, at(2021, 6, 6, 20, 0)));
}

TEST(TimeRangeClipTest, ClipsAnIntervalToTheTimeOfDayWindow) {
    const TimeRangeList list = listOf({timeOfDay(8, 0, 17, 0)});
    DateTime from = at(2021, 6, 1, 6, 0);
    DateTime to = at(2021, 6, 1, 12, 0);
    DateTime ws, we;
    // Result 1 means that from and to now hold the clipped interval: 06:00 to 12:00 shrinks to
    // 08:00 to 12:00.
    EXPECT_EQ(1, list.clipToValidity(from, to, ws, we));
    EXPECT_EQ(0, ms(from, at(2021, 6, 1, 8, 0)));
    EXPECT_EQ(0, ms(to, at(2021, 6, 1, 12, 0)));
}

TEST(TimeRangeClipTest, AWholeDayBecomesTheWindow) {
    const TimeRangeList list = listOf({timeOfDay(8, 0, 17, 0)});
    DateTime day = at(2021, 6, 1, 13, 14);
    DateTime end;
    // The first argument is both input and output. Its date picks the day, its time 13:14 does not
    // affect the result, and it comes back as the window's start.
    EXPECT_TRUE(list.getValidityOfDay(day, end));
    EXPECT_EQ(0, ms(day, at(2021, 6, 1, 8, 0)));
    EXPECT_EQ(0, ms(end, at(2021, 6, 1, 17, 0)));
}

TEST(TimeRangeClipTest, AWindowAcrossMidnightOrAMomentIsHandedOut) {
    const TimeRangeList night = listOf({timeOfDay(22, 0, 2, 0)});
    DateTime from = at(2021, 6, 1, 6, 0);
    DateTime to = at(2021, 6, 1, 12, 0);
    DateTime ws, we;
    // Result 2 leaves the interval as it was and hands out the window in the last two arguments,
    // so callers must tell it apart from 1.
    EXPECT_EQ(2, night.clipToValidity(from, to, ws, we));
    EXPECT_EQ(0, ms(ws, at(2021, 6, 1, 22, 0)));
    // Both window times carry the date of the interval, so a window across midnight has its end
    // before its start.
    EXPECT_EQ(0, ms(we, at(2021, 6, 1, 2, 0)));
    EXPECT_EQ(0, ms(from, at(2021, 6, 1, 6, 0)));

    const TimeRangeList office = listOf({timeOfDay(8, 0, 17, 0)});
    DateTime moment = at(2021, 6, 1, 9, 0);
    DateTime same = moment;
    // An interval of zero length also gives result 2, even though 09:00 lies inside the office
    // hours.
    EXPECT_EQ(2, office.clipToValidity(moment, same, ws, we));
    EXPECT_EQ(0, ms(ws, at(2021, 6, 1, 8, 0)));
}

TEST(TimeRangeClipTest, TimeOfWeekWindowOnTheDayOfTheInterval) {
    // Wednesday 10:00 to Wednesday 15:00; 9 June 2021 is a Wednesday.
    const TimeRangeList list = listOf({TimeRangeType(tr::TimeRangeOfWeek{}, 2 * 1440 + 600, 2 * 1440 + 900)});
    DateTime day = at(2021, 6, 9, 1, 0);
    DateTime end;
    EXPECT_TRUE(list.getValidityOfDay(day, end));
    EXPECT_EQ(0, ms(day, at(2021, 6, 9, 10, 0)));
    EXPECT_EQ(0, ms(end, at(2021, 6, 9, 15, 0)));

    // Monday 00:00 to Sunday 23:59 covers the whole day: window 00:00 to the next midnight.
    const TimeRangeList week = listOf({TimeRangeType(tr::TimeRangeOfWeek{}, 0, 10079)});
    DateTime from = at(2021, 6, 9, 6, 0);
    DateTime to = at(2021, 6, 9, 7, 0);
    DateTime ws, we;
    // The window covers the whole day, so clipping succeeds and changes neither end.
    EXPECT_EQ(1, week.clipToValidity(from, to, ws, we));
    EXPECT_EQ(0, ms(from, at(2021, 6, 9, 6, 0)));
    EXPECT_EQ(0, ms(to, at(2021, 6, 9, 7, 0)));
}

TEST(TimeRangeClipTest, AnEarlierFailureStaysWhenATimeOfDayFollows) {
    // The order matters: the weekday comes first and fails on Monday, and the time of day after it
    // must not turn the result back into a success.
    const TimeRangeList list = listOf({TimeRangeType(tr::DaysOfWeek{}, kSundayOnly, 1), timeOfDay(8, 0, 17, 0)});
    DateTime monday = at(2021, 6, 7, 12, 0);
    DateTime end;
    EXPECT_FALSE(list.getValidityOfDay(monday, end));
    DateTime sunday = at(2021, 6, 6, 12, 0);
    EXPECT_TRUE(list.getValidityOfDay(sunday, end));
    EXPECT_EQ(0, ms(sunday, at(2021, 6, 6, 8, 0)));

    const TimeRangeList unknown = listOf({TimeRangeType(tr::TimeDuration{}, 1, 0, 0)});
    DateTime from = at(2021, 6, 6, 9, 0);
    DateTime to = at(2021, 6, 6, 10, 0);
    DateTime ws, we;
    // Result 0 reports a failure, here for a duration, which has no window to clip to. An empty
    // list restricts nothing and gives 1.
    EXPECT_EQ(0, unknown.clipToValidity(from, to, ws, we));
    EXPECT_EQ(1, TimeRangeList().clipToValidity(from, to, ws, we));
}

TEST(TimeRangeCalendarTest, IsoCalendarWeeksAtTheYearsEnds) {
    // 1 January 2021 is a Friday, so its week still counts as week 53 of 2020.
    EXPECT_EQ(53, TimeRangeList::getCalendarWeek(at(2021, 1, 1)));
    // This Monday's week contains Thursday 1 January 2015, which makes it week 1 of the new year.
    EXPECT_EQ(1, TimeRangeList::getCalendarWeek(at(2014, 12, 29)));
    EXPECT_EQ(53, TimeRangeList::getCalendarWeek(at(2020, 12, 31)));
    EXPECT_EQ(53, TimeRangeList::getCalendarWeek(at(2004, 12, 31)));
    EXPECT_EQ(1, TimeRangeList::getCalendarWeek(at(2021, 1, 4)));
    // For the same day that getCalendarWeek reports as 53, getIsoWeek gives 0: the day lies before
    // week 1 and is not carried over to the previous year.
    EXPECT_EQ(0, TimeRangeList::getIsoWeek(at(2021, 1, 1)));
    // An ISO year has 53 weeks when it starts or ends on a Thursday: 2020 ends on one, 2015 starts
    // on one, 2014 does neither.
    EXPECT_TRUE(TimeRangeList::hasFiftyThreeWeeks(2020));
    EXPECT_TRUE(TimeRangeList::hasFiftyThreeWeeks(2015));
    EXPECT_FALSE(TimeRangeList::hasFiftyThreeWeeks(2014));
}

TEST(TimeRangeCalendarTest, WeeksAndWeekdaysInMonth) {
    // May 2020 starts on a Friday, and its first days get 255 instead of a week index; week 0
    // begins on Monday the 4th. June 2021, starting on a Tuesday, has week 0 from the 1st.
    EXPECT_EQ(255, TimeRangeList::getWeekInMonth(at(2020, 5, 1), false));
    EXPECT_EQ(0, TimeRangeList::getWeekInMonth(at(2020, 5, 4), false));
    EXPECT_EQ(0, TimeRangeList::getWeekInMonth(at(2020, 5, 31), true));
    // The Tuesdays of May 2020 are 5, 12, 19 and 26, so the 12th has index 1 from the front and
    // the 19th index 1 from the back.
    EXPECT_EQ(1, TimeRangeList::getWeekdayInMonth(at(2020, 5, 12), false));
    EXPECT_EQ(0, TimeRangeList::getWeekdayInMonth(at(2020, 5, 26), true));
    EXPECT_EQ(1, TimeRangeList::getWeekdayInMonth(at(2020, 5, 19), true));
    // The result keeps the weekday of the input but drops its time: Tuesday 5 May 10:00 gives
    // Tuesday 26 May 00:00.
    EXPECT_EQ(0, ms(TimeRangeList::getLastWeekdayInMonth(at(2020, 5, 5, 10)), at(2020, 5, 26)));
    EXPECT_EQ(0, ms(TimeRangeList::getLastDayOfMonth(at(2020, 2, 10, 10)), at(2020, 2, 29)));
    EXPECT_EQ(0, ms(TimeRangeList::getLastDayOfMonth(at(2021, 2, 10)), at(2021, 2, 28)));
    // Century years are leap years only when divisible by 400.
    EXPECT_TRUE(TimeRangeList::isLeapYear(2000));
    EXPECT_FALSE(TimeRangeList::isLeapYear(1900));
}

TEST(TimeRangeCalendarTest, RangeHelpers) {
    // Converts a weekday counted from Monday 0 into one counted from Sunday 0, so Sunday moves
    // from 6 to 0.
    EXPECT_EQ(1, TimeRangeList::getWeekdayCode(0));
    EXPECT_EQ(6, TimeRangeList::getWeekdayCode(5));
    EXPECT_EQ(0, TimeRangeList::getWeekdayCode(6));
    // The last argument is the day counted from Monday 0: two full days plus one hour and one
    // minute.
    EXPECT_EQ(1440U * 2 + 61, TimeRangeList::getMinuteOfWeek(1, 1, 2));
    // The start belongs to the range and the end does not; with start 20 and end 10 the range
    // wraps, so 5 is inside and 15 outside.
    EXPECT_TRUE(TimeRangeList::isInCircularRange(10, 20, 10));
    EXPECT_FALSE(TimeRangeList::isInCircularRange(10, 20, 20));
    EXPECT_TRUE(TimeRangeList::isInCircularRange(20, 10, 5));
    EXPECT_FALSE(TimeRangeList::isInCircularRange(20, 10, 15));

    DateTime a = at(2021, 6, 1, 8), b = at(2021, 6, 1, 12);
    // The first two arguments are narrowed in place, from 08:00-12:00 to 10:00-12:00, and the next
    // checks use the new values.
    EXPECT_TRUE(TimeRangeList::intersect(a, b, at(2021, 6, 1, 10), at(2021, 6, 1, 14)));
    EXPECT_EQ(0, ms(a, at(2021, 6, 1, 10)));
    EXPECT_EQ(0, ms(b, at(2021, 6, 1, 12)));
    // Ranges that merely touch, here at 12:00, do not intersect.
    EXPECT_FALSE(TimeRangeList::intersect(a, b, at(2021, 6, 1, 12), at(2021, 6, 1, 14)));

    Duration span;
    EXPECT_TRUE(TimeRangeList::isWithinOneDay(a, a + Duration(86400000), span));
    EXPECT_EQ(86400000, span.getCount());
    EXPECT_FALSE(TimeRangeList::isWithinOneDay(b, a, span));
}

TEST(TimeRangeCalendarTest, OffsetFromTheRestrictionsStart) {
    const DateTime wednesday = at(2021, 6, 9, 12);
    // The offset counts from the lowest day set in the mask, the 5th.
    EXPECT_EQ(9 - 5, TimeRangeList::getOffsetFromStart(
                         TimeRangeType(tr::DaysOfMonth{}, "0000100000000000000000000000000", '1'), wednesday));
    // Minute 1440 is Tuesday 00:00, day 1 from Monday 0, and Wednesday is day 2, so the offset is
    // 1.
    EXPECT_EQ(2 - 1, TimeRangeList::getOffsetFromStart(TimeRangeType(tr::TimeRangeOfWeek{}, 1440, 2000), wednesday));
    EXPECT_EQ(2 - 0, TimeRangeList::getOffsetFromStart(TimeRangeType(tr::DaysOfWeek{}, kSundayOnly, 1), wednesday));
    // This count takes a month as 31 days, and the check below takes a year as 372, or 12 * 31.
    // The results, 7 and 379, are therefore not real calendar distances.
    EXPECT_EQ(6 * 31 + 9 - 5 * 31 - 1 - 32,
              TimeRangeList::getOffsetFromStart(TimeRangeType(tr::DateRange{}, 1, 5, 0xFFFF, 1, 7, 0xFFFF, true),
                                                wednesday));
    EXPECT_EQ(9 + 6 * 31 + 2021 * 372 - 5 * 31 - 2020 * 372 - 1 - 32,
              TimeRangeList::getOffsetFromStart(TimeRangeType(tr::DateRange{}, 1, 5, 2020, 1, 7, 2021, true),
                                                wednesday));
    // A calendar week yields 0, whatever its distance from the date.
    EXPECT_EQ(0, TimeRangeList::getOffsetFromStart(TimeRangeType(tr::CalendarWeek{}, 3), wednesday));
}
