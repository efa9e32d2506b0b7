// Time objects and date conversion, and the operating-system layer's time and character functions.
#include <gtest/gtest.h>

#include "platform/utosi.h"
#include "testsem.h"
#include "uttime.h"

using namespace qvut_test;

namespace {

// Checks the conversion between seconds since 1970 and date records in both directions, then time
// objects that add a zone and daylight saving, and last the operating-system layer's clock and
// character functions. Two helpers keep the cases short: one turns seconds into a record, the
// other builds a record from its fields. Output variables are often preset to a value the call
// would not produce, so that an untouched output can be told from a written one.
utDateTime_t DateOf(uint32_t s)
{
    utDateTime_t d{};
    EXPECT_EQ(0, utSecondsToDateTime(&s, &d, nullptr));
    return d;
}

utDateTime_t Record(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    utDateTime_t d{};
    d.i32Year = year;
    d.i32Month = month;
    d.i32Day = day;
    d.i32Hour = hour;
    d.i32Minute = minute;
    d.i32Second = second;
    return d;
}

TEST(Date, EpochFields)
{
    utDateTime_t d = DateOf(0);
    EXPECT_EQ(1970, d.i32Year);
    EXPECT_EQ(1, d.i32Month);
    EXPECT_EQ(1, d.i32Day);
    EXPECT_EQ(0, d.i32Hour);
    // Weekdays count from 1 for Sunday, so the Thursday of 1970-01-01 is 5. Days and weeks of the
    // year start at 1 as well.
    EXPECT_EQ(5, d.i32Weekday);
    EXPECT_EQ(1, d.i32DayOfYear);
    EXPECT_EQ(1, d.i32WeekOfMonth);
    EXPECT_EQ(1, d.i32WeekOfYear);
}

TEST(Date, LeapYearRules)
{
    // 2000 is a leap year as a multiple of 400, and 2100 is not, so there 1 March is day 31 + 28 +
    // 1 = 60. The value for 2100 is above 2^31 and needs unsigned seconds. The last case is the
    // final second of a 366-day year.
    struct Case {
        uint32_t seconds;
        int year, month, day, dayOfYear;
    } cases[] = {
        {951782400u, 2000, 2, 29, 60},
        {4107542400u, 2100, 3, 1, 60},
        {1709164800u, 2024, 2, 29, 60},
        {1735689599u, 2024, 12, 31, 366},
    };
    for (const Case &c : cases) {
        utDateTime_t d = DateOf(c.seconds);
        EXPECT_EQ(c.year, d.i32Year) << c.seconds;
        EXPECT_EQ(c.month, d.i32Month) << c.seconds;
        EXPECT_EQ(c.day, d.i32Day) << c.seconds;
        EXPECT_EQ(c.dayOfYear, d.i32DayOfYear) << c.seconds;
        uint32_t back = 0;
        // Converts the result back, so both directions must agree on the same leap-year rules.
        utDateTime_t r = Record(d.i32Year, d.i32Month, d.i32Day, d.i32Hour, d.i32Minute, d.i32Second);
        EXPECT_EQ(0, utDateTimeToSeconds(&r, &back, nullptr));
        EXPECT_EQ(c.seconds, back);
    }
    // 2024-06-15 was a Saturday in the third week of June.
    utDateTime_t d = DateOf(1718409600u);
    EXPECT_EQ(7, d.i32Weekday);
    EXPECT_EQ(3, d.i32WeekOfMonth);
}

TEST(Date, InvalidRecordsAreRejected)
{
    // Each record breaks one limit: hour, minute, second, month above and below its range, and a
    // year before 1970.
    const utDateTime_t bad[] = {Record(2000, 1, 1, 24), Record(2000, 1, 1, 0, 60), Record(2000, 1, 1, 0, 0, 60),
                                Record(1999, 13, 1), Record(1999, 0, 1), Record(1969, 12, 31)};
    for (const utDateTime_t &r : bad) {
        uint32_t s = 7;
        EXPECT_EQ(UT_TIME_BAD_DATETIME, NumberOf(utDateTimeToSeconds(&r, &s, nullptr)));
        // A rejected record leaves the output as it was.
        EXPECT_EQ(7u, s);
    }
    utDateTime_t epoch = Record(1970, 1, 1);
    uint32_t s = 7;
    EXPECT_EQ(0, utDateTimeToSeconds(&epoch, &s, nullptr));
    EXPECT_EQ(0u, s);
    // The day is not held to the length of the month. 32 January is 31 days after the epoch, the
    // same moment as 1 February.
    utDateTime_t overflowDay = Record(1970, 1, 32);
    EXPECT_EQ(0, utDateTimeToSeconds(&overflowDay, &s, nullptr));
    EXPECT_EQ(31u * 86400u, s);
}

TEST(TimeObject, LocalTimeWithZoneAndDaylight)
{
    TestContext ctx;
    utTime_o *hTime = nullptr;
    // The zone is one hour east, and the daylight argument 0x101 reads back as 1.
    ASSERT_EQ(0, utTimeCreate(&hTime, &ctx.engine, 3600, 0x101));
    int32_t i32Daylight = 0;
    EXPECT_EQ(0, utTimeGetDaylight(hTime, &i32Daylight));
    EXPECT_EQ(1, i32Daylight);
    // 02:00 local minus one hour for the zone and one for daylight saving is second 0, the
    // earliest time that can be stored.
    utDateTime_t local = Record(1970, 1, 1, 2);
    EXPECT_EQ(0, utDateTimeToUTC(hTime, &local));
    uint32_t utc = 99;
    EXPECT_EQ(0, utTimeGetUTC(hTime, &utc));
    EXPECT_EQ(0u, utc);
    // One second earlier would be -1 in UTC, which unsigned seconds cannot hold.
    utDateTime_t early = Record(1970, 1, 1, 1, 59, 59);
    EXPECT_EQ(UT_TIME_BAD_DATETIME, NumberOf(utDateTimeToUTC(hTime, &early)));
    utc = 3600;
    utTimeSetUTC(hTime, &utc);
    utDateTime_t out{};
    EXPECT_EQ(0, utUTCToDateTime(hTime, UT_TIME_TYPE_LOCAL, &out));
    // 3600 seconds are 01:00 UTC, and the two added hours make 03:00 local.
    EXPECT_EQ(3, out.i32Hour);
    EXPECT_EQ(0, utUTCToDateTime(hTime, UT_TIME_TYPE_UTC, &out));
    EXPECT_EQ(1, out.i32Hour);
    EXPECT_EQ(UT_TIME_NULL_UTC, NumberOf(utUTCToDateTime(hTime, 3, &out)));
    // The code is named after a null UTC pointer, so the message is what identifies the bad time
    // type.
    EXPECT_EQ("Time type is invalid", NewestMessage(ctx.hErr));
    EXPECT_EQ(UT_TIME_NULL_ZONE, NumberOf(utTimeGetZone(hTime, nullptr)));
    EXPECT_EQ(0, utTimeDestroy(hTime));
    // A zeroed object that never went through creation has to be recognised and refused.
    utTime_o fake{};
    EXPECT_EQ(UT_TIME_BAD_OBJECT, NumberOf(utTimeSetZone(&fake, 0)));
}

TEST(OSLayer, TimeAndCharacters)
{
    int32_t now = 0;
    EXPECT_EQ(0, utOSGetTime(&now));
    // A lower bound in September 2020. It depends on the clock of the machine running the test.
    EXPECT_GT(now, 1600000000);
    EXPECT_EQ(UT_OS_NULL_TIME, NumberOf(utOSGetTime(nullptr)));
    EXPECT_EQ(-1, utOSStrCmp("a", "b"));
    // 0xE4 is 228 as an unsigned byte and sorts after 'a', which is 97. As a signed char it would
    // be -28 and sort before it.
    EXPECT_EQ(1, utOSStrCmp("\xe4", "a"));  // bytes compare unsigned
    EXPECT_EQ(0, utOSStrNCmp("abcx", "abcy", 3));
    EXPECT_EQ(1, utOSMemCmp("b", "a", 1));
    const char *psz = "a\xe4z";
    EXPECT_EQ(psz + 1, utOSStrChr(psz, static_cast<char>(0xE4)));
    EXPECT_EQ('a', utOSToLower('A'));
    EXPECT_EQ('Z', utOSToUpper('z'));
    // 300 is outside the range of a byte and comes back unchanged instead of being used to look up
    // a character.
    EXPECT_EQ(300, utOSToLower(300));
    // A match may be any non-zero value, so the test does not compare with 1.
    EXPECT_NE(0, utOSIsSpace('\t'));
    EXPECT_NE(0, utOSIsDigit('7'));
    EXPECT_EQ(0, utOSIsDigit('x'));
}

}  // namespace
