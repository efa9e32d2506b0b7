/*
 * Checks arithmetic, ordering and calendar breakdown of second and microsecond pairs, and that the
 * system clocks deliver plausible values. The microsecond part stays within 0 to 999999 even for
 * negative values, with the sign carried by the seconds alone; the borrow, carry and comparison
 * tests rest on this form. The breakdown tests go from TimeValue to DateTimeValue and back, so
 * both directions must agree.
 */
#include <gtest/gtest.h>

#include "zel/common/system/Clock.h"
#include "zel/common/system/DateTimeValue.h"
#include "zel/common/system/TimeValue.h"

namespace zel::common::system {
namespace {

struct ArithmeticCase {
    TimeValue a;
    TimeValue b;
    TimeValue expected;
};

TEST(TimeValue, SubtractionBorrows)
{
    // In the first case 900 - 999950 is negative, so one second is borrowed: 1000900 - 999950 =
    // 950. In the second, minus one microsecond is held as -1 s plus 999999 us.
    const ArithmeticCase cases[] = {
        {{1, 900}, {0, 999950}, {0, 950}},
        {{2, 0}, {2, 1}, {-1, 999999}},
        {{5, 500}, {3, 200}, {2, 300}},
    };
    for (const auto& c : cases) {
        const TimeValue d = c.a - c.b;
        EXPECT_EQ(d.seconds, c.expected.seconds);
        EXPECT_EQ(d.microseconds, c.expected.microseconds);
    }
}

TEST(TimeValue, AdditionCarries)
{
    const TimeValue sum = TimeValue(0, 999999) + TimeValue(0, 2);
    EXPECT_EQ(sum, TimeValue(1, 1));
    // A plain integer operand counts milliseconds: 999999 us + 1000 us = 1000999 us, which is 1 s
    // and 999 us.
    EXPECT_EQ(TimeValue(0, 999999) + std::uint64_t{1}, TimeValue(1, 999));
    TimeValue v(10, 500000);
    v += 2750;
    EXPECT_EQ(v, TimeValue(13, 250000));
    EXPECT_EQ(TimeValue(0, 0) + std::uint64_t{1000}, TimeValue(1, 0));
}

TEST(TimeValue, ToMilliseconds)
{
    // Microseconds are cut off, not rounded: 1000 + 999.999 gives 1999.
    EXPECT_EQ(TimeValue(1, 999999).toMilliseconds(), 1999);
    EXPECT_EQ(TimeValue().toMilliseconds(), 0);
}

TEST(TimeValue, ComparesSecondsThenMicroseconds)
{
    EXPECT_LT(TimeValue(1, 999999), TimeValue(2, 0));
    EXPECT_LT(TimeValue(2, 1), TimeValue(2, 2));
    EXPECT_GT(TimeValue(3, 0), TimeValue(2, 999999));
    EXPECT_LE(TimeValue(2, 2), TimeValue(2, 2));
    EXPECT_GE(TimeValue(2, 2), TimeValue(2, 2));
    EXPECT_NE(TimeValue(2, 2), TimeValue(2, 3));
    EXPECT_LT(TimeValue(2, 0) - TimeValue(2, 1), TimeValue());  // a negative difference is below zero
}

TEST(TimeValue, UtcBreakdownRoundTrips)
{
    // The first number is 2000-02-29 12:00:00 UTC, a leap day; 3723 s add 1 h, 2 min and 3 s.
    const TimeValue start(951825600 + 3723, 123456);
    const DateTimeValue dt = start.toUtcTime();
    EXPECT_EQ(dt.year, 2000);
    EXPECT_EQ(dt.month, 2);
    EXPECT_EQ(dt.day, 29);
    EXPECT_EQ(dt.weekday, 2);  // a Tuesday
    EXPECT_EQ(dt.hour, 13);
    EXPECT_EQ(dt.minute, 2);
    EXPECT_EQ(dt.second, 3);
    EXPECT_EQ(dt.microseconds, 123456u);
    EXPECT_EQ(dt.utc, 1);
    EXPECT_EQ(dt.toTimeValue(), start);
}

TEST(TimeValue, UtcBreakdownOfTheYearAfterInt32)
{
    // 2147483648-01-01 00:00:00: the structure holds the year, which only the 64-bit sum reaches.
    const DateTimeValue dt = TimeValue(67767976233532800, 0).toUtcTime();
    // The year field holds 16 bits, and 2147483648 is a multiple of 65536, so the stored year is
    // 0.
    EXPECT_EQ(dt.year, static_cast<std::uint16_t>(2147483648LL % 65536));
    EXPECT_EQ(dt.month, 1);
    EXPECT_EQ(dt.day, 1);
    EXPECT_EQ(dt.hour, 0);
}

TEST(TimeValue, LocalBreakdownRoundTrips)
{
    const TimeValue start(1700000000, 42);
    const DateTimeValue dt = start.toLocalTime();
    // The time zone depends on the machine, so no local field is compared, just the flag and the
    // way back.
    EXPECT_EQ(dt.utc, 0);
    EXPECT_EQ(dt.toTimeValue(), start);
}

TEST(DateTimeValue, ComparesAsTimeValues)
{
    const DateTimeValue earlier = TimeValue(1000, 0).toUtcTime();
    const DateTimeValue later = TimeValue(1000, 1).toUtcTime();
    EXPECT_LT(earlier, later);
    EXPECT_EQ(earlier, TimeValue(1000, 0).toUtcTime());
    EXPECT_GE(later, earlier);
}

TEST(Clock, RealTimeAndPerfCounterAdvance)
{
    TimeValue now;
    getSystemTimeValue(now);
    // Needs a machine whose clock is set later than September 2020.
    EXPECT_GT(now.seconds, 1600000000);
    EXPECT_LT(now.microseconds, 1000000u);
    EXPECT_GE(now.elapsedMs(), 0);

    const std::int64_t a = getPerfCounterNs();
    const std::int64_t b = getPerfCounterNs();
    EXPECT_GT(a, 0);
    // Two reads in a row may return the same count, hence no strict comparison.
    EXPECT_GE(b, a);
    EXPECT_EQ(getPerfCounterFrequency(), 1000000000u);
}

}  // namespace
}  // namespace zel::common::system
