// Heading ring and turn record of the map matcher, and its keyed counter table.
#include <gtest/gtest.h>

#include "zel/pos/vp/records/vpplfldata.h"
#include "zel/pos/vp/vpflmsg.h"
#include "zel/pos/vp/vpplheading.h"

namespace {

// Drives one cycle per call: heading, heading change (1/100 degree) and distance of the cycle.
class HeadingRing : public ::testing::Test {
protected:
    void SetUp() override { vpPLHeadingRecordInit(&record); }

    // Headings are in 1/1000 degree but changes in 1/100 degree, so a turn of 10 degrees is 10000
    // in the first argument and 1000 in the second. Returns true when this cycle closed a turn
    // record.
    bool cycle(int32_t heading, int32_t change, int32_t dist = 1000, int32_t speed = 1000)
    {
        data.drHdg = heading;
        data.speed = speed;
        DRDeltaInfo delta{};
        // The stamp rises by 1000 with each call, so that cycles never share a time.
        delta.i32TimeStamp = ++stamp * 1000;
        delta.i32HeadingChange = change;
        delta.i32Distance = dist;
        return vpPLHeadingRingUpdate(&record, &data, &delta, true);
    }

    // Keeps ring, accumulator and last turn between calls; each expectation depends on all earlier
    // cycles of its test.
    PLHeadingRecord record;
    PLFLData data;
    int32_t stamp = 0;
};

TEST_F(HeadingRing, RightTurnClosesAQuarterTurn)
{
    EXPECT_FALSE(cycle(0, 0));
    EXPECT_FALSE(cycle(0, 0));
    EXPECT_FALSE(cycle(0, 0));  // steady window, nothing turned: cleared without record
    int32_t heading = 0;
    int closed = 0;
    // Nine cycles of 10 degrees make the full quarter turn, but the heading still moves, so the
    // window isn't steady and nothing may close yet.
    for (int i = 0; i < 9; ++i) {
        heading += 10000;
        closed += cycle(heading, 1000) ? 1 : 0;
    }
    EXPECT_EQ(0, closed);
    // A slight overshoot, then straight.
    EXPECT_FALSE(cycle(91000, 100));
    bool bClosed = false;
    // Straight cycles push the turning headings out of the window. Up to three are allowed, as the
    // test doesn't fix which one closes the turn.
    for (int i = 0; i < 3 && !bClosed; ++i) {
        bClosed = cycle(91000, 0);
    }
    ASSERT_TRUE(bClosed);
    const zel::pos::vp::TurnInfoProbe& t = record.lastTurn;
    // 9 x 10000 plus the overshoot of 1000 is 91000, which splits into one quarter turn and a
    // remainder of 1000.
    EXPECT_EQ(91000, t.turn);
    EXPECT_EQ(1, t.quarterTurns);
    EXPECT_EQ(1000, t.remainder);
    EXPECT_EQ(1, t.direction);
    EXPECT_EQ(91000, t.turnOnRoad);
    EXPECT_EQ(10000, t.maxStep);
    EXPECT_EQ(91000, t.endHeading);
    EXPECT_EQ(1000, t.speed);
    EXPECT_EQ(91000, t.flHeadingChange);
    // Closing a turn empties the accumulator; direction 2 means no turn, 1 right and 0 left.
    EXPECT_EQ(2, record.accumulator.direction);
    EXPECT_EQ(0, record.accumulator.turn);
}

TEST_F(HeadingRing, LeftTurnAcrossNorthClosesNegative)
{
    int32_t heading = 10000;
    for (int i = 0; i < 3; ++i) {
        cycle(heading, 0);
    }
    bool bClosed = false;
    for (int i = 0; i < 9; ++i) {
        // 360000 is added before the modulo because % keeps a negative sign in C++. The heading
        // runs 10000, 0, 350000 and so on to 280000.
        heading = (heading - 10000 + 360000) % 360000;
        // The call stands left of || so that it runs in each pass; the other way round, cycles
        // would be skipped once a turn had closed.
        bClosed = cycle(heading, -1000) || bClosed;
    }
    for (int i = 0; i < 3 && !bClosed; ++i) {
        bClosed = cycle(heading, 0);
    }
    ASSERT_TRUE(bClosed);
    EXPECT_EQ(-90000, record.lastTurn.turn);
    EXPECT_EQ(-1, record.lastTurn.quarterTurns);
    EXPECT_EQ(0, record.lastTurn.direction);
    EXPECT_EQ(-90000, record.lastTurn.flHeadingChange);
}

TEST_F(HeadingRing, SmallTurnsAndStraightDrivingCloseNoRecord)
{
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(cycle(0, 0));
    }
    // Three steps make only 30 degrees. The steady window then drops the sum without writing a
    // record, so lastTurn keeps its initial direction 2.
    int32_t heading = 0;
    for (int i = 0; i < 3; ++i) {
        heading += 10000;
        EXPECT_FALSE(cycle(heading, 1000));
    }
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(cycle(heading, 0));
    }
    EXPECT_EQ(2, record.lastTurn.direction);
    EXPECT_EQ(0, record.accumulator.turn);
}

TEST_F(HeadingRing, TheFirstTwoCyclesNeverClose)
{
    // A whole turn reported in the first cycle, reversing in the second: the window is short.
    EXPECT_FALSE(cycle(90000, 9000));
    EXPECT_FALSE(cycle(90000, 0, -100));
    // Two headings don't fill the window yet. The third cycle does, and the waiting quarter turn
    // closes at once.
    EXPECT_EQ(2, record.windowCount);
    EXPECT_TRUE(cycle(90000, 0, -100));
    EXPECT_EQ(1, record.lastTurn.quarterTurns);
}

TEST_F(HeadingRing, SlowDrivingIsNotSteady)
{
    for (int i = 0; i < 3; ++i) {
        // The heading stays at 0 while the reported changes add up to 3 x 30 degrees, so only the
        // low speed keeps the window from being steady.
        cycle(0, 3000, 100, 90);
    }
    EXPECT_EQ(90000, record.accumulator.turn);
    EXPECT_FALSE(vpPLHeadingIsSteady(&record, 90));
    // Backward driving counts by its magnitude: -101 is fast enough, 90 is not.
    EXPECT_TRUE(vpPLHeadingIsSteady(&record, -101));
}

TEST_F(HeadingRing, RingWrapsAfterTenHeadingsAndFoldsWestHeadings)
{
    for (int i = 0; i < 12; ++i) {
        cycle(270000, 0);
    }
    EXPECT_EQ(10u, record.size);
    // Twelve writes into ten places leave the next index at 2, so ring[1] holds the latest
    // heading. It is 270000 folded to 270000 - 360000 = -90000.
    EXPECT_EQ(2u, record.writeIndex);
    EXPECT_EQ(-90000, record.ring[1]);
    EXPECT_DOUBLE_EQ(-90000.0, record.windowMean);
    EXPECT_DOUBLE_EQ(0.0, record.windowStd);
}

TEST(PLKeyCount, AddAndRemovePairs)
{
    PLKeyCountTable table;
    vpPLKeyCountClear(&table);
    EXPECT_EQ(1, vpPLKeyCountAdd(&table, 7, 9));
    // A pair of two equal keys counts once: key 7 goes from 1 to 2, not to 3.
    EXPECT_EQ(1, vpPLKeyCountAdd(&table, 7, 7));
    EXPECT_EQ(7, table.entries[0].key);
    EXPECT_EQ(2, table.entries[0].count);
    EXPECT_EQ(9, table.entries[1].key);
    EXPECT_EQ(1, table.entries[1].count);
    // The count of key 9 drops to 0, which frees its entry and sets the key back to 0. Key 7 still
    // has one use left and stays.
    vpPLKeyCountRemove(&table, 7, 9);
    EXPECT_EQ(1, table.entries[0].count);
    EXPECT_EQ(0, table.entries[1].key);
    for (int16_t k = 20; k < 24; ++k) {
        EXPECT_EQ(1, vpPLKeyCountAdd(&table, k, 0));
    }
    // Key 7 and the four keys from the loop leave no room for two more, so the call reports 0.
    EXPECT_EQ(0, vpPLKeyCountAdd(&table, 30, 31));
}

}  // namespace
