/*
 * Checks the 31-bit millisecond tick and the atomic counter helpers. Tests that read the time or
 * depend on its rate create a ManualTime first and then set, advance or scale it; the functions
 * under test pick this up without being handed the clock. Since the tick starts again at 0 after
 * 2^31 - 1, spans are taken with tickDifferenceMs and not by plain subtraction.
 */
#include <gtest/gtest.h>

#include "ara/time/manual_time.h"
#include "zel/common/system/Atomic.h"
#include "zel/common/system/TickTime.h"

namespace zel::common::system {
namespace {

using ara::time::testing::ManualTime;

constexpr std::int64_t kWrapMs = std::int64_t{1} << 31;

TEST(TickTime, ReadsTheSynchronisedTimeInMilliseconds)
{
    ManualTime clock;
    clock.setMilliseconds(123456);
    EXPECT_EQ(getCurrentTimeMs(), 123456u);
    clock.advance(999999);  // just under a millisecond more
    EXPECT_EQ(getCurrentTimeMs(), 123456u);
    clock.advance(1);
    EXPECT_EQ(getCurrentTimeMs(), 123457u);
}

TEST(TickTime, WrapsAfter31Bits)
{
    ManualTime clock;
    clock.setMilliseconds(kWrapMs - 1);
    EXPECT_EQ(getCurrentTimeMs(), static_cast<std::uint32_t>(kWrapMs - 1));
    // The clock moves to 2^31 + 5, of which the tick keeps 5.
    clock.advanceMilliseconds(6);
    EXPECT_EQ(getCurrentTimeMs(), 5u);
}

// A wait of a schedule in the tick's milliseconds lasts as long on the realtime clock, but in a
// replay whose time base runs faster it lasts that many times less.
TEST(TickTime, RealMillisecondsOfATickSpanFollowTheTimeBaseRate)
{
    struct Case {
        double rate;
        std::uint32_t tickMs;
        std::uint32_t realMs;
    };
    // Fractions round up: 1153 ms at 10x are 115.3 and give 116, and 20 ms at 50x are 0.4 and give
    // 1, so a short wait does not collapse to none. A span of 0 stays 0.
    const Case cases[] = {
        {1.0, 1153, 1153}, {10.0, 1153, 116}, {10.0, 1000, 100}, {50.0, 20, 1},
        {1000.0, 1, 1},    {10.0, 0, 0},      {0.5, 1000, 2000},
    };
    ManualTime clock;
    for (const Case& c : cases) {
        clock.setRate(c.rate);
        EXPECT_EQ(realMsOf(c.tickMs), c.realMs) << c.tickMs << " ms at " << c.rate << "x";
    }
}

struct DifferenceCase {
    std::uint32_t later;
    std::uint32_t earlier;
    std::uint32_t expected;
};

TEST(TickTime, DifferenceIsTakenModulo2To31)
{
    const DifferenceCase cases[] = {
        {1500, 500, 1000},
        {5, 0x7FFFFFFBu, 10},       // across the wrap
        {0, 0x7FFFFFFFu, 1},
        {700, 700, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tickDifferenceMs(c.later, c.earlier), c.expected) << c.later << " - " << c.earlier;
    }
}

TEST(TickTime, IntervalAcrossTheWrapIsShort)
{
    ManualTime clock;
    clock.setMilliseconds(kWrapMs - 20);
    const std::uint32_t start = getCurrentTimeMs();
    // The clock is now at 2^31 + 30 and the tick reads 30; 30 - (2^31 - 20) modulo 2^31 is 50.
    clock.advanceMilliseconds(50);
    EXPECT_EQ(tickDifferenceMs(getCurrentTimeMs(), start), 50u);
}

TEST(Atomic, AddReturnsThePreviousValue)
{
    AtomicCounter counter{0};
    // The counter runs through 0, 1, 3 and 0; each add returns the value it found.
    atomicSet(counter, 1);
    EXPECT_EQ(atomicAdd(counter, 2), 1);
    EXPECT_EQ(atomicAdd(counter, -3), 3);
    EXPECT_EQ(atomicGet(counter), 0);
}

}  // namespace
}  // namespace zel::common::system
