#include "rings/StandstillAverager.h"

#include "ara/time/manual_time.h"
#include "timeutils/timeutils.h"

#include <gtest/gtest.h>

#include <limits>

using pos::egodata::TEgoData;
using pos::egodata::kLatMask;
using pos::egodata::kLonMask;
using pos::egodata::kValueSet;
using pos::egodata::zeroEgoData;

namespace {

constexpr std::int64_t kT = 1000000000;  // µs

TEgoData odometry(std::int64_t t, double velocity, double x)
{
    TEgoData r = zeroEgoData();
    r.timeStamp = t;
    r.values.velocityX = velocity;
    r.values.X = x;
    return r;
}

TEgoData gnss(std::int64_t t, double lat, double lon, bool valid = true)
{
    TEgoData r = zeroEgoData();
    r.timeStamp = t;
    r.values.LAT = lat;
    r.values.LON = lon;
    if (valid) {
        r.validityMasks[kLatMask] = kValueSet;
        r.validityMasks[kLonMask] = kValueSet;
    }
    return r;
}

SampleBuffer buffer(std::initializer_list<TEgoData> records)
{
    SampleBuffer b(kSampleRingCapacity);
    for (const auto& r : records) {
        b.push_back(r);
    }
    return b;
}

class StandstillTest : public ::testing::Test {
protected:
    void at(std::int64_t us) { clock.set(us * 1000); }
    ara::time::testing::ManualTime clock{0};
    StandstillAverager averager;
};

TEST_F(StandstillTest, AfterFiveSecondsTheMeanOfTheGnssRecordsSinceTheStart)
{
    at(kT + 4000000);
    EXPECT_FALSE(averager.update(buffer({gnss(kT - 1, 9.0, 9.0), gnss(kT + 1000, 10.0, 20.0)}),
                                 buffer({odometry(kT, 0.0, 5.0)})));
    EXPECT_TRUE(averager.standing());
    EXPECT_EQ(averager.historySize(), 1u);  // the record before the start is not taken
    at(kT + 5000001);
    const auto mean = averager.update(buffer({gnss(kT + 2000, 12.0, 22.0), gnss(kT + 3000, 1.0, 1.0, false)}),
                                      buffer({odometry(kT + 100000, 0.0, 5.0)}));
    ASSERT_TRUE(mean);
    EXPECT_DOUBLE_EQ(mean->values.LAT, 11.0);
    EXPECT_DOUBLE_EQ(mean->values.LON, 21.0);
    EXPECT_EQ(std::int64_t{mean->timeStamp}, kT + 5000001);
    EXPECT_EQ(std::uint16_t{mean->validityMasks[kLatMask]}, 0u);
    EXPECT_EQ(mean->values.X, 0.0);
}

TEST_F(StandstillTest, SmallMovementsKeepTheStandstillLargerOnesEndIt)
{
    at(kT);
    averager.update(buffer({gnss(kT, 1.0, 1.0)}), buffer({odometry(kT, 0.0, 5.0)}));
    averager.update(SampleBuffer(), buffer({odometry(kT + 100, 0.01, 5.3)}));
    EXPECT_TRUE(averager.standing());
    EXPECT_EQ(averager.historySize(), 1u);
    averager.update(SampleBuffer(), buffer({odometry(kT + 200, 0.01, 5.6)}));
    EXPECT_FALSE(averager.standing());
    EXPECT_EQ(averager.historySize(), 0u);
    // Moving with velocity zero does not end it either.
    averager.update(SampleBuffer(), buffer({odometry(kT + 300, 0.0, 9.0)}));
    averager.update(SampleBuffer(), buffer({odometry(kT + 400, 0.0, 19.0)}));
    EXPECT_TRUE(averager.standing());
}

TEST_F(StandstillTest, NoUsableRecordLeftGivesNoResult)
{
    at(kT);
    averager.update(buffer({gnss(kT, 1.0, 1.0), gnss(kT + 1, 2.0, 2.0, false)}), buffer({odometry(kT, 0.0, 0.0)}));
    at(kT + 6000000);
    const auto mean = averager.update(SampleBuffer(), SampleBuffer());
    ASSERT_TRUE(mean);
    EXPECT_DOUBLE_EQ(mean->values.LAT, 1.0);  // the record without its value bits is not counted
    at(kT + 121000000);
    EXPECT_FALSE(averager.update(SampleBuffer(), SampleBuffer()));  // everything pruned
    EXPECT_EQ(averager.historySize(), 0u);
}

// Time stamps from the network at the ends of the 64-bit range: every difference the averaging
// takes stays defined, and a standstill that began at the earliest time yields its mean at once.
TEST_F(StandstillTest, TimeStampsAtTheEndsOfTheRangeOverflowNothing)
{
    constexpr std::int64_t kEarliest = std::numeric_limits<std::int64_t>::min() + 1;  // 2^63 + 1 unsigned
    constexpr std::int64_t kLatest = std::numeric_limits<std::int64_t>::max();
    at(kT);
    const auto mean = averager.update(buffer({gnss(kT, 3.0, 4.0), gnss(kEarliest, 9.0, 9.0)}),
                                      buffer({odometry(kEarliest, 0.0, 0.0)}));
    ASSERT_TRUE(mean);
    EXPECT_DOUBLE_EQ(mean->values.LAT, 3.0);  // the record of the earliest time is past the window
    EXPECT_EQ(averager.historySize(), 1u);

    StandstillAverager ahead;
    EXPECT_FALSE(ahead.update(buffer({gnss(kLatest, 1.0, 1.0)}), buffer({odometry(kLatest, 0.0, 0.0)})));
    EXPECT_EQ(ahead.historySize(), 1u);
}

// A sender whose clock runs ahead of the process clock: its standstill never reaches the delay and
// its records never age, yet what the averaging holds stays bounded.
TEST_F(StandstillTest, AStandstillAheadOfTheClockKeepsABoundedHistory)
{
    at(kT);
    const std::int64_t start = kT + 10000000;
    for (int cycle = 0; cycle < 2000; ++cycle) {
        SampleBuffer fixes(kSampleRingCapacity);
        for (int i = 0; i < 10; ++i) {
            fixes.push_back(gnss(start + cycle * 1000 + i, 1.0, 2.0));
        }
        EXPECT_FALSE(averager.update(fixes, buffer({odometry(start + cycle * 1000, 0.0, 0.0)})));
    }
    EXPECT_TRUE(averager.standing());
    EXPECT_LE(averager.historySize(), 2400u);
}

}  // namespace
