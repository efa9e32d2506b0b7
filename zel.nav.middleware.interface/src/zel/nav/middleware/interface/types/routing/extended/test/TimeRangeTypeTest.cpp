// Tests of the time restriction value: encodings, typed accessors and text forms.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <stdexcept>

#include "zel/nav/middleware/interface/testsupport/LogCapture.h"
#include "zel/nav/middleware/interface/types/routing/extended/TimeRangeList.h"

namespace ext = zel::nav::middleware::interface::types::routing::extended;
namespace tr = ext::timerange;
using ext::TimeRangeCode;
using ext::TimeRangeList;
using ext::TimeRangeType;
using zel::nav::middleware::interface::testsupport::LogCapture;

namespace {

const char kWeekend[] = {1, 0, 0, 0, 0, 0, 1};

struct EncodingCase {
    const char* name;
    TimeRangeType range;
    TimeRangeCode type;
    std::uint32_t start;
    std::uint32_t end;
    bool inclusive;
    const char* text;
};

}  // namespace

TEST(TimeRangeTypeTest, EveryTypeEncodesItsWordsAndPrintsItsLine) {
    const EncodingCase kEncodings[] = {
        {"TimeOfDay", TimeRangeType(tr::TimeRangeOfDay{}, 8, 5, 17, 30, false), TimeRangeCode::TimeRangeOfDay, 485,
         1050, false, "From 8:5 hour to 17:30 hour"},
        {"TimeOfWeek", TimeRangeType(tr::TimeRangeOfWeek{}, 1500, 9000), TimeRangeCode::TimeRangeOfWeek, 1500, 9000,
         true, "Week: from 1500 min to 9000 min"},
        {"DaysOfWeek", TimeRangeType(tr::DaysOfWeek{}, kWeekend, 1), TimeRangeCode::DaysOfWeek, 0x41, 0x41, true,
         "Days of week: Sat Sun "},
        {"DaysOfMonth", TimeRangeType(tr::DaysOfMonth{}, "x-x---------------------------x", 'x'),
         TimeRangeCode::DaysOfMonth, 0x40000005, 0x40000005, true, "Days of month: 1 3 31 "},
        {"MonthsOfYear", TimeRangeType(tr::MonthsOfYear{}, "-----11----1", '1'), TimeRangeCode::MonthsOfYear, 0x860,
         0x860, true, "Months of year: 6 7 12 "},
        {"DateRangeOfYear", TimeRangeType(tr::DateRange{}, 15, 12, 0xFFFF, 15, 1, 0xFFFF, true),
         TimeRangeCode::DateRangeOfYear, 0x0F0CFFFF, 0x0F01FFFF, true, "From 15.12 to 15.1"},
        {"DayOfYear", TimeRangeType(tr::DateRange{}, 24, 12, 2020, 2, 1, 0xFFFF, false), TimeRangeCode::DayOfYear,
         0x180C07E4, 0x0201FFFF, false, "From 24.12.2020 to 2.1.65535"},
        {"WeekdayInMonth", TimeRangeType(tr::WeekdayInMonth{}, 2, true, 1), TimeRangeCode::WeekdayInMonth, 0x020101,
         0x020101, true, "WeekdayInMonth: Weekday: 2, Week: 1, count backwards: yes"},
        {"WeekInMonth", TimeRangeType(tr::WeekInMonth{}, false, 3), TimeRangeCode::WeekInMonth, 3, 0, true,
         "WeekInMonth: Week: 3, count backwards: no"},
        {"CalendarWeek", TimeRangeType(tr::CalendarWeek{}, 53), TimeRangeCode::CalendarWeek, 53, 53, true,
         "CalendarWeek: 53"},
        {"TimeDuration", TimeRangeType(tr::TimeDuration{}, 3, 2, 1), TimeRangeCode::TimeDuration, 0x03020001,
         0x03020001, true, "TimeDuration: 3 days, 2 months, 1 years"},
    };
    for (const EncodingCase& c : kEncodings) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.type, c.range.getType());
        EXPECT_EQ(c.start, c.range.getStartTime());
        EXPECT_EQ(c.end, c.range.getEndTime());
        EXPECT_EQ(c.inclusive, c.range.isInclusive());
        EXPECT_EQ(c.text, c.range.toString());
    }
}

TEST(TimeRangeTypeTest, PackingKeepsEachFieldInItsBits) {
    EXPECT_EQ(0x01FF1234U, TimeRangeType::packDateWord(1, 0x1FF, 0xAB1234));
    EXPECT_EQ(0x00AB0203U, TimeRangeType::packWeekdayInMonthWord(0x1AB, 0x102, 0x103));
    EXPECT_EQ(0x0203U, TimeRangeType::packWeekInMonthWord(0x102, 0x103));
}

TEST(TimeRangeTypeTest, WeekendMaskSetsSundayAndSaturday) {
    const TimeRangeType weekend(tr::DaysOfWeek{}, kWeekend, 1);
    EXPECT_EQ(0, weekend.getFirstDayOfWeek());
    EXPECT_TRUE(weekend.isDayOfWeek(0));
    EXPECT_TRUE(weekend.isDayOfWeek(6));
    EXPECT_FALSE(weekend.isDayOfWeek(3));
    EXPECT_FALSE(weekend.isDayOfWeek(31));
    EXPECT_THROW(weekend.isDayOfWeek(32), std::out_of_range);
}

TEST(TimeRangeTypeTest, FirstDaysOfEmptyMasksAndOtherTypes) {
    const TimeRangeType noDays(tr::DaysOfWeek{}, "0000000", '1');
    const TimeRangeType noMonthDays(tr::DaysOfMonth{}, "0000000000000000000000000000000", '1');
    const TimeRangeType fifth(tr::DaysOfMonth{}, "0000100000000000000000000000000", '1');
    const TimeRangeType week(tr::CalendarWeek{}, 3);
    EXPECT_EQ(7, noDays.getFirstDayOfWeek());
    EXPECT_EQ(7, week.getFirstDayOfWeek());
    EXPECT_EQ(-1, noMonthDays.getFirstDayOfMonth());
    EXPECT_EQ(-1, week.getFirstDayOfMonth());
    EXPECT_EQ(5, fifth.getFirstDayOfMonth());
    EXPECT_FALSE(fifth.isDayOfMonth(0));
    EXPECT_FALSE(fifth.isDayOfMonth(32));
    EXPECT_TRUE(fifth.isDayOfMonth(5));
}

TEST(TimeRangeTypeTest, TypedAccessorsOfAnotherTypeLogAnErrorAndStayNeutral) {
    const TimeRangeType weekend(tr::DaysOfWeek{}, kWeekend, 1);
    const TimeRangeType week(tr::CalendarWeek{}, 9);
    std::uint8_t a = 42, b = 43;
    std::uint16_t y = 44;
    bool flag = true;

    struct Probe {
        const char* message;
        std::function<bool()> call;
    };
    const Probe probes[] = {
        {"Type CalendarWeek is required!", [&] { return weekend.getCalendarWeek() == 0; }},
        {"Type DaysOfWeek is required!", [&] { return !week.isDayOfWeek(1); }},
        {"Type DaysOfMonth is required!", [&] { return !week.isDayOfMonth(1); }},
        {"Type MonthsOfYear is required!", [&] { return !week.isMonthOfYear(1); }},
        {"Type DayOfYear or DateRangeOfYear is required!",
         [&] { week.getStartDate(a, b, y); return a == 42 && b == 43 && y == 44; }},
        {"Type DayOfYear or DateRangeOfYear is required!",
         [&] { week.getEndDate(a, b, y); return a == 42 && b == 43 && y == 44; }},
        {"Type WeekdayInMonth is required!",
         [&] { week.getWeekdayInMonth(a, flag, b); return a == 42 && flag && b == 43; }},
        {"Type WeekdayInMonth is required!", [&] { return !week.isWeekdayInMonth(0, 0, false); }},
        {"Type WeekInMonth is required!", [&] { week.getWeekInMonth(flag, a); return flag && a == 42; }},
        {"Type WeekInMonth is required!", [&] { return !week.isWeekInMonth(0, false); }},
        {"Type TimeDuration is required!", [&] { week.getTimeDuration(a, b, y); return a == 42 && y == 44; }},
    };
    for (const Probe& probe : probes) {
        SCOPED_TRACE(probe.message);
        LogCapture capture;
        EXPECT_TRUE(probe.call());
        EXPECT_EQ(1U, capture.count(ara::log::LogLevel::kError, probe.message));
    }
}

TEST(TimeRangeTypeTest, TypedAccessorsOfTheirTypeReadTheWords) {
    std::uint8_t day = 0, month = 0, weekday = 0, week = 0;
    std::uint16_t year = 0;
    bool backwards = false;
    const TimeRangeType dates(tr::DateRange{}, 24, 12, 2020, 2, 1, 2021, true);
    dates.getStartDate(day, month, year);
    EXPECT_EQ(24, day);
    EXPECT_EQ(12, month);
    EXPECT_EQ(2020, year);
    dates.getEndDate(day, month, year);
    EXPECT_EQ(2, day);
    EXPECT_EQ(1, month);
    EXPECT_EQ(2021, year);

    const TimeRangeType secondTuesday(tr::WeekdayInMonth{}, 2, false, 1);
    secondTuesday.getWeekdayInMonth(weekday, backwards, week);
    EXPECT_EQ(2, weekday);
    EXPECT_FALSE(backwards);
    EXPECT_EQ(1, week);
    EXPECT_TRUE(secondTuesday.isWeekdayInMonth(2, 1, false));
    EXPECT_FALSE(secondTuesday.isWeekdayInMonth(2, 1, true));
    EXPECT_FALSE(secondTuesday.isWeekdayInMonth(3, 1, false));

    const TimeRangeType lastWeek(tr::WeekInMonth{}, true, 0);
    EXPECT_TRUE(lastWeek.isWeekInMonth(0, true));
    EXPECT_FALSE(lastWeek.isWeekInMonth(0, false));
}

TEST(TimeRangeTypeTest, EqualityComparesTypeWordsAndFlag) {
    const TimeRangeType a(tr::TimeRangeOfDay{}, 8, 0, 9, 0, true);
    const TimeRangeType b(tr::TimeRangeOfDay{}, 8, 0, 9, 0, false);
    EXPECT_EQ(a, TimeRangeType(tr::TimeRangeOfDay{}, 8, 0, 9, 0, true));
    EXPECT_NE(a, b);
    EXPECT_NE(TimeRangeType(tr::TimeRangeOfWeek{}, 480, 540), TimeRangeType(tr::CalendarWeek{}, 3));
}

TEST(TimeRangeTypeTest, StreamPrintsTypeFlagAndBothWordsAsBits) {
    std::ostringstream os;
    os << TimeRangeType(tr::WeekInMonth{}, true, 2);
    EXPECT_EQ("Type: WeekInMonth\nisInclusive: true\nm_startTime: 00000000000000000000000100000010\n"
              "m_endTime:   00000000000000000000000000000000",
              os.str());
}

TEST(TimeRangeListTest, ListOperationsSelectAndDescribe) {
    TimeRangeList list;
    EXPECT_EQ(TimeRangeType(tr::TimeDuration{}, 0, 0, 0), list.getTimeDuration());
    EXPECT_EQ(nullptr, list.findDateRangeOfYear());
    EXPECT_FALSE(list.hasTimeOfDayOrWeek());

    list.push_back(TimeRangeType(tr::CalendarWeek{}, 3));
    list.push_back(TimeRangeType(tr::DateRange{}, 1, 1, 0xFFFF, 2, 2, 0xFFFF, true));
    list.push_back(TimeRangeType(tr::TimeDuration{}, 1, 2, 3));
    list.push_back(TimeRangeType(tr::CalendarWeek{}, 4));
    EXPECT_FALSE(list.hasTimeOfDayOrWeek());
    EXPECT_TRUE(list.hasType(TimeRangeCode::TimeDuration));
    EXPECT_FALSE(list.hasType(TimeRangeCode::WeekInMonth));
    ASSERT_NE(nullptr, list.findDateRangeOfYear());
    EXPECT_EQ(list[1], *list.findDateRangeOfYear());
    EXPECT_EQ(list[2], list.getTimeDuration());

    const TimeRangeList weeks = list.getByType(TimeRangeCode::CalendarWeek);
    ASSERT_EQ(2U, weeks.size());
    EXPECT_EQ("CalendarWeek: 3\nCalendarWeek: 4\n", weeks.toString());

    TimeRangeList other = weeks;
    EXPECT_EQ(weeks, other);
    other.push_back(TimeRangeType(tr::DaysOfWeek{}, kWeekend, 1));
    EXPECT_NE(weeks, other);
    EXPECT_TRUE(other.hasTimeOfDayOrWeek());
}
