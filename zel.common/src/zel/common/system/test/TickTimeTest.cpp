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
    clock.advanceMilliseconds(6);
    EXPECT_EQ(getCurrentTimeMs(), 5u);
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
    clock.advanceMilliseconds(50);
    EXPECT_EQ(tickDifferenceMs(getCurrentTimeMs(), start), 50u);
}

TEST(Atomic, AddReturnsThePreviousValue)
{
    AtomicCounter counter{0};
    atomicSet(counter, 1);
    EXPECT_EQ(atomicAdd(counter, 2), 1);
    EXPECT_EQ(atomicAdd(counter, -3), 3);
    EXPECT_EQ(atomicGet(counter), 0);
}

}  // namespace
}  // namespace zel::common::system
