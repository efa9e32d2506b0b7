// Turn detector of the map matcher: turn start, end by a straight piece or an S-bend, and the
// comparison of the evaluated turn with the map's heading change.
#include <gtest/gtest.h>

#include "zel/pos/vp/records/vpplfldata.h"
#include "zel/pos/vp/vpplfeedback.h"
#include "zel/pos/vp/vpplturn.h"

namespace {

// Feeds the turn detector one cycle at a time and checks what it keeps in info, reports in
// feedback and returns in the output. The helper cycle puts the map heading into feedback and the
// heading change and distance into the delta record, then runs one step. Since info and feedback
// carry over between calls, the order of the cycles is the scenario under test. The table test at
// the end needs no history: it fills an evaluated turn by hand and checks only its comparison with
// the map.
class TurnDetector : public ::testing::Test {
protected:
    void SetUp() override { vpplTurnInfoInit(&info); }

    // One cycle: the map heading of the best candidate, the summed heading change (1/100 degree)
    // and the distance of the cycle.
    PLTurnOutput cycle(int32_t mapHeading, int32_t change, int32_t dist)
    {
        feedback.mapHeading = mapHeading;
        DRDeltaInfo d{};
        d.i32HeadingChange = change;
        d.i32Distance = dist;
        PLTurnOutput out;
        vpplTurnDetectStep(&info, &feedback, &data, &d, &out);
        return out;
    }

    PLTurnInfo info;
    PLFeedback feedback;
    PLFLData data;
};

// Changes come in 1/100 degree but angles are kept in 1/1000, so three cycles of 3000 add up to
// 90000. The map heading goes from 10000 in the starting cycle to 100000 in the closing one, also
// 90000, so the turn is accepted.
TEST_F(TurnDetector, AQuarterTurnOnTheMapIsMatched)
{
    data.drHdg = 100000;
    cycle(10000, 3000, 3000);
    EXPECT_EQ(PL_TURN_IN_TURN, info.state);
    EXPECT_EQ(1, feedback.curveStart);
    EXPECT_EQ(10000, info.refHeading);
    cycle(40000, 3000, 3000);
    EXPECT_EQ(0, feedback.curveStart);
    EXPECT_EQ(40000, info.firstChangedHeading);
    cycle(70000, 3000, 3000);
    EXPECT_EQ(90000, info.accAngle);
    EXPECT_EQ(3u, info.n);
    const PLTurnOutput out = cycle(100000, 0, 1500);  // straight again
    EXPECT_EQ(PL_TURN_EVALUATED, info.state);
    EXPECT_EQ(90000, out.angle);
    EXPECT_EQ(1, out.valid);
    EXPECT_EQ(90000, out.change);
    EXPECT_EQ(1, feedback.curveEnd);
    EXPECT_EQ(1, feedback.curveAccepted);
    EXPECT_EQ(1, feedback.mapHeadingChangeValid);
    EXPECT_EQ(90000, feedback.mapHeadingChange);
    // The evaluation empties the sum, so the next turn starts from zero.
    EXPECT_EQ(0, info.accAngle);
    EXPECT_EQ(1, info.turnMatched);
}

TEST_F(TurnDetector, ATurnOfLessThanFiveDegreesIsEvaluatedButNeverMatched)
{
    data.drHdg = 10000;
    cycle(10000, 120, 500);  // 1200 millidegrees start a turn
    ASSERT_EQ(PL_TURN_IN_TURN, info.state);
    cycle(10000, 0, 600);
    // 500 + 600 + 1500 = 2600 cm fill one entry holding the whole 1200. The straight 1100 cm that
    // follow belong to the next entry and end the turn.
    cycle(12000, 0, 1500);  // the piece completes at 2600 cm
    EXPECT_EQ(1200, info.accAngle);
    const PLTurnOutput out = cycle(12000, 0, 1100);
    EXPECT_EQ(PL_TURN_EVALUATED, info.state);
    EXPECT_EQ(1200, out.angle);
    EXPECT_EQ(0, out.valid);
    EXPECT_EQ(1, feedback.curveEnd);
    EXPECT_EQ(0, feedback.mapHeadingChangeValid);
    EXPECT_EQ(0, feedback.mapHeadingChange);
}

TEST_F(TurnDetector, OppositeBendsInConsecutiveEntriesEndTheTurnAndStartTheNext)
{
    cycle(10000, 300, 3000);
    ASSERT_EQ(PL_TURN_IN_TURN, info.state);
    ASSERT_EQ(1u, info.n);
    const PLTurnOutput out = cycle(10000, -300, 3000);
    EXPECT_EQ(0, out.valid);
    EXPECT_EQ(1, feedback.curveEnd);
    EXPECT_EQ(0, feedback.curveAccepted);  // a reversal does not close the turn
    EXPECT_EQ(1, feedback.curveStart);     // the next one starts at once
    EXPECT_EQ(PL_TURN_IN_TURN, info.state);
    // Only the new bend is in the sum; the 3000 of the first bend is not offset against it. The
    // entry list is kept, so n goes on to 2.
    EXPECT_EQ(-3000, info.accAngle);
    EXPECT_EQ(0, info.turnStartSeen);
    EXPECT_EQ(2u, info.n);
}

// Each cycle of 2600 cm fills one entry. As soon as the sixth is full the entries shift down by
// one, leaving the last one empty and n at its index; the seventh cycle repeats this. With no
// heading change no turn starts.
TEST_F(TurnDetector, TheSixEntriesMoveDownOnceAllAreUsed)
{
    for (int i = 0; i < 7; ++i) {
        cycle(5000, 0, 2600);
    }
    EXPECT_EQ(PL_TURN_ENTRIES - 1, info.n);
    EXPECT_EQ(0, info.entries[PL_TURN_ENTRIES - 1].distance);
    EXPECT_EQ(2600, info.entries[0].distance);
    EXPECT_EQ(PL_TURN_INITIAL, info.state);
}

// One row of input and result: expected is the return value, matched the map change chosen for the
// turn, or 0 when there is no match.
struct MatchCase {
    const char* name;
    int32_t change;
    int32_t changeFirst;
    int32_t accAtEnd;
    int32_t endHeading;
    int32_t drHeading;
    int expected;
    int32_t matched;
};

TEST(TurnMatchesMap, Cases)
{
    // The map change closer to the driven angle wins: 88000 is 2000 from 90000 but 28000 from
    // 60000. A driven 40000 is 50000 away from both candidates and fails. For the turn of 30000 a
    // DR heading 15000 off the end heading is too much, while 355000 and 5000 count as 10000 apart
    // across north.
    const MatchCase cases[] = {
        {"nearer the full change", 90000, 60000, 88000, 100000, 100000, 1, 90000},
        {"nearer the first change", 90000, 86000, 86000, 100000, 100000, 1, 86000},
        {"map change too small", 5000, 5000, 5000, 100000, 100000, 0, 0},
        {"map and DR disagree", 90000, 90000, 40000, 100000, 100000, 0, 0},
        {"small turn needs the DR heading close", 30000, 30000, 30000, 100000, 115000, 0, 0},
        {"DR heading across north", -90000, -90000, -90000, 355000, 5000, 1, -90000},
        {"end heading not positive", 90000, 90000, 90000, 0, 0, 0, 0},
    };
    for (const MatchCase& c : cases) {
        PLTurnInfo info;
        info.change = c.change;
        info.changeFirst = c.changeFirst;
        info.accAtEnd = c.accAtEnd;
        info.endHeading = c.endHeading;
        info.refHeading = 1000;
        PLFLData data;
        data.drHdg = c.drHeading;
        int32_t matched = 0;
        EXPECT_EQ(c.expected, vpplTurnMatchesMap(&data, &info, &matched)) << c.name;
        EXPECT_EQ(c.matched, matched) << c.name;
    }
}

}  // namespace
