/*
 * Checks the shared time helper against a manual clock: creation and retry, expansion of 31-bit
 * stamps, the offset and negative times. The instance lives for the whole process, so the fixture
 * resets its offset and last time before each test.
 */
#include "timeutils/timeutils.h"

#include "ara/log/capture.h"
#include "ara/log/logging.h"
#include "ara/time/manual_time.h"

#include <gtest/gtest.h>

using pos::timeutils::timeutils;

namespace {

using ara::time::testing::ManualTime;

constexpr std::uint64_t kP31 = std::uint64_t{1} << 31;

// getInstance failing must log and rethrow, and a later call must try again. This runs first in
// the binary (the instance is created once per process).
TEST(Timeutils, AFailedCreationIsLoggedRethrownAndRetried)
{
    ara::log::testing::CaptureSink sink;
    // Makes only the next lookup fail, so the second `getInstance` can succeed.
    ara::time::testing::failNextLookups(1);
    EXPECT_THROW(timeutils::getInstance(), std::runtime_error);
    EXPECT_EQ(sink.count(ara::log::kDefaultContextId, ara::log::LogLevel::kError, timeutils::kCreateFailedText), 1u);
    timeutils* first = timeutils::getInstance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(timeutils::getInstance(), first);
}

class TimeutilsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tu = timeutils::getInstance();
        tu->setOffset(0);
        tu->setLastTimeMs(0);
    }
    ManualTime clock{0};
    timeutils* tu = nullptr;
};

struct ExpandCase {
    std::uint64_t lastMs;
    std::uint32_t m;
    std::uint64_t expectedUs;
};

TEST_F(TimeutilsTest, ExpandLooksBackAcrossThe31BitPeriod)
{
    // In the second case the stamp placed in the current period would be almost 25 days ahead of
    // the last time, so it moves back one period and ends 21 ms before it. The fourth is exactly
    // at the 5-day limit, which still counts as the same period.
    const ExpandCase cases[] = {
        {kP31 + 5, 3, (kP31 + 3) * 1000},                   // same period
        {kP31 + 5, static_cast<std::uint32_t>(kP31 - 16), (kP31 - 16) * 1000},  // preceding period
        {1000, 990, 990 * 1000},
        {3 * kP31 + 432000000, 0, 3 * kP31 * 1000},          // exactly 5 days back stays
        {1000, static_cast<std::uint32_t>(kP31 - 16), (kP31 - 16) * 1000},  // no period before the first
    };
    for (const auto& c : cases) {
        // The setter takes microseconds despite its name, hence the factor 1000.
        tu->setLastTimeMs(c.lastMs * 1000);
        EXPECT_EQ(tu->expandTimeMs(c.m), c.expectedUs) << "last " << c.lastMs << " m " << c.m;
    }
}

TEST_F(TimeutilsTest, RefreshStoresFullTimeAndReturnsLow31Bits)
{
    clock.setMilliseconds(static_cast<std::int64_t>(kP31 + 7));
    // 2^31 + 7 keeps only 7 in its low 31 bits; the next check shows that the full time was
    // stored.
    EXPECT_EQ(tu->refreshLastTimeMs(), 7u);
    EXPECT_EQ(tu->expandTimeMs(7), (kP31 + 7) * 1000);
    EXPECT_EQ(tu->getTimeMs(), kP31 + 7);
}

TEST_F(TimeutilsTest, SetLastTimeTruncates)
{
    EXPECT_EQ(tu->setLastTimeMs(1999), 1u);
    EXPECT_EQ(tu->expandTimeMs(1), 1000u);
}

TEST_F(TimeutilsTest, OffsetIsAddedOnlyWhenSet)
{
    EXPECT_EQ(tu->addOffset(12345), 12345u);
    tu->setOffset(1000);
    EXPECT_EQ(tu->addOffset(12345), 13345u);
}

TEST_F(TimeutilsTest, NegativeTimeBaseTruncatesTowardZero)
{
    // The clock is in nanoseconds: -1500 becomes -1 µs, where rounding down would give -2.
    clock.set(-1500);
    EXPECT_EQ(tu->getTimeUs(), -1);
    // The conversion to unsigned comes before the division, so the result is a huge number and not
    // 0.
    EXPECT_EQ(tu->getTimeMs(), static_cast<std::uint64_t>(-1) / 1000);
}

TEST(TimeutilsStatic, AbsoluteDifference)
{
    EXPECT_EQ(timeutils::absoluteDifference(5, 3), 2u);
    EXPECT_EQ(timeutils::absoluteDifference(3, 5), 2u);
    EXPECT_EQ(timeutils::absoluteDifference(0, UINT64_MAX), UINT64_MAX);
}

}  // namespace
