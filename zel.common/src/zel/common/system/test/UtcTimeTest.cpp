/*
 * Checks the conversion of broken-down UTC time to epoch seconds, both its result and the
 * normalised fields it writes back into its argument. A result before 1970 is reported as -1, the
 * same value as a failure, so the return value alone cannot tell these apart. Known dates come
 * first, then the extremes of the field types compared with the C library, then a year that cannot
 * be stored.
 */
#include <gtest/gtest.h>

#include "zel/common/system/UtcTime.h"

#include <climits>

namespace zel::common::system {
namespace {

/// A structure with the year as stored in it (years since 1900).
std::tm rawTm(int tmYear, int month0, int day, int hour, int minute, int second)
{
    std::tm tm{};
    tm.tm_year = tmYear;
    tm.tm_mon = month0;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // Set on purpose to a value the conversion must replace: NormalisesInPlace expects 0
    // afterwards, as UTC has no daylight saving.
    tm.tm_isdst = 1;
    return tm;
}

std::tm makeTm(int year, int month0, int day, int hour, int minute, int second)
{
    return rawTm(year - 1900, month0, day, hour, minute, second);
}

struct EpochCase {
    std::tm tm;
    std::int64_t expected;
};

TEST(UtcToEpochSeconds, KnownDates)
{
    const EpochCase cases[] = {
        {makeTm(1970, 0, 1, 0, 0, 0), 0},
        {makeTm(2000, 1, 29, 12, 0, 0), 951825600},
        {makeTm(1969, 11, 31, 23, 59, 59), -1},
        {makeTm(2100, 2, 1, 0, 0, 0), 4107542400},  // 2100 is no leap year
        {makeTm(2024, 0, 1, 0, 0, -1), 1704067199},  // a negative second borrows back into 2023
    };
    // Each case is copied because the conversion rewrites its argument. The date in a failure
    // message is therefore the normalised one, with the month counted from 0.
    for (auto c : cases) {
        EXPECT_EQ(utcToEpochSeconds(c.tm), c.expected) << c.tm.tm_year + 1900 << "-" << c.tm.tm_mon;
    }
}

TEST(UtcToEpochSeconds, NormalisesInPlace)
{
    // 2023 has no February 29, so the date moves to March 1. Its day of the year is 31 + 28 = 59,
    // counted from 0.
    std::tm tm = makeTm(2023, 1, 29, 10, 0, 0);
    utcToEpochSeconds(tm);
    EXPECT_EQ(tm.tm_year, 123);
    EXPECT_EQ(tm.tm_mon, 2);
    EXPECT_EQ(tm.tm_mday, 1);
    EXPECT_EQ(tm.tm_yday, 59);
    EXPECT_EQ(tm.tm_wday, 3);  // 2023-03-01 was a Wednesday
    EXPECT_EQ(tm.tm_isdst, 0);

    std::tm overflow = makeTm(2023, 13, 0, 25, 61, 70);  // 2024-02-00 25:61:70 = 2024-02-01 02:02:10
    const std::int64_t seconds = utcToEpochSeconds(overflow);
    EXPECT_EQ(overflow.tm_year, 124);
    EXPECT_EQ(overflow.tm_mon, 1);
    EXPECT_EQ(overflow.tm_mday, 1);
    EXPECT_EQ(overflow.tm_hour, 2);
    EXPECT_EQ(overflow.tm_min, 2);
    EXPECT_EQ(overflow.tm_sec, 10);
    EXPECT_EQ(seconds, 1706752930);
}

TEST(UtcToEpochSeconds, AnyFieldValuesMatchTheCLibrary)
{
    // Each field at the ends of its type, alone and together; the C library's timegm, which
    // counts years before 1970 as negative seconds, is the reference.
    const std::tm cases[] = {
        rawTm(INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX),
        rawTm(INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN),
        rawTm(INT_MIN, 0, 1, 0, 0, 0),
        rawTm(INT_MAX, 0, 1, 0, 0, 0),
        rawTm(INT_MAX, 11, 31, 23, 59, 59),
        rawTm(INT_MAX, 11, 31, 23, 59, 60),
        makeTm(2000, 0, INT_MIN, 0, 0, 0),
        makeTm(2000, 0, INT_MAX, 0, 0, 0),
        makeTm(1970, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX),
        makeTm(1970, INT_MIN, 1, 0, 0, 0),
        makeTm(1970, 0, 1, INT_MIN, 0, 0),
        makeTm(1601, 0, 1, 0, 0, 0),
        makeTm(1968, 11, 31, 0, 0, 0),
        makeTm(-4713, 10, 24, 12, 0, 0),
    };
    for (const std::tm& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tm_year << " " << c.tm_mon << " " << c.tm_mday << " "
                                        << c.tm_hour << ":" << c.tm_min << ":" << c.tm_sec);
        // Both functions modify their argument, so each gets its own copy of the case.
        std::tm ours = c;
        std::tm reference = c;
        const std::int64_t expected = ::timegm(&reference);
        // The reference returns true negative seconds, which are folded to -1 here to match the
        // convention of utcToEpochSeconds.
        EXPECT_EQ(utcToEpochSeconds(ours), expected < 0 ? -1 : expected);
        // After -1 the reference may have failed, and its fields then say nothing. Other negative
        // results are still compared, so a date before 1970 must be normalised although its
        // seconds are not returned.
        if (expected != -1) {
            EXPECT_EQ(ours.tm_year, reference.tm_year);
            EXPECT_EQ(ours.tm_mon, reference.tm_mon);
            EXPECT_EQ(ours.tm_mday, reference.tm_mday);
            EXPECT_EQ(ours.tm_hour, reference.tm_hour);
            EXPECT_EQ(ours.tm_min, reference.tm_min);
            EXPECT_EQ(ours.tm_sec, reference.tm_sec);
            EXPECT_EQ(ours.tm_yday, reference.tm_yday);
            EXPECT_EQ(ours.tm_wday, reference.tm_wday);
        }
    }
}

TEST(UtcToEpochSeconds, AYearBeyondTheStructureLeavesItUnchanged)
{
    // Month 12 counted from 0 is January of the next year, one more than tm_year can hold. The
    // fields must stay as they were, not half normalised.
    std::tm tm = rawTm(INT_MAX, 12, 1, 0, 0, 0);
    EXPECT_EQ(utcToEpochSeconds(tm), -1);
    EXPECT_EQ(tm.tm_year, INT_MAX);
    EXPECT_EQ(tm.tm_mon, 12);
}

}  // namespace
}  // namespace zel::common::system
