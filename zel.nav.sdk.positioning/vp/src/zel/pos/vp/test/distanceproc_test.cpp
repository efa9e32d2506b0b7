// The centre-distance processor: speed pulses, reverse gear, speed and DPP learning.
#include <gtest/gtest.h>

#include "zel/pos/vp/vpdistanceproc.h"
#include "zel/pos/vp/vprev.h"
#include "zel/pos/vp/vpspeedp.h"

namespace {

// Status 0 marks usable pulses; a nonzero status makes the processor take the message without
// booking it.
SpeedPulseMsg Pulses(uint32_t time, int32_t pulses, uint32_t status = 0)
{
    SpeedPulseMsg_t msg;
    msg.ui32TimeStamp = time;
    msg.i32Pulses = pulses;
    msg.ui32Status = status;
    return SpeedPulseMsg(msg);
}

ReverseMsg ReverseMessage(uint8_t reverse, uint32_t status = 0)
{
    ReverseMsg_t msg;
    msg.ui8Reverse = reverse;
    msg.ui32Status = status;
    return ReverseMsg(msg);
}

class CenterDistance : public ::testing::Test {
protected:
    // Writes the distance per pulse straight into the filter, so a test need not go through
    // learning. A variance of -1 means that the value is unknown, so the one given here must not
    // be negative.
    void Learned(double dpp, double variance)
    {
        proc.speedFilter.dDpp = dpp;
        proc.speedFilter.dDppVariance = variance;
    }

    CenterDistanceSensorProcessor proc;
};

TEST_F(CenterDistance, ReversePulsesGiveNegativeDistance)
{
    Learned(2.0, 0.01);
    // The gear message must come before the pulses, because the sign is applied as the pulses are
    // processed. Ten pulses at 2.0 give -20.0, and the variance is 10 squared times 0.01, which is
    // 1.0.
    EXPECT_EQ(1, proc.processMessage(ReverseMessage(1)));
    EXPECT_EQ(1, proc.processMessage(Pulses(100, 10)));
    EXPECT_DOUBLE_EQ(-20.0, proc.getLastDistance());
    EXPECT_DOUBLE_EQ(1.0, proc.getDistanceVariance());
    EXPECT_DOUBLE_EQ(-20.0, proc.dTotalDistance);
    EXPECT_TRUE(proc.isDistanceUpdated());
    EXPECT_TRUE(proc.isMoving());
    VPDistanceRecord_t record;
    proc.getDistanceRecord(record);
    EXPECT_EQ(100, record.i32Time);
    EXPECT_EQ(1, record.i32DistanceCount);
    EXPECT_DOUBLE_EQ(-20.0, record.dCycleDistance2);
}

// Without a known distance per pulse the filter still collects 7 + 3 = 10 pulses and both times,
// so learning can use them later. No distance is booked, and its time stays 0.
TEST_F(CenterDistance, UnknownDppBooksPulsesOnly)
{
    EXPECT_EQ(1, proc.processMessage(Pulses(100, 7)));
    EXPECT_EQ(1, proc.processMessage(Pulses(200, 3)));
    EXPECT_EQ(200u, proc.speedFilter.ui32NewestTime);
    EXPECT_EQ(100u, proc.speedFilter.ui32PrevTime);
    EXPECT_EQ(10, proc.speedFilter.i32PulseSum);
    EXPECT_EQ(2, proc.speedFilter.i32MsgCount);
    EXPECT_EQ(0, proc.i32DistanceCount);
    EXPECT_FALSE(proc.isDistanceUpdated());
    EXPECT_EQ(0u, proc.ui32LastDistanceTime);
}

TEST_F(CenterDistance, InvalidPulsesAddNothing)
{
    Learned(2.0, 0.01);
    // The result is still 1: the message belongs to this processor even though its status keeps
    // the pulses out.
    EXPECT_EQ(1, proc.processMessage(Pulses(100, 10, 1)));
    EXPECT_EQ(0, proc.speedFilter.i32PulseSum);
    EXPECT_EQ(0.0, proc.dTotalDistance);
    EXPECT_EQ(0, proc.i32DistanceCount);
}

TEST_F(CenterDistance, ReverseMessagesAndOtherKinds)
{
    // A reverse message with a bad status is taken but does not change the gear.
    EXPECT_EQ(1, proc.processMessage(ReverseMessage(1, 1)));
    EXPECT_FALSE(proc.isReversing());
    EXPECT_EQ(1, proc.processMessage(ReverseMessage(1)));
    EXPECT_TRUE(proc.isReversing());
    EXPECT_EQ(1, proc.processMessage(ReverseMessage(0)));
    EXPECT_FALSE(proc.isReversing());
    // Reversing is true if either source says so: the gear is off here and the wheel direction
    // alone is enough.
    proc.ui8WheelBackwards = 1;
    EXPECT_TRUE(proc.isReversing());
    struct Other {
        uint32_t time;
    };
    EXPECT_EQ(0, proc.processMessage(TSensorMsg<Other, 7>(Other{1})));
    EXPECT_EQ(0, proc.processMessage(TSensorMsg<Other, 9>(Other{1})));
    EXPECT_EQ(0, proc.getAuxState());
}

TEST_F(CenterDistance, SpeedOverTheCycle)
{
    Learned(1.5, 0.01);
    // A message with no pulses only sets the time, so that the next cycle starts at 1000.
    proc.processMessage(Pulses(1000, 0));
    proc.endCycle();
    proc.beginCycle();
    proc.processMessage(Pulses(2000, 100));
    proc.computeSpeed();
    // 100 pulses at 1.5 give 150 over a time difference of 1000, and speed is distance times 1000
    // divided by that difference. The factor is 1 here, which is why both variances agree.
    EXPECT_EQ(150, proc.getSpeed());
    EXPECT_DOUBLE_EQ(proc.getDistanceVariance(), proc.getSpeedVariance());
    proc.endCycle();
    proc.beginCycle();
    EXPECT_EQ(0.0, proc.dCycleDistance);
    // With no new pulses in the cycle the speed falls to 0 and its variance to -1, the mark for
    // unknown.
    proc.computeSpeed();
    EXPECT_EQ(0, proc.getSpeed());
    EXPECT_EQ(-1.0, proc.getSpeedVariance());
}

// The fields are set directly: -3.0 times 1000 over 2000 is -1.5, which rounds to -2 and not to
// -1.
TEST_F(CenterDistance, SpeedRoundsHalfAwayFromZero)
{
    proc.ui32CycleStartTime = 1000;
    proc.ui32LastDistanceTime = 3000;
    proc.dCycleDistance = -3.0;
    proc.computeSpeed();
    EXPECT_EQ(-2, proc.getSpeed());
    EXPECT_EQ(-1.0, proc.getSpeedVariance());
}

TEST_F(CenterDistance, LearnsFromDistanceUnlessReversing)
{
    proc.processMessage(Pulses(100, 500));
    proc.ui8ReverseGear = 1;
    // While reversing, learning is refused with 0 and the variance stays at -1. Once the gear is
    // off, the same 500 pulses and a distance of 1000 give 2.0 per pulse.
    EXPECT_EQ(0, proc.learnFromDistance(1000.0));
    EXPECT_EQ(-1.0, proc.speedFilter.dDppVariance);
    proc.ui8ReverseGear = 0;
    proc.learnFromDistance(1000.0);
    EXPECT_DOUBLE_EQ(2.0, proc.speedFilter.dDpp);
    proc.clear();
    EXPECT_EQ(0, proc.speedFilter.i32PulsesSinceLearn);
    EXPECT_EQ(500, proc.speedFilter.i32PulseSum);
    // Clearing drops the pulses gathered for learning but keeps the running sum. With no pulses to
    // divide by, the 5000 is ignored and 2.0 stands.
    proc.learnFromDistance(5000.0);
    EXPECT_DOUBLE_EQ(2.0, proc.speedFilter.dDpp);
}

TEST_F(CenterDistance, ResetForgetsTheDpp)
{
    Learned(2.0, 0.01);
    proc.speedFilter.ui32Reserved = 9;
    proc.processMessage(Pulses(100, 10));
    proc.reset();
    EXPECT_EQ(-1.0, proc.speedFilter.dDppVariance);
    // Reset goes back to an unknown distance per pulse but leaves this field of the filter as it
    // was, so it is not a full wipe.
    EXPECT_EQ(9u, proc.speedFilter.ui32Reserved);
    EXPECT_EQ(0.0, proc.getLastDistance());
    EXPECT_EQ(-1.0, proc.getDistanceVariance());
    EXPECT_FALSE(proc.isMoving());
}

}  // namespace
