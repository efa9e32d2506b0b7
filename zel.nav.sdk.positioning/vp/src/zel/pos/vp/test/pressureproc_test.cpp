// The pressure processor: sample intake, slope, noise learning at standstill and the valid flags.
#include <gtest/gtest.h>

#include <cmath>

#include "zel/pos/vp/vppressure.h"
#include "zel/pos/vp/vppressureproc.h"

namespace {

// Status 0 passes as a valid sample; InvalidMessageDropsTheNextValidOne hands in 3 to get a
// refused one.
PressureMsg Height(uint32_t time, int32_t altitude, uint32_t status = 0)
{
    PressureMsg_t msg;
    msg.ui32TimeStamp = time;
    msg.i32Altitude = altitude;
    msg.ui32Status = status;
    return PressureMsg(msg);
}

class Pressure : public ::testing::Test {
protected:
    /// One message and the update after it, speed a (cm/ms) and integer speed c.
    void Feed(uint32_t time, int32_t altitude, double a = 0.0, double c = 0.0)
    {
        // A failed ASSERT returns from this helper alone: the update is skipped, but the calling
        // test runs on.
        ASSERT_EQ(1, proc.processMessage(Height(time, altitude)));
        proc.update(a, 0.0, c);
    }

    /// A filter that keeps its rate: no noise and no covariance, so no gain.
    void FixedRate(double rate)
    {
        proc.heightFilter.setProcessNoise(0.0, 0.0, 0.0, 0.0);
        proc.heightFilter.setCovariance(0.0, 0.0, 0.0, 0.0);
        // Marked as initialised, the filter predicts from the x set below instead of starting
        // itself from the next sample.
        proc.heightFilter.ui8Initialised = 1;
        proc.heightFilter.x[0] = 1000.0;
        proc.heightFilter.x[1] = rate;
    }

    PressureSensorProcessor proc;
};

// The step from 1100 to 7100 is too long to relate two heights, so processMessage takes over the
// time and drops the altitude 1500. The sample at 7200 is then measured from time 7100 but from
// height 1010.
TEST_F(Pressure, LongGapOnlyResynchronises)
{
    Feed(1000, 1000);
    Feed(1100, 1010);
    EXPECT_EQ(1100u, proc.ui32LatestTime);
    ASSERT_EQ(1, proc.processMessage(Height(7100, 1500)));
    EXPECT_EQ(7100u, proc.ui32LatestTime);
    EXPECT_EQ(1010, proc.i32LatestHeight);
    EXPECT_EQ(0, proc.ui8NewSample);
    Feed(7200, 1020);
    EXPECT_EQ(7100u, proc.ui32PreviousTime);
    EXPECT_EQ(1010, proc.i32PreviousHeight);
}

// Status 3 drops the sample at 1100 and also the valid one at 1200, though processMessage returns
// 1 for both: the result says that the message kind was handled, not that its height was used.
TEST_F(Pressure, InvalidMessageDropsTheNextValidOne)
{
    Feed(1000, 1000);
    ASSERT_EQ(1, proc.processMessage(Height(1100, 1100, 3)));
    ASSERT_EQ(1, proc.processMessage(Height(1200, 1200)));
    EXPECT_EQ(1000, proc.i32LatestHeight);
    ASSERT_EQ(1, proc.processMessage(Height(1300, 1300)));
    EXPECT_EQ(1300, proc.i32LatestHeight);
    EXPECT_EQ(1000, proc.i32PreviousHeight);
}

TEST_F(Pressure, OtherMessagesAreNotTaken)
{
    struct Other {
        uint32_t time;
    };
    EXPECT_EQ(0, proc.processMessage(TSensorMsg<Other, 15>(Other{1})));
    EXPECT_EQ(0, proc.processMessage(TSensorMsg<Other, 7>(Other{1})));
}

// The filter needs a second sample to start, so dHeight is still 0 after the first, yet that
// sample is counted and is enough for isAvailable. An update without a sample is not.
TEST_F(Pressure, FirstSampleCountsAndMakesItAvailable)
{
    EXPECT_EQ(0, proc.isAvailable());
    proc.update(0.0, 0.0, 0.0);
    EXPECT_EQ(0, proc.isAvailable());
    proc.beginCycle();
    Feed(1000, 1000);
    EXPECT_FALSE(proc.heightFilter.isInitialised());
    EXPECT_EQ(0.0, proc.dHeight);
    EXPECT_EQ(1, proc.i32UpdateCount);
    EXPECT_EQ(1, proc.isAvailable());
    proc.endCycle();
    EXPECT_EQ(1, proc.cycles.ui16Cycles);
    proc.reset();
    EXPECT_EQ(0, proc.isAvailable());
}

// A time step of 0 gives no usable rate, so both flags drop; beginCycle raises them again.
TEST_F(Pressure, SampleWithoutTimeProgressClearsTheValidFlags)
{
    proc.beginCycle();
    Feed(1000, 1000);
    Feed(1000, 1005);
    EXPECT_EQ(0, proc.ui8SlopeValid);
    EXPECT_EQ(0, proc.ui8HeightValid);
    proc.beginCycle();
    EXPECT_EQ(1, proc.ui8SlopeValid);
    EXPECT_EQ(1, proc.ui8HeightValid);
}

// The angle is asin(rate / a) in degrees: 0.05 / 1.0 gives 2.866. A ratio beyond 1, such as 0.4 /
// 0.3, ends at 90 instead of NaN, and a negative speed turns the sign.
TEST_F(Pressure, SlopeFromRateAndSpeed)
{
    const struct {
        double a;
        double rate;
        double angle;
    } cases[] = {
        {1.0, 0.05, std::asin(0.05) / 3.141592654 * 180.0},
        {0.2, 0.05, 7.0},  // too slow: the angle stays
        {0.3, 0.4, 90.0},
        {0.3, -0.4, -90.0},
        {-1.0, 0.05, -std::asin(0.05) / 3.141592654 * 180.0},
    };
    for (const auto& c : cases) {
        proc.reset();
        proc.dSlopeAngle = 7.0;
        Feed(1000, 1000, c.a, 1.0);
        // Set after the first Feed because reset keeps an initialised filter, so the state of the
        // case before would otherwise reach into this one.
        FixedRate(c.rate);
        Feed(1100, 1000, c.a, 1.0);
        EXPECT_DOUBLE_EQ(c.rate, proc.dVerticalRate);
        EXPECT_NEAR(c.angle, proc.dSlopeAngle, 1e-9) << c.a << " " << c.rate;
    }
    EXPECT_NEAR(2.866, std::asin(0.05) / 3.141592654 * 180.0, 5e-4);
}

TEST_F(Pressure, FilteredHeightAndCycleChanges)
{
    proc.beginCycle();
    Feed(1000, 1000, 1.0, 1.0);
    Feed(1100, 1010, 1.0, 1.0);
    EXPECT_TRUE(proc.heightFilter.isInitialised());
    EXPECT_EQ(1010.0, proc.dHeight);
    EXPECT_EQ(10.0, proc.dCycleHeightChangeMeasured);
    // The filtered height was 0 before the filter started at 1010, so all of 1010 enters the
    // filtered change, while the measured one is 1010 - 1000 = 10.
    EXPECT_EQ(1010.0, proc.dCycleHeightChangeFiltered);
    Feed(1200, 1030, 1.0, 1.0);
    EXPECT_EQ(30.0, proc.dCycleHeightChangeMeasured);
    EXPECT_GT(proc.dHeight, 1010.0 - 100 * 0.001);  // above the prediction
    EXPECT_LT(proc.dHeight, 1030.0);
    EXPECT_DOUBLE_EQ(proc.dHeight, proc.dCycleHeightChangeFiltered);
    EXPECT_EQ(1030.0, proc.dLastHeight);
}

TEST_F(Pressure, ResetKeepsAnInitialisedFilter)
{
    Feed(1000, 1000, 1.0, 1.0);
    Feed(1100, 1010, 1.0, 1.0);
    proc.reset();
    EXPECT_TRUE(proc.heightFilter.isInitialised());
    EXPECT_EQ(2.0, proc.heightFilter.P[0][0]);
}

TEST_F(Pressure, StandstillLearnsTheNoiseDownToItsFloor)
{
    Feed(1000, 1000);
    uint32_t time = 1000;
    // The window is full at the 40th of these samples, and from there each adds a variance: 53 -
    // 40 + 1 = 14. The next one makes 15 and starts the learning, which takes 1 % off per sample:
    // 7000 * 0.99 = 6930.
    for (int sample = 1; sample <= 53; ++sample) {
        Feed(time += 100, 1000);
    }
    EXPECT_EQ(7000.0, proc.dNoiseR);
    EXPECT_EQ(14u, proc.ui32VarianceFill);
    Feed(time += 100, 1000);
    EXPECT_DOUBLE_EQ(6930.0, proc.dNoiseR);
    Feed(time += 100, 1000);
    EXPECT_DOUBLE_EQ(6930.0 * 0.99, proc.dNoiseR);
    // 7000 * 0.99^n passes below 5000 at n = 34, so 100 further samples surely reach the floor.
    for (int sample = 0; sample < 100; ++sample) {
        Feed(time += 100, 1000);
    }
    EXPECT_EQ(5000.0, proc.dNoiseR);
}

TEST_F(Pressure, MovingClearsTheStandstillWindow)
{
    Feed(1000, 1000);
    uint32_t time = 1000;
    for (int sample = 1; sample <= 45; ++sample) {
        Feed(time += 100, 1000);
    }
    // The fill stops at 40 although 45 samples came in.
    EXPECT_EQ(40u, proc.ui32WindowFill);
    EXPECT_EQ(1000.0, proc.dWindowMean);
    Feed(time += 100, 1000, 0.5, 0.0);
    EXPECT_EQ(0u, proc.ui32WindowFill);
    EXPECT_EQ(0u, proc.ui32VarianceFill);
    EXPECT_EQ(0.0, proc.dWindowMean);
}

TEST_F(Pressure, NoisyStandstillWindowClearsTheValidFlags)
{
    proc.beginCycle();
    Feed(1000, 1000);
    uint32_t time = 1000;
    for (int sample = 1; sample <= 39; ++sample) {
        Feed(time += 100, sample % 2 == 0 ? 1000 : 2000);
    }
    EXPECT_EQ(1, proc.ui8SlopeValid);
    // This 40th sample fills the window. The altitudes fed are then twenty of 2000 and twenty of
    // 1000, with mean 1500 and variance 250000.
    Feed(time += 100, 1000);
    EXPECT_GT(proc.dWindowVariance, 170000.0);
    EXPECT_EQ(0, proc.ui8SlopeValid);
    EXPECT_EQ(0, proc.ui8HeightValid);
    Feed(time += 100, 1000);
    EXPECT_EQ(0, proc.ui8HeightValid);
    proc.beginCycle();
    EXPECT_EQ(1, proc.ui8HeightValid);
}

// The derivatives are those of atan(r / a), weighted by 2 for r and 3 for a and turned into
// degrees: about 114.31 + 8.57 = 122.88. With r and a both 0 the divisors vanish, and the result
// is 0 instead of NaN.
TEST(PressureSlope, UncertaintyIsTheWeightedDerivatives)
{
    const double pi = 3.141592654;
    const double r = 0.05;
    const double a = 1.0;
    const double expected = 2.0 * 180.0 / ((r * r / a + a) * pi) + 3.0 * 180.0 * r / ((a * a + r * r) * pi);
    EXPECT_DOUBLE_EQ(expected, PressureSensorProcessor::slopeUncertainty(r, 2.0, a, 3.0));
    EXPECT_EQ(0.0, PressureSensorProcessor::slopeUncertainty(0.0, 2.0, 0.0, 3.0));
}

}  // namespace
