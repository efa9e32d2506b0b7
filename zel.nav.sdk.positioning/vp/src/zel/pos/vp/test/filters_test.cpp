// The shared filters: DPP learning of the speed-filter state, the two-state and the scalar filter.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "zel/pos/vp/vpscalarfilter.h"
#include "zel/pos/vp/vpspeedfilter.h"
#include "zel/pos/vp/vptwostatefilter.h"

namespace {

// Both initialisers are needed. vpSpeedFilterInit leaves the reserved word as it is, so without
// vpFilterStateInit that word would be indeterminate in this local.
VPSpeedFilterState_t FreshState()
{
    VPSpeedFilterState_t state;
    vpFilterStateInit(&state);
    vpSpeedFilterInit(&state);
    return state;
}

TEST(SpeedFilter, InitKeepsTheReservedWord)
{
    VPSpeedFilterState_t state = FreshState();
    state.ui32Reserved = 77;
    state.dDpp = 3.0;
    state.i32PulseSum = 5;
    vpSpeedFilterInit(&state);
    EXPECT_EQ(77u, state.ui32Reserved);
    EXPECT_EQ(0.0, state.dDpp);
    // A variance of -1 marks a state that has learned nothing yet; a learned one is positive.
    EXPECT_EQ(-1.0, state.dDppVariance);
    EXPECT_EQ(0, state.i32PulseSum);
    vpFilterStateInit(&state);
    EXPECT_EQ(0u, state.ui32Reserved);
}

TEST(SpeedFilter, UpdateFromDistanceOnAFreshState)
{
    VPSpeedFilterState_t state = FreshState();
    // 1000 of distance over 500 pulses gives 2.0 per pulse. The first variance is the square of 5
    // % of that: 0.1 * 0.1 = 0.01.
    state.i32PulsesSinceLearn = 500;
    vpSpeedFilterUpdate(&state, 1000.0);
    EXPECT_DOUBLE_EQ(2.0, state.dDpp);
    EXPECT_DOUBLE_EQ(0.01, state.dDppVariance);
    EXPECT_EQ(1, state.i16LearnCount);
}

TEST(SpeedFilter, UpdateRejectsOverlongPulsesAndZeroPulses)
{
    // Five pulses would give 200 per pulse, which is too long, and zero pulses would divide by
    // zero. Either way the state stays as it was.
    for (int32_t pulses : {5, 0}) {
        VPSpeedFilterState_t state = FreshState();
        state.i32PulsesSinceLearn = pulses;
        vpSpeedFilterUpdate(&state, 1000.0);
        EXPECT_EQ(0.0, state.dDpp) << pulses;
        EXPECT_EQ(-1.0, state.dDppVariance) << pulses;
        EXPECT_EQ(0, state.i16LearnCount) << pulses;
    }
}

TEST(SpeedFilter, LaterUpdatesAverageAndShrinkTheVariance)
{
    VPSpeedFilterState_t state = FreshState();
    // The update does not clear the pulse count, so both calls divide by 100: 2.0, then 2.2, with
    // a mean of 2.1.
    state.i32PulsesSinceLearn = 100;
    vpSpeedFilterUpdate(&state, 200.0);
    vpSpeedFilterUpdate(&state, 220.0);
    EXPECT_DOUBLE_EQ(2.1, state.dDpp);
    // Variance of the new sample, the square of 5 % of 2.2, or 0.0121. The old 0.01 shrinks to
    // 0.01 - 0.0001 / 0.0221, about 0.0055, well above the floor of 2 % of the mean squared, about
    // 0.0018.
    const double m = 0.05 * 2.2 * 0.05 * 2.2;
    EXPECT_DOUBLE_EQ(std::max(0.02 * 2.1 * 0.02 * 2.1, 0.01 - 0.0001 / (0.01 + m)), state.dDppVariance);
}

TEST(SpeedFilter, LearnLevelClimbsAndTheCountHolds)
{
    VPSpeedFilterState_t state = FreshState();
    // The pairs sit on both sides of each limit: the level rises with samples 11, 51, 101 and 201.
    // The last entry goes far beyond 500 to show that the level stays at 4.
    const struct {
        int samples;
        int16_t level;
    } steps[] = {{10, 0}, {11, 1}, {50, 1}, {51, 2}, {100, 2}, {101, 3}, {200, 3}, {201, 4}, {500, 4}, {700, 4}};
    // Kept across the steps, so the sample numbers are running totals and not samples per step.
    int done = 0;
    for (const auto& step : steps) {
        for (; done < step.samples; ++done) {
            vpSpeedFilterAdvanceLearnStep(&state, vpSpeedLearnWindows());
        }
        EXPECT_EQ(step.level, state.i16LearnLevel) << step.samples;
    }
    EXPECT_EQ(500, state.i16LearnCount);
}

TEST(SpeedFilter, PredictVarianceLeavesTheState)
{
    VPSpeedFilterState_t state = FreshState();
    // An overlong or zero value gives 0, which is distinct from the -1 of an unlearned state.
    EXPECT_EQ(0.0, vpSpeedFilterPredictVariance(&state, 121.0));
    EXPECT_EQ(0.0, vpSpeedFilterPredictVariance(&state, 0.0));
    EXPECT_DOUBLE_EQ(0.01, vpSpeedFilterPredictVariance(&state, 2.0));
    EXPECT_EQ(-1.0, state.dDppVariance);
}

TEST(SpeedFilter, UpdateDppFillsSlotsOfTenSamples)
{
    VPSpeedFilterState_t state = FreshState();
    // 1200 over 10 pulses is 120, already too long, and the next call has no pulses. Neither
    // sample counts towards the slot filled below.
    EXPECT_EQ(0, vpSpeedFilterUpdateDpp(&state, 1200.0, 10, vpSpeedLearnWindows()));
    EXPECT_EQ(0, vpSpeedFilterUpdateDpp(&state, 10.0, 0, vpSpeedLearnWindows()));
    EXPECT_EQ(-1.0, state.dDppVariance);
    int completed = 0;
    for (int i = 0; i < 10; ++i) {
        completed += vpSpeedFilterUpdateDpp(&state, 20.0, 10, vpSpeedLearnWindows());
    }
    // Ten samples of 20 / 10 = 2.0 complete one slot. Its mean goes to slot 0 and the index moves
    // on to 1.
    EXPECT_EQ(1, completed);
    EXPECT_EQ(1, state.i32SlotIndex);
    EXPECT_DOUBLE_EQ(2.0, state.adSlotMean[0]);
    EXPECT_DOUBLE_EQ(2.0, state.dDpp);
    EXPECT_GT(state.dDppVariance, 0.0);
}

TEST(SpeedFilter, ChangeCheckCorrectsAfterAHundredSamples)
{
    // The mean's distance from 2.0 decides the correction. At 1.5 % a quarter of the difference is
    // added, giving 2.0075; at 3 % half of it, giving 2.03.
    const struct {
        double sample;
        double dpp;
        int16_t level;
    } cases[] = {
        {2.008, 2.0, 4},                       // 0.4 %: unchanged
        {2.014, 2.0, 2},                       // 0.7 %: unchanged, level back to 2
        {2.03, 2.0 + 0.25 * 0.03, 1},          // 1.5 %
        {2.06, 2.0 + 0.5 * 0.06, 1},           // 3 %
        {2.12, 2.12, 1},                       // 6 %: takes the mean
    };
    for (const auto& c : cases) {
        VPSpeedFilterState_t state = FreshState();
        state.dDpp = 2.0;
        state.i16LearnLevel = 4;
        // 99 samples must change nothing; the hundredth triggers the check and sets the count back
        // to 0.
        for (int i = 0; i < 99; ++i) {
            vpSpeedFilterCheckChange(&state, vpSpeedLearnWindows(), c.sample);
        }
        EXPECT_EQ(2.0, state.dDpp);
        vpSpeedFilterCheckChange(&state, vpSpeedLearnWindows(), c.sample);
        // A tolerance is used because the mean of a hundred added samples carries rounding.
        EXPECT_NEAR(c.dpp, state.dDpp, 1e-12) << c.sample;
        EXPECT_EQ(c.level, state.i16LearnLevel) << c.sample;
        EXPECT_EQ(0, state.i16ChangeCount);
        EXPECT_NEAR(std::fabs(c.sample - 2.0) / 2.0, state.dRelChange, 1e-12);
    }
}

TEST(SpeedFilter, ChangeCheckIgnoresFarSamples)
{
    VPSpeedFilterState_t state = FreshState();
    state.dDpp = 2.0;
    // 2.2 is 10 % away from 2.0, so it is not counted at all, while the 6 % sample of the previous
    // test is.
    vpSpeedFilterCheckChange(&state, vpSpeedLearnWindows(), 2.2);
    EXPECT_EQ(0, state.i16ChangeCount);
    // With a value of 0 there is nothing to relate the change to; the division would be 0 / 0.
    state.dDpp = 0.0;
    vpSpeedFilterCheckChange(&state, vpSpeedLearnWindows(), 0.0);
    EXPECT_EQ(0, state.i16ChangeCount);
}

// A filter that has taken its first measurement, a level of 1000. With zero covariance and a
// measurement variance of 10000 the standard deviation is 100, so the gate of 3.0 lies at 300 and
// the 400 used by the tests is outside it.
TwoStateFilter GatedFilter()
{
    TwoStateFilter filter;
    filter.setGate(3.0, 2);
    filter.setProcessNoise(0.0, 0.0, 0.0, 0.0);
    filter.setCovariance(0.0, 0.0, 0.0, 0.0);
    filter.step(0, 1.0, 1000.0, 0.0, 10000.0);
    return filter;
}

TEST(TwoStateFilterTest, PositiveInnovationRejectedUpToTheLimit)
{
    TwoStateFilter filter = GatedFilter();
    ASSERT_TRUE(filter.isInitialised());
    double level = 0.0;
    double variance = 0.0;
    for (int i = 0; i < 2; ++i) {
        // The measurement is placed 400 above the prediction, level plus rate times one second,
        // and is worked out anew because a rejected step still moves the state along.
        filter.step(0, 1.0, filter.x[0] + filter.x[1] + 400.0, 0.0, 10000.0);
        EXPECT_EQ(i + 1, filter.ui16Rejections);
        EXPECT_DOUBLE_EQ(400.0, filter.y);
    }
    // With zero covariance the gain would be zero and acceptance could not be seen in the level.
    // Now it is 100 / 10100, which moves the level by about 3.96. The innovation is still outside
    // the gate; it passes because two rejections are used up.
    filter.setCovariance(100.0, 0.0, 0.0, 0.0);
    const double before = filter.x[0] + filter.x[1];
    filter.step(0, 1.0, before + 400.0, 0.0, 10000.0);
    EXPECT_EQ(0, filter.ui16Rejections);
    ASSERT_TRUE(filter.getLevel(level, variance));
    EXPECT_DOUBLE_EQ(before + 400.0 * 100.0 / 10100.0, level);
}

TEST(TwoStateFilterTest, NegativeInnovationAcceptedAtOnce)
{
    TwoStateFilter filter = GatedFilter();
    filter.setCovariance(100.0, 0.0, 0.0, 0.0);
    const double before = filter.x[0] + filter.x[1];
    // The same distance below the prediction is taken at once: the gate holds back positive
    // innovations only.
    filter.step(0, 1.0, before - 400.0, 0.0, 10000.0);
    EXPECT_EQ(0, filter.ui16Rejections);
    EXPECT_LT(filter.x[0], before);
}

TEST(TwoStateFilterTest, InitialisesOnlyWithATimeStep)
{
    TwoStateFilter filter;
    double rate = 0.0;
    double variance = 0.0;
    // A time step of 0 does not initialise the filter, so there is no rate to return.
    filter.step(0, 0.0, 5.0, 0.0, 1.0);
    EXPECT_FALSE(filter.getRate(rate, variance));
    filter.step(0, 0.5, 5.0, 0.0, 1.0);
    ASSERT_TRUE(filter.getRate(rate, variance));
    EXPECT_EQ(-0.001, rate);
    EXPECT_EQ(1e-5, variance);
    filter.step(0, 2.0, 5.0, 0.0, 1.0);
    // Predicted level variance over 2 seconds: the initial 15000, the rate variance 1e-5 times 2
    // squared, and 1.0 of process noise.
    EXPECT_DOUBLE_EQ(15000.0 + 4 * 1e-5 + 1.0, filter.Ppred[0][0]);
}

TEST(TwoStateFilterTest, NoGainKeepsThePrediction)
{
    TwoStateFilter filter;
    filter.step(0, 1.0, 5.0, 0.0, 0.0);
    filter.setProcessNoise(0.0, 0.0, 0.0, 0.0);
    filter.setCovariance(0.0, 0.0, 0.0, 0.0);
    // Covariance and measurement variance are both 0, so the gain would be 0 / 0. The filter keeps
    // the prediction, 5 - 0.001, and ignores the 100.
    filter.step(0, 1.0, 100.0, 0.0, 0.0);
    EXPECT_DOUBLE_EQ(4.999, filter.x[0]);
}

TEST(ScalarFilterTest, FirstUpdateInitialisesThenFilters)
{
    ScalarFilter filter;
    // False here means initialised and not yet filtered; the value is stored all the same. The
    // second argument is a standard deviation, hence the variance of 4.
    EXPECT_FALSE(filter.update(10.0, 2.0));
    EXPECT_EQ(10.0, filter.getValue());
    EXPECT_EQ(4.0, filter.getVariance());
    EXPECT_TRUE(filter.update(20.0, 2.0));
    // Equal variances give a gain of 4 / 8: halfway between 10 and 20, with the variance halved.
    EXPECT_DOUBLE_EQ(15.0, filter.getValue());
    EXPECT_DOUBLE_EQ(2.0, filter.getVariance());
}

TEST(ScalarFilterTest, CapLimitsTheGain)
{
    ScalarFilter filter;
    filter.updateCapped(0.0, 10.0, 0.07);
    // The free gain would be 100 / 101. The cap of 0.07 moves the value by 7 out of 100 and leaves
    // 93 % of the variance.
    EXPECT_TRUE(filter.updateCapped(100.0, 1.0, 0.07));
    EXPECT_DOUBLE_EQ(7.0, filter.getValue());
    EXPECT_DOUBLE_EQ(100.0 * 0.93, filter.getVariance());
}

TEST(ScalarFilterTest, RefusesAResultThatIsNotANumber)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    ScalarFilter filter;
    EXPECT_FALSE(filter.update(nan, 1.0));
    EXPECT_FALSE(filter.isInitialised());
    filter.update(1.0, 0.0);
    EXPECT_FALSE(filter.update(2.0, 0.0));    // 0 / 0 gain
    EXPECT_FALSE(filter.updateCapped(nan, 1.0, 1.0));
    // The variance is 0, so the gain is 0, and 0 times infinity is not a number.
    EXPECT_FALSE(filter.updateCapped(inf, 1.0, 1.0));
    EXPECT_EQ(1.0, filter.getValue());
    EXPECT_EQ(0.0, filter.getVariance());
}

}  // namespace
