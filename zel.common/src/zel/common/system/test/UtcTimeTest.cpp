#include <gtest/gtest.h>

#include "zel/common/system/UtcTime.h"

namespace zel::common::system {
namespace {

std::tm makeTm(int year, int month0, int day, int hour, int minute, int second)
{
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month0;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = 1;
    return tm;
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
    for (auto c : cases) {
        EXPECT_EQ(utcToEpochSeconds(c.tm), c.expected) << c.tm.tm_year + 1900 << "-" << c.tm.tm_mon;
    }
}

TEST(UtcToEpochSeconds, NormalisesInPlace)
{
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

}  // namespace
}  // namespace zel::common::system
