// The wheel-speed mapper and processor: wheel samples, pairs, heading change and the DR heading.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sensortestutil.h"
#include "zel/pos/vp/drposition.h"
#include "zel/pos/vp/vpdiffspeedp.h"
#include "zel/pos/vp/vpdwsmapper.h"
#include "zel/pos/vp/vpdwsproc.h"
#include "zel/pos/vp/vprev.h"

namespace {

// Status 0 marks a valid sample; InvalidAndOverlongSamples passes 1 to have one rejected.
DiffSpeedPulseMsg Wheel(uint32_t wheel, uint32_t time, int32_t pulses, uint32_t status = 0)
{
    DiffSpeedPulseMsg_t msg;
    msg.ui32TimeStamp = time;
    msg.i32PulseCount = pulses;
    msg.ui32WheelIndex = wheel;
    msg.ui32StatusCode = status;
    return DiffSpeedPulseMsg(msg);
}

ReverseMsg Reverse(uint8_t reverse)
{
    ReverseMsg_t msg;
    msg.ui8Reverse = reverse;
    return ReverseMsg(msg);
}

// Fixture with a rear-axle processor whose active records are given one distance unit per pulse,
// so expected distances can be read directly as the mean of the two pulse counts.
class Dws : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (DWSRecord_t record : {DWS_ACTIVE_LEFT, DWS_ACTIVE_RIGHT}) {
            proc.aRecords[record].dDpp = 1.0;
            proc.aRecords[record].dDppVariance = 0.01;
        }
    }

    /// One sample of each rear wheel and the pair after them.
    void Pair(uint32_t time, int32_t left, int32_t right)
    {
        ASSERT_EQ(1, proc.processMessage(Wheel(3, time, left)));
        ASSERT_EQ(1, proc.processMessage(Wheel(4, time, right)));
        proc.processWheelPair(false);
    }

    const VPSpeedFilterState_t& Left() const { return proc.aRecords[DWS_ACTIVE_LEFT]; }

    DWSSensorProcessor proc{3, 4};
};

TEST_F(Dws, OtherAxleIsNotTaken)
{
    DWSSensorProcessor front(1, 2);
    EXPECT_EQ(0, front.processMessage(Wheel(3, 100, 5)));
    EXPECT_EQ(0, front.aRecords[DWS_ACTIVE_LEFT].i32MsgCount);
    EXPECT_EQ(0, front.aRecords[DWS_ACTIVE_RIGHT].i32MsgCount);
    // An accepted sample is booked in the active and the shadow record of its wheel, so both can
    // learn from the same pulses.
    EXPECT_EQ(1, front.processMessage(Wheel(2, 100, 5)));
    EXPECT_EQ(5, front.aRecords[DWS_ACTIVE_RIGHT].i32PulseSum);
    EXPECT_EQ(5, front.aRecords[DWS_SHADOW_RIGHT].i32PulseSum);
    EXPECT_EQ(0, proc.processMessage(TSensorMsg<DiffSpeedPulseMsg_t, 7>()));
}

TEST_F(Dws, LongGapOnlyResynchronises)
{
    proc.processMessage(Wheel(3, 1000, 5));
    // The gap is 5001 ms. The sample moves the newest time but is not counted, and the previous
    // time falls back to 0 so that no interval spans the gap.
    proc.processMessage(Wheel(3, 6001, 5));
    EXPECT_EQ(6001u, Left().ui32NewestTime);
    EXPECT_EQ(1, Left().i32MsgCount);
    EXPECT_EQ(0u, Left().ui32PrevTime);
    proc.processMessage(Wheel(3, 6101, 7));  // the gap mark drops the sample after the gap
    EXPECT_EQ(1, Left().i32MsgCount);
    // The sample at 6101 left no trace: the previous time is 6001 and the sum is 5 + 7 = 12.
    proc.processMessage(Wheel(3, 6201, 7));
    EXPECT_EQ(2, Left().i32MsgCount);
    EXPECT_EQ(6001u, Left().ui32PrevTime);
    EXPECT_EQ(12, Left().i32PulseSum);
}

TEST_F(Dws, PulseCountsBeyondAThousandEitherWayAreIgnored)
{
    struct Case {
        int32_t pulses;
        bool taken;
    };
    // The limit of 1000 is inclusive in both directions. The smallest int32 value is listed
    // because its magnitude has no positive int32 counterpart, which breaks a check that relies on
    // the absolute value.
    const Case cases[] = {
        {1000, true},   {1001, false}, {-1000, true}, {-1001, false}, {0, true},
        {-1200000000, false}, {std::numeric_limits<int32_t>::min(), false}, {std::numeric_limits<int32_t>::max(), false},
    };
    for (const Case& c : cases) {
        DWSSensorProcessor fresh(3, 4);
        // Twice: two samples of -1.2e9 pulses overflowed the pulse sums.
        fresh.processMessage(Wheel(3, 1000, c.pulses));
        fresh.processMessage(Wheel(3, 1100, c.pulses));
        const VPSpeedFilterState_t& left = fresh.aRecords[DWS_ACTIVE_LEFT];
        EXPECT_EQ(c.taken ? 2 : 0, left.i32MsgCount) << c.pulses;
        // The product is evaluated only for accepted counts; doubling the extreme values would
        // overflow in the test itself.
        EXPECT_EQ(c.taken ? 2 * c.pulses : 0, left.i32PulseSum) << c.pulses;
        EXPECT_EQ(c.taken ? 2 * c.pulses : 0, fresh.aRecords[DWS_SHADOW_LEFT].i32PulsesSinceLearn) << c.pulses;
    }
}

TEST_F(Dws, InvalidAndOverlongSamples)
{
    proc.processMessage(Wheel(3, 1000, 1001));
    EXPECT_EQ(0, Left().i32MsgCount);
    // An invalid status also costs the next sample, since its pulses would cover an interval with
    // an unknown start. Counting resumes at 1200.
    proc.processMessage(Wheel(3, 1000, 5, 1));
    proc.processMessage(Wheel(3, 1100, 5));  // dropped after the invalid one
    EXPECT_EQ(0, Left().i32MsgCount);
    proc.processMessage(Wheel(3, 1200, 5));
    EXPECT_EQ(1, Left().i32MsgCount);
    EXPECT_EQ(1200u, Left().ui32NewestTime);
}

TEST_F(Dws, StraightPairGivesDistanceWithoutHeading)
{
    proc.beginCycle();
    Pair(1000, 10, 10);
    // A pair needs a previous sample to have an interval, so the first pair adds neither distance
    // nor pulses to learn from, though it does count in i32PairCount.
    EXPECT_EQ(0, proc.i32DistanceCount);  // no previous sample yet
    EXPECT_EQ(0, Left().i32PulsesSinceLearn);
    Pair(1100, 10, 10);
    EXPECT_DOUBLE_EQ(10.0, proc.getLastDistance());
    EXPECT_DOUBLE_EQ(1.0, proc.getDistanceVariance());
    EXPECT_EQ(0.0, proc.getHeadingChange());
    EXPECT_EQ(1100u, proc.getTimeStamp());
    EXPECT_EQ(2, proc.i32PairCount);
}

TEST_F(Dws, FastTurnDropsOnlyTheHeading)
{
    proc.beginCycle();
    Pair(1000, 10, 10);
    Pair(1100, 10, 10);
    Pair(1200, 11, 10);
    // One pulse more on the left is a difference of 1.0 over the wheel track of 150. The standard
    // deviation expected below scales with the pair's distance, (11 + 10) / 2 = 10.5.
    const double change = 1.0 / 150.0;
    EXPECT_DOUBLE_EQ(change, proc.dSpanHeadingSum);
    EXPECT_NEAR(change, proc.getHeadingChange(), 1e-12);
    EXPECT_DOUBLE_EQ(10.5 * 8.8e-6, proc.getHeadingChangeStd());
    // The heading would change by 100 / 150, about 0.67 rad within 100 ms, and is dropped. The
    // distance (100 + 0) / 2 = 50 still counts.
    Pair(1300, 100, 0);
    EXPECT_DOUBLE_EQ(50.0, proc.getLastDistance());
    EXPECT_DOUBLE_EQ(change, proc.dSpanHeadingSum);
    EXPECT_EQ(3, proc.i32DistanceCount);
    EXPECT_EQ(2, proc.periods.i32OpenSamples);  // the dropped heading keeps the pair out of the period
    proc.beginCycle();
    Pair(1400, 10, 10);
    EXPECT_EQ(1u, proc.periods.ui32MeanCount);
    EXPECT_EQ(100.0, proc.periods.dLastMeanInterval);
}

TEST_F(Dws, OneSidedSmallPairIsDropped)
{
    Pair(1000, 1, 1);
    Pair(1100, 1, 1);
    // The first pair had no predecessor and the second gave the one distance, so the count stays
    // at 1 when this pair is dropped.
    Pair(1200, 3, 0);  // 3 pulses against 3 samples of the right wheel
    EXPECT_EQ(1, proc.i32DistanceCount);
}

TEST_F(Dws, ReverseGearNegatesTheDistance)
{
    EXPECT_EQ(1, proc.processMessage(Reverse(1)));
    EXPECT_TRUE(proc.isReversing());
    Pair(1000, 10, 10);
    testing::internal::CaptureStdout();
    Pair(1100, 10, 10);
    // The trace is printed while the second pair is processed but carries the time of the sample
    // before it, 1000.
    EXPECT_EQ("Rev: TS:1000 LPC:10, LPC:10\n", testing::internal::GetCapturedStdout());
    EXPECT_DOUBLE_EQ(-10.0, proc.getLastDistance());
    proc.processMessage(Reverse(0));
    // The sticky flag outlives the gear change, so a span that was partly driven in reverse can
    // still be recognised. The sum of 20 matches the two samples of 10 pulses.
    EXPECT_EQ(1, proc.ui8ReverseSticky);
    EXPECT_EQ(20, proc.i32ReverseOffSum);
}

TEST_F(Dws, HeadingOntoTheDrPosition)
{
    const struct {
        double variance;
        double expected;
    } cases[] = {{4.0, 1.047 * 1.047}, {0.01, 0.04}};
    for (const auto& c : cases) {
        DRPosition_t position;
        position.dHeading = 6.2;
        position.dHeadingVariance = c.variance;
        proc.dHeadingChangeStd = 0.1;
        proc.dHeadingChange = 0.2;
        proc.applyHeadingToDR(position);
        EXPECT_DOUBLE_EQ(c.expected, position.dHeadingVariance);
        EXPECT_NEAR(6.4 - 2 * M_PI, position.dHeading, 1e-9);  // folded with the engine's pi
    }
    // A variance of -1 means the heading is unknown; adding a change to it would be meaningless,
    // so it stays as it is.
    DRPosition_t unknown;
    unknown.dHeading = 1.0;
    unknown.dHeadingVariance = -1.0;
    proc.applyHeadingToDR(unknown);
    EXPECT_EQ(1.0, unknown.dHeading);
}

TEST_F(Dws, MeanSamplesPerCycleRoundsUpAboveAFraction)
{
    // Without cycles the mean is 0 instead of a division by zero. Later, 3 / 2 = 1.5 is rounded up
    // to 2, while 5 / 4 = 1.25 is returned as it is.
    EXPECT_EQ(0.0f, proc.getMeanSamplesPerCycle());
    proc.cycles.ui16Cycles = 2;
    proc.i32PairCount = 3;
    EXPECT_EQ(2.0f, proc.getMeanSamplesPerCycle());
    proc.cycles.ui16Cycles = 4;
    proc.i32PairCount = 5;
    EXPECT_EQ(1.25f, proc.getMeanSamplesPerCycle());
}

TEST_F(Dws, CyclesSpansAndReset)
{
    proc.beginCycle();
    Pair(1000, 10, 10);
    Pair(1100, 12, 10);
    proc.endCycle();
    EXPECT_EQ(1100u, proc.ui32CycleStartTime);
    EXPECT_EQ(1, proc.cycles.ui16Cycles);
    // A cycle without any pair is not counted, which keeps it from lowering the mean samples per
    // cycle.
    proc.beginCycle();
    proc.endCycle();
    EXPECT_EQ(1, proc.cycles.ui16Cycles);
    // Beginning a cycle clears the pulse sum but not the pulses since the last learning step;
    // those are 12, as the first pair did not count, and go only with clearCycleData.
    EXPECT_EQ(0, Left().i32PulseSum);
    EXPECT_EQ(12, Left().i32PulsesSinceLearn);
    proc.clearCycleData();
    EXPECT_EQ(0, Left().i32PulsesSinceLearn);
    EXPECT_EQ(0.0, proc.dSpanHeadingSum);
    EXPECT_EQ(0.0, proc.dTotalDistance);
    EXPECT_TRUE(proc.hasWheelData());
    proc.reset();
    EXPECT_FALSE(proc.hasWheelData());
    EXPECT_EQ(-1.0, Left().dDppVariance);
    EXPECT_EQ(150.0, proc.dWheelTrack);
    EXPECT_EQ(-1.0, proc.getHeadingChangeStd());
}

// The spare records learn but see no pulse message: when they take over the active ones the
// pair timing stays, so the next pair still counts its distance.
TEST_F(Dws, SpareTakeOverKeepsThePulseBookkeepingOfTheActiveRecords)
{
    proc.beginCycle();
    Pair(1000, 10, 10);
    Pair(1100, 10, 10);
    for (DWSRecord_t record : {DWS_SPARE_LEFT, DWS_SPARE_RIGHT}) {
        proc.aRecords[record].dDpp = 1.0;
        proc.aRecords[record].dDppVariance = 0.02;
        proc.aRecords[record].i16LearnCount = 5;
    }
    // The heading copies must hold 1.0 too, because the active value follows them after learning.
    // That keeps the distance per pulse at 1.0, so the pair at 1200 adds exactly 10.
    proc.aRecords[DWS_HEADING_LEFT].dDpp = 1.0;
    proc.aRecords[DWS_HEADING_RIGHT].dDpp = 1.0;
    (void)proc.updateWheelData(20.0, 0.0, 20, 20);
    EXPECT_EQ(6, Left().i16LearnCount);  // the spare's learning, one more step
    EXPECT_EQ(1100u, Left().ui32NewestTime);
    EXPECT_EQ(1000u, Left().ui32PrevTime);
    EXPECT_EQ(2, Left().i32MsgCount);
    EXPECT_EQ(10, Left().i32PulsesSinceLearn);
    const double dBefore = proc.dTotalDistance;
    Pair(1200, 10, 10);
    EXPECT_DOUBLE_EQ(dBefore + 10.0, proc.dTotalDistance);
    EXPECT_EQ(1200u, proc.getTimeStamp());
}

class DwsMapper : public vp_test::SensorTest {};

TEST_F(DwsMapper, RoutesByWheelType)
{
    DWSSensorMapper mapper;
    VPDiffSpeedPulse rightFront(nullptr, 2);
    VPDiffSpeedPulse leftFront(nullptr, 1);
    ASSERT_EQ(0, Make(rightFront));
    EXPECT_EQ(0, mapper.setWheelSensor(&rightFront, 5));
    EXPECT_EQ(0, mapper.setWheelSensor(&rightFront, 0));
    EXPECT_EQ(1, mapper.setWheelSensor(&rightFront, 2));
    EXPECT_EQ(&rightFront, mapper.getWheelSensor(2));
    EXPECT_EQ(nullptr, mapper.getWheelSensor(5));
    const DiffSpeedPulseMsg msg = Wheel(2, 100, 5);
    EXPECT_EQ(1, mapper.ProcessMessage(&msg));
    const DiffSpeedPulseMsg other = Wheel(1, 100, 5);
    EXPECT_EQ(0, mapper.ProcessMessage(&other));
    // Slot 2 now points to the sensor built for wheel 1, which does not take the message for wheel
    // 2.
    mapper.setWheelSensor(&leftFront, 2);
    EXPECT_EQ(0, mapper.ProcessMessage(&msg));
    const ReverseMsg reverse = Reverse(1);
    EXPECT_EQ(0, mapper.ProcessMessage(&reverse));
    // Destroy drops the registered pointers; the sensors themselves are locals of this test.
    EXPECT_EQ(0, mapper.Destroy());
    EXPECT_EQ(nullptr, mapper.getWheelSensor(2));
    EXPECT_EQ(-1, mapper.SkipVeskMsg());
    EXPECT_EQ(1, mapper.ClearBuffer());
}

}  // namespace
