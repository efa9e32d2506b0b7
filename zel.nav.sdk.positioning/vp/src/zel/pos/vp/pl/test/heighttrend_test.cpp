// The barometric height trend: the history ring, the profile range, the trend codes and the holds.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

#include "zel/pos/vp/pl/heighttrend.h"

namespace heighttest {
namespace {

// Feeds hand-made stretches, each a distance with its height change, into the height history and
// into the trend logic that works on it. The history keeps running sums over its window, and the
// profile range is computed from its entries on request. The trend turns height, range and slope
// ratio into a code. Its holds and its history live on from cycle to cycle, while the candidate
// counts are handed in anew by the caller. The helper builds one such stretch.
HeightHistoryEntry stretch(double dDistance, double dHeight)
{
    HeightHistoryEntry e;
    e.distance = dDistance;
    e.heightChange = dHeight;
    return e;
}

TEST(HeightHistory, ChangesAreIgnoredUntilTheWindowPasses2000)
{
    HeightHistory h;
    pushHeightSample(h, stretch(1000.0, 50.0));
    pushHeightSample(h, stretch(1000.0, 50.0));
    // The window has to exceed 2000, so 1000 + 1000 is not yet enough and both changes of 50 are
    // dropped. The third push reaches 3000 and is the first whose height counts.
    EXPECT_DOUBLE_EQ(2000.0, h.windowDistance);
    EXPECT_DOUBLE_EQ(0.0, h.windowHeight);
    EXPECT_DOUBLE_EQ(0.0, h.entries[0].heightChange);
    pushHeightSample(h, stretch(1000.0, 50.0));
    EXPECT_DOUBLE_EQ(50.0, h.windowHeight);
    // Merged into the first stretch while it was 2000 cm or shorter.
    EXPECT_EQ(1, h.count);
    EXPECT_DOUBLE_EQ(3000.0, h.entries[0].distance);
}

TEST(HeightHistory, TwentyStretchesLeaveNineteenAndTheOldestLeavesTheSums)
{
    HeightHistory h;
    for (int i = 0; i < 20; ++i) {
        // At 2001 each stretch is just too long to be merged with the next, so every push takes a
        // slot of its own.
        pushHeightSample(h, stretch(2001.0, 10.0 * (i + 1)));
    }
    EXPECT_EQ(19, h.count);
    EXPECT_EQ(19u, h.entries.size());
    // The twentieth push wrapped round to slot 0, which leaves slot 1, now the oldest, as the next
    // to be overwritten.
    EXPECT_EQ(1, h.writeIndex);
    EXPECT_DOUBLE_EQ(19 * 2001.0, h.windowDistance);
    // The first stretch's change came in through the restart, the twentieth replaced it.
    double dSum = 0.0;
    // The changes 20 to 200 remain and add up to 2090; the 10 of the first stretch must have left
    // the sum.
    for (int i = 2; i <= 20; ++i) {
        dSum += 10.0 * i;
    }
    EXPECT_DOUBLE_EQ(dSum, h.windowHeight);
    EXPECT_DOUBLE_EQ(200.0, h.entries[0].heightChange);
}

TEST(HeightHistory, ProfileRangeFollowsTheRunningSumInRingOrder)
{
    HeightHistory h;
    computeProfileRange(h);
    EXPECT_DOUBLE_EQ(0.0, h.profileRange);
    for (double dh : {0.0, 300.0, -500.0, 100.0}) {
        pushHeightSample(h, stretch(2001.0, dh));
    }
    computeProfileRange(h);
    // The running sums are 0, 300, -200 and -100, so the range is 300 - (-200) = 500, not the
    // spread of the single changes.
    EXPECT_DOUBLE_EQ(300.0, h.profileMaximum);
    EXPECT_DOUBLE_EQ(-200.0, h.profileMinimum);
    EXPECT_DOUBLE_EQ(500.0, h.profileRange);
}

struct TrendCase {
    double a;
    double range;
    double s;
    int32_t code;
};

// GoogleTest prints a failing parameter through this operator, which it finds because it shares
// the namespace of the type.
std::ostream& operator<<(std::ostream& out, const TrendCase& c)
{
    return out << "a " << c.a << " range " << c.range << " s " << c.s;
}

class TrendCodes : public ::testing::TestWithParam<TrendCase> {};

TEST_P(TrendCodes, FromWindowHeightRangeAndSlopeRatio)
{
    HeightTrend trend;
    trend.setRiseHold(3);
    trend.setFallHold(3);
    const TrendCase& c = GetParam();
    EXPECT_EQ(c.code, trend.classify(c.a, c.range, c.s));
}

// The rows sit close to the limits. A height of 400 gives no trend even with a range of 900, while
// 401 gives a rise. That rise is confirmed with range 751 and ratio 0.03, but not with range 700
// or ratio 0.02. At 641 a range of 0 no longer matters, and negative heights give the matching
// fall codes.
INSTANTIATE_TEST_SUITE_P(HeightTrend, TrendCodes,
                         ::testing::Values(TrendCase{401.0, 700.0, 0.03, VP_TREND_RISE},
                                           TrendCase{401.0, 751.0, 0.03, VP_TREND_CONFIRMED_RISE},
                                           TrendCase{401.0, 751.0, 0.02, VP_TREND_RISE},
                                           TrendCase{641.0, 0.0, 0.021, VP_TREND_CONFIRMED_RISE},
                                           TrendCase{400.0, 900.0, 0.5, VP_TREND_NONE},
                                           TrendCase{-401.0, 700.0, 0.03, VP_TREND_FALL},
                                           TrendCase{-641.0, 0.0, 0.03, VP_TREND_CONFIRMED_FALL}));

TEST(HeightTrend, AStrongChangeEndsItsHold)
{
    HeightTrend trend;
    trend.setRiseHold(3);
    trend.setFallHold(3);
    (void)trend.classify(401.0, 751.0, 0.0);
    // Only the hold in the direction of the change ends; the opposite one keeps its 3.
    EXPECT_EQ(0, trend.riseHold());
    EXPECT_EQ(3, trend.fallHold());
}

TEST(HeightTrend, ARiseHoldOfFiveCountsOneCandidateForFourCycles)
{
    HeightTrend trend;
    trend.setRiseHold(5);
    HeightSensorRecord flat;
    flat.valid = 1;
    for (int cycle = 1; cycle <= 5; ++cycle) {
        // The counts are new in each cycle, so a candidate found in them afterwards was added by
        // the update because of the hold.
        HeightTrendCounts counts;
        (void)trend.update(counts, 500.0, flat, 1);
        EXPECT_EQ(cycle <= 4 ? 1 : 0, counts.elevatedAhead) << "cycle " << cycle;
    }
    EXPECT_EQ(0, trend.history().count);  // the gate cleared the history in the fifth cycle
}

TEST(HeightTrend, AClimbBehindAnElevatedAheadCandidateConfirmsTheRise)
{
    HeightTrend trend;
    HeightSensorRecord climb;
    climb.valid = 1;
    climb.heightChange = 60.0;
    int32_t i32Code = VP_TREND_NONE;
    int32_t i32HoldSeen = 0;
    for (int cycle = 0; cycle < 20; ++cycle) {
        HeightTrendCounts counts;
        counts.elevatedAhead = 1;
        i32Code = trend.update(counts, 1000.0, climb, static_cast<uint64_t>(cycle));
        // A hold can end before the last cycle, so its highest value is kept rather than the final
        // one.
        i32HoldSeen = std::max(i32HoldSeen, trend.riseHold());
    }
    EXPECT_EQ(VP_TREND_CONFIRMED_RISE, i32Code);
    EXPECT_EQ(5, i32HoldSeen);
}

TEST(HeightTrend, NonFiniteSensorValuesEnterNoSum)
{
    HeightTrend trend;
    HeightSensorRecord bad;
    bad.valid = 1;
    bad.heightChange = std::nan("");
    for (int cycle = 0; cycle < 5; ++cycle) {
        HeightTrendCounts counts;
        // This candidate is evidence for the gate, so the zero sums below do not merely come from
        // a cleared history.
        counts.elevatedAhead = 1;
        (void)trend.update(counts, std::numeric_limits<double>::infinity(), bad, 1);
    }
    // A NaN or infinity would never leave a running sum, since subtracting it again gives NaN, so
    // one bad sample would spoil all later cycles.
    EXPECT_DOUBLE_EQ(0.0, trend.history().windowHeight);
    EXPECT_DOUBLE_EQ(0.0, trend.history().windowDistance);
    EXPECT_FALSE(trend.history().entries[0].valid);
}

TEST(HeightTrend, TheGateClearsTheHistoryWithoutEvidence)
{
    HeightTrend trend;
    HeightSensorRecord r;
    r.valid = 1;
    HeightTrendCounts counts;
    counts.state = 1;
    counts.elevatedAhead = 1;  // in state 1 only together with a ground-ahead candidate
    (void)trend.update(counts, 3000.0, r, 1);
    EXPECT_EQ(0, trend.history().count);
    // With both kinds of candidate counted the same sample is kept, so the evidence alone decides
    // whether the history survives.
    counts.groundAhead = 1;
    (void)trend.update(counts, 3000.0, r, 1);
    EXPECT_EQ(1, trend.history().count);
}

}  // namespace
}  // namespace heighttest
