// The wheel-speed calibration period block: periods, interval statistics and the sum tests.
#include <gtest/gtest.h>

#include "zel/pos/vp/vpdwsperiod.h"

namespace {

// Fixture with one period block and one running clock. Successive cycles continue the same
// timeline, because a step back in time would discard the open period.
class DwsPeriods : public ::testing::Test {
protected:
    void SetUp() override { vpDWSCalInit(&block); }

    /// One cycle of `samples` pairs 100 ms apart with the given sums per pair.
    void Cycle(int samples, double heading, double distance, uint32_t dt = 100)
    {
        // The flag makes the next intake close the previous period and open a new one. A cycle's
        // own period thus stays open until another cycle starts or something closes it explicitly.
        block.ui8CycleStarted = 1;
        for (int i = 0; i < samples; ++i) {
            vpDWSCalIntake(&block, heading, distance, dt, time += dt);
        }
    }

    VPDWSCalPeriods block;
    uint32_t time = 1000;
};

TEST_F(DwsPeriods, ClosedPeriodsGiveTheMeanInterval)
{
    double factor = 0.0;
    EXPECT_EQ(0, vpDWSCalGetFactor(&block, &factor));
    Cycle(3, 0.01, 100.0, 101);
    // Asking for the factor closes the open period first: 3 * 101 = 303, and 303 / 3 = 101.
    EXPECT_EQ(1, vpDWSCalGetFactor(&block, &factor));
    EXPECT_EQ(101.0, factor);
    EXPECT_EQ(1u, block.ui32MeanCount);
    EXPECT_EQ(303, block.aPeriods[0].i32IntervalSum);
    EXPECT_DOUBLE_EQ(0.03, block.aPeriods[0].dHeadingSum);
}

TEST_F(DwsPeriods, TimeGoingBackDropsThePeriod)
{
    Cycle(2, 0.0, 10.0);
    // The clock jumps back by 500 ms, which also discards the two good pairs already summed, so
    // the close finds nothing to store.
    vpDWSCalIntake(&block, 0.0, 10.0, 100, time - 500);
    vpDWSCalClose(&block);
    EXPECT_EQ(0u, block.ui32MeanCount);
    EXPECT_EQ(0u, block.ui32PeriodIndex);
}

TEST_F(DwsPeriods, DeviationNeedsTwentyMeans)
{
    double out = 0.0;
    for (int i = 0; i < 19; ++i) {
        Cycle(2, 0.0, 10.0);
    }
    vpDWSCalClose(&block);
    EXPECT_EQ(1, vpDWSCalCheckDeviation(&block, 500.0, 2.0, &out));
    Cycle(2, 0.0, 10.0);
    vpDWSCalClose(&block);
    EXPECT_EQ(20u, block.ui32MeanCount);
    // All intervals are 100, and the deviation is divided by 30: (130 - 100) / 30 = 1. The output
    // is z over the threshold, 10 / 2 = 5; for 1000 it would be 15 and is held at 10.
    EXPECT_EQ(1, vpDWSCalCheckDeviation(&block, 130.0, 2.0, &out));  // z = 1 below 2
    EXPECT_EQ(1, vpDWSCalCheckDeviation(&block, 500.0, 0.0, &out));
    EXPECT_EQ(0, vpDWSCalCheckDeviation(&block, 400.0, 2.0, &out));
    EXPECT_DOUBLE_EQ(5.0, out);  // z = 300 / 30 = 10
    EXPECT_EQ(1, block.ui8FactorApplied);
    EXPECT_EQ(0, vpDWSCalCheckDeviation(&block, 1000.0, 2.0, &out));
    EXPECT_EQ(10.0, out);
    // the next close overwrites the newest period
    Cycle(2, 0.0, 10.0, 200);
    vpDWSCalClose(&block);
    EXPECT_EQ(20u, block.ui32MeanCount);
    EXPECT_EQ(0, block.ui8FactorApplied);
}

TEST_F(DwsPeriods, SumTestsOnALinearDrive)
{
    for (int i = 0; i < 7; ++i) {
        Cycle(10, 0.01, 100.0);
    }
    vpDWSCalClose(&block);
    double prediction = 0.0;
    double actual = 0.0;
    EXPECT_EQ(1, vpDWSCalSumFirst(&block, &prediction, &actual));
    EXPECT_DOUBLE_EQ(0.1, actual);
    EXPECT_NEAR(0.1, prediction, 1e-9);
    EXPECT_EQ(1, vpDWSCalSumSecond(&block, &prediction, &actual));
    EXPECT_NEAR(1000.0, prediction, 1e-6);
    // a newest period far off the line of the six before it, their span within 3997..7997
    vpDWSCalInit(&block);
    for (int i = 0; i < 6; ++i) {
        Cycle(10, 0.01, 100.0);
    }
    // This period sums to a heading of 1.0 against a predicted 0.1 but keeps the distance of 1000,
    // so only the first test fails.
    Cycle(10, 0.1, 100.0);
    vpDWSCalClose(&block);
    EXPECT_EQ(0, vpDWSCalSumFirst(&block, &prediction, &actual));
    EXPECT_EQ(1, vpDWSCalSumSecond(&block, &prediction, &actual));
}

}  // namespace
