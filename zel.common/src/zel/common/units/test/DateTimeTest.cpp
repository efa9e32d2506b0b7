// DateTime: local calendar fields, whole-second arithmetic with durations, printing.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <ctime>
#include <limits>
#include <sstream>
#include <string>

#include "zel/common/units/DateTime.h"

namespace zel::common::units {
namespace {

// Runs every case in a fixed zone with daylight saving (Central European time).
class DateTimeTest : public ::testing::Test {
protected:
    // The zone is process-wide state, so the old setting is saved for TearDown(). The POSIX sign
    // is reversed: CET-1 is one hour ahead of UTC. tzset() makes the C library take up the new
    // value.
    void SetUp() override {
        const char* tz = ::getenv("TZ");
        m_HadZone = tz != nullptr;
        if (m_HadZone) {
            // Copied before setenv(), which may invalidate the pointer from getenv().
            m_Zone = tz;
        }
        ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        ::tzset();
    }
    // A zone that was unset is removed again rather than set to an empty string, which would be a
    // different setting.
    void TearDown() override {
        if (m_HadZone) {
            ::setenv("TZ", m_Zone.c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

    static DateTime local(int year, int month, int day, int hour, int minute, int second) {
        DateTime t;
        t.setLocal(year, month, day, hour, minute, second);
        return t;
    }

    bool m_HadZone = false;
    std::string m_Zone;
};

TEST_F(DateTimeTest, DefaultIsTheEpoch) {
    DateTime utcEpoch;
    EXPECT_EQ(0, utcEpoch.setUtc(1970, 1, 1, 0, 0, 0));
    EXPECT_EQ(0, (DateTime() - utcEpoch).getCount());
}

TEST_F(DateTimeTest, SetUtcAndSetLocal) {
    DateTime t;
    EXPECT_EQ(951825600, t.setUtc(2000, 2, 29, 12, 0, 0));
    DateTime summer;
    // 28 June is 120 days after 29 February at the same clock time; the 7200 seconds taken off are
    // the summer offset.
    EXPECT_EQ(951825600 + 120 * 86400 - 7200, summer.setLocal(2000, 6, 28, 12, 0, 0))
        << "CEST is two hours ahead of UTC";
    // Here -1 is a real time, one second before the epoch, though the same number also reports a
    // time that cannot be computed.
    EXPECT_EQ(-1, DateTime().setUtc(1969, 12, 31, 23, 59, 59));
}

TEST_F(DateTimeTest, SetLocalNormalisesFields) {
    // 2021 has no 29 February, so the date rolls over to 1 March.
    const DateTime t = local(2021, 2, 29, 0, 0, 0);
    std::int32_t y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    t.getLocalTime(y, mo, d, h, mi, s);
    EXPECT_EQ(2021, y);
    EXPECT_EQ(3, mo);
    EXPECT_EQ(1, d);
    EXPECT_EQ(0, h);
    EXPECT_EQ(0, mi);
    EXPECT_EQ(0, s);
}

TEST_F(DateTimeTest, DayOfWeekStartsOnMonday) {
    EXPECT_EQ(eSunday, local(2024, 3, 10, 12, 0, 0).getDayOfWeek());
    EXPECT_EQ("Su 10.03.2024 12:00:00", local(2024, 3, 10, 12, 0, 0).toString());
    EXPECT_EQ(eMonday, local(2024, 3, 11, 0, 0, 0).getDayOfWeek());
    EXPECT_EQ(eTuesday, local(2024, 3, 5, 7, 8, 9).getDayOfWeek());
}

TEST_F(DateTimeTest, Printing) {
    EXPECT_EQ("Tu 05.03.2024 07:08:09", local(2024, 3, 5, 7, 8, 9).toString());
    std::ostringstream text;
    text << local(2024, 12, 26, 23, 59, 1);
    EXPECT_EQ("Thu 26.12.2024 23:59:01", text.str());
    // Printing leaves '0' as the fill in place of the default blank, so later padded output on the
    // same stream is affected.
    EXPECT_EQ('0', text.fill()) << "the stream keeps the fill character";
}

TEST_F(DateTimeTest, DayNames) {
    std::ostringstream text;
    // Runs one step past both ends: Monday is 0 and Sunday 6, and numbers outside print in angle
    // brackets.
    for (int d = -1; d <= 7; ++d) {
        text << static_cast<eDayOfWeek>(d) << ' ';
    }
    EXPECT_EQ("<-1> Mo Tu We Thu Fri Sa Su <7> ", text.str());
}

TEST_F(DateTimeTest, DurationsCountInWholeSeconds) {
    const DateTime t = local(2024, 3, 5, 7, 8, 9);
    // Milliseconds below a whole second are dropped toward zero for either sign, so 1999 moves the
    // time by 1000 and -1999 by -1000.
    EXPECT_EQ(1000, (t + Duration(1999) - t).getCount());
    EXPECT_EQ(-1000, (t + Duration(-1999) - t).getCount());
    EXPECT_EQ(-1000, (t - Duration(1999) - t).getCount());
    DateTime u = t;
    u += Duration(3600000);
    EXPECT_EQ(3600000, (u - t).getCount());
    EXPECT_EQ(-3600000, (t - u).getCount());
    // The extra 999 ms are dropped, so this takes back exactly the hour added above.
    u -= Duration(3600999);
    EXPECT_EQ(0, (u - t).getCount());
}

TEST_F(DateTimeTest, LocalTimeAcrossTheDaylightSavingChange) {
    const DateTime before = local(2024, 3, 31, 1, 30, 0);
    // One elapsed hour after 01:30 CET crosses the change at 02:00, so the clock shows 03:30.
    const DateTime after = before + Duration(1, eDurationUnit::Hour);
    std::int32_t y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    after.getLocalTime(y, mo, d, h, mi, s);
    EXPECT_EQ(3, h) << "02:00 CET is 03:00 CEST";
    EXPECT_EQ(30, mi);
}

TEST_F(DateTimeTest, TimeWithoutLocalCalendarForm) {
    DateTime far;
    const Duration huge(std::numeric_limits<std::int64_t>::max());
    // One addition is about 9.2e15 seconds. Eight reach a year near 2.3 billion, more than the int
    // year of a broken-down time can hold; seven would still fit.
    for (int i = 0; i < 8; ++i) {
        far += huge;
    }
    // Distinct starting values reveal whether a failed call writes to its outputs; they must stay
    // as they are.
    std::int32_t y = 1, mo = 2, d = 3, h = 4, mi = 5, s = 6;
    far.getLocalTime(y, mo, d, h, mi, s);
    EXPECT_EQ(1, y);
    EXPECT_EQ(6, s);
    // Sunday is the answer when no weekday can be worked out.
    EXPECT_EQ(eSunday, far.getDayOfWeek());
    const std::string text = far.toString();
    EXPECT_EQ('<', text.front()) << text;
}

TEST_F(DateTimeTest, ExtremeFieldsGiveCannotBeComputed) {
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    struct Case {
        std::int32_t year, month, day, hour, minute, second;
    };
    // Years that no broken-down time holds, or that lie before 1970 once normalised.
    const Case cases[] = {
        {kMin, 1, 1, 0, 0, 0},    {kMin, kMin, kMin, kMin, kMin, kMin}, {kMax, kMax, 1, 0, 0, 0},
        {kMax, kMax, kMax, kMax, kMax, kMax}, {2000, 1, kMin, 0, 0, 0}, {1970, kMin, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day << " " << c.hour
                                        << ":" << c.minute << ":" << c.second);
        DateTime t;
        EXPECT_EQ(-1, t.setUtc(c.year, c.month, c.day, c.hour, c.minute, c.second));
        // The stored time is -1 second, which differs from the epoch by -1000 milliseconds.
        EXPECT_EQ(-1000, (t - DateTime()).getCount()) << "the result is stored";
    }
    EXPECT_EQ(-1, DateTime().setLocal(kMin, 1, 1, 0, 0, 0));
    EXPECT_EQ(-1, DateTime().setLocal(kMax, kMax, 1, 0, 0, 0));
}

TEST_F(DateTimeTest, ExtremeFieldsWithinTheRangeAreComputed) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    // Days far beyond the month are normalised in one step.
    EXPECT_EQ(std::time_t{kMax - 1} * 86400, DateTime().setUtc(1970, 1, kMax, 0, 0, 0));
    // The braces widen kMax to time_t before multiplying, which would overflow in 32 bits.
    EXPECT_EQ(std::time_t{kMax} * 60, DateTime().setUtc(1970, 1, 1, 0, kMax, 0));
    EXPECT_EQ(std::time_t{kMax} * 3600 + kMax * std::time_t{60} + kMax,
              DateTime().setUtc(1970, 1, 1, kMax, kMax, kMax));

    // Years beyond int32 that the broken-down time still holds.
    DateTime last;
    // The last second of year 2147483647 in UTC, used as the base for the checks that follow.
    const std::time_t seconds = last.setUtc(kMax, 12, 31, 23, 59, 59);
    std::tm utc{};
    // gmtime_r() serves as an independent check; its year counts from 1900 and its month from 0.
    ASSERT_NE(nullptr, ::gmtime_r(&seconds, &utc));
    EXPECT_EQ(kMax - 1900, utc.tm_year);
    EXPECT_EQ(11, utc.tm_mon);
    EXPECT_EQ(31, utc.tm_mday);
    EXPECT_EQ(59, utc.tm_sec);
    // Second 60 and, below, month 13 both roll over into year 2147483648, which is past int32 but
    // still computed.
    EXPECT_EQ(seconds + 1, DateTime().setUtc(kMax, 12, 31, 23, 59, 60));
    EXPECT_EQ(seconds + 1, DateTime().setUtc(kMax, 13, 1, 0, 0, 0));
    // Midnight in CET comes an hour before midnight in UTC.
    EXPECT_EQ(seconds + 1 - 3600, DateTime().setLocal(kMax, 13, 1, 0, 0, 0)) << "CET";

    // An hour later in local time the year no longer fits an int32: the fields stay as they were,
    // and the printed form carries the whole year.
    std::int32_t y = 1, mo = 2, d = 3, h = 4, mi = 5, s = 6;
    last.getLocalTime(y, mo, d, h, mi, s);
    EXPECT_EQ(1, y);
    EXPECT_EQ(6, s);
    const std::string text = last.toString();
    // The search starts at the blank before the date, so the weekday is not tested.
    EXPECT_NE(std::string::npos, text.find(" 01.01.2147483648 00:59:59")) << text;

    // Day kMax of January 1970 lies kMax - 1 days after the epoch, which gives the expected
    // calendar date.
    const std::time_t farDay = std::time_t{kMax - 1} * 86400;
    ASSERT_NE(nullptr, ::gmtime_r(&farDay, &utc));
    local(1970, 1, kMax, 0, 0, 0).getLocalTime(y, mo, d, h, mi, s);
    EXPECT_EQ(utc.tm_year + 1900, y);
    EXPECT_EQ(utc.tm_mon + 1, mo);
    EXPECT_EQ(utc.tm_mday, d);
    EXPECT_EQ(0, h);
}

TEST_F(DateTimeTest, NowIsTheSystemTime) {
    const std::time_t before = std::time(nullptr);
    DateTime start;
    start.setUtc(1970, 1, 1, 0, 0, 0);
    // The difference is in milliseconds, so it is divided down to seconds. The upper check leaves
    // 60 seconds for a slow run.
    const std::int64_t seconds = (DateTime::now() - start).getCount() / 1000;
    EXPECT_LE(before, seconds);
    EXPECT_GE(before + 60, seconds);
}

}  // namespace
}  // namespace zel::common::units
