// The slope evaluator's deciders over scripted cycles and its searches towards elevated and
// plain links.
#include <gtest/gtest.h>

#include <cmath>

#include "slopescenario.h"

namespace heighttest {
namespace {

using SlopeDecisions = SlopeScenario;

TEST_F(SlopeDecisions, FiveSteepClimbingCyclesChooseTheType1Paths)
{
    climbOnA(0, 4);
    EXPECT_EQ(4, eval.runCycles());
    EXPECT_DOUBLE_EQ(0.0, pathOn(1)->weight);
    cycle(1000, 1, 0, 0, 200.0);
    ASSERT_NE(nullptr, pathOn(1));
    EXPECT_DOUBLE_EQ(0.95, pathOn(1)->weight);
    EXPECT_DOUBLE_EQ(0.5, pathOn(3)->weight);
    EXPECT_EQ(0, eval.runCycles());
    EXPECT_DOUBLE_EQ(24000.0, eval.windowDistance());
    // The head's own road won: it is confirmed, the list stays.
    EXPECT_TRUE(eval.getResultFlag());
    EXPECT_TRUE(ctx.exchanged);
    EXPECT_EQ((std::vector<int>{1, 3}), ctx.order());
}

TEST_F(SlopeDecisions, TheClimbNeedsTheWindowBetween10000And35000)
{
    ctx.step = 1000.0;  // the window stays below 10000 cm
    climbOnA(0, 6);
    EXPECT_DOUBLE_EQ(0.0, pathOn(1)->weight);
    EXPECT_FALSE(eval.getResultFlag());
}

TEST_F(SlopeDecisions, ARunHeightOf600CmWithoutElevatedReachMeasures1Point6Degrees)
{
    // One level cycle, then climbs of 300 cm at 90 degrees: the run height passes 370 cm
    // while the window lies between 10000 and 35000 cm.
    ctx.step = 6000.0;
    ctx.record.slopeAngle = 90.0;
    cycle(0, 1, 0, 0, 0.0);
    cycle(0, 1, 0, 0, 300.0);
    cycle(0, 1, 0, 0, 300.0);
    EXPECT_DOUBLE_EQ(600.0, eval.profile().runHeight);
    EXPECT_DOUBLE_EQ(1.6, eval.measuredSlope());
}

TEST_F(SlopeDecisions, ADescentInTheMiddleOfAClimbStartsADescendingRun)
{
    for (int i = 0; i < 3; ++i) {
        cycle(0, 1, 0, 2, 0.0);
    }
    cycle(200, 1, 0, 2, 200.0);
    cycle(400, 1, 0, 2, 200.0);
    EXPECT_EQ(2, eval.runCycles());
    ctx.record.slopeAngle = -5.0;
    cycle(400, 1, 0, 2, -2000.0);
    EXPECT_EQ(1, eval.runCycles());
}

// The measured profile climbs 50 cm a cycle; road A follows it with an alternating error of
// `i32ErrorA`, road B with `i32ErrorB`; a third road C is flat.
class ProfileMatch : public SlopeScenario {
protected:
    void SetUp() override
    {
        linkType1 = true;
        SlopeScenario::SetUp();
        ctx.pool.add({4, 8, 9, false, true});
        ctx.pool.segment(4).hasSlopeData = 1;
        c = &ctx.addCandidate(4, 3000);
        // The first cycle with link type 1 restarts the empty rings; the next one starts them.
        step(0, 0, 0);
    }

    void step(int k, int32_t i32ErrorA, int32_t i32ErrorB)
    {
        const int32_t p = 50 * k;
        const int32_t sign = k == 0 ? 0 : (k % 2 == 1 ? 1 : -1);
        c->slot.mapRelativeHeight = 0;
        cycle(p + sign * i32ErrorA, 0, p + sign * i32ErrorB, 0, k == 0 ? 0.0 : 50.0);
    }

    PLOutCandidate* c = nullptr;
};

TEST_F(ProfileMatch, ThreeEqualWinnersInARowDecide)
{
    for (int k = 0; k <= 10; ++k) {
        step(k, 0, 300);
    }
    EXPECT_EQ(11, eval.sampleCount());
    EXPECT_EQ(1, eval.winStreak());
    step(11, 0, 300);
    EXPECT_EQ(2, eval.winStreak());
    EXPECT_FALSE(eval.getResultFlag());
    step(12, 0, 300);
    EXPECT_EQ(0, eval.winStreak());
    EXPECT_TRUE(eval.getResultFlag());
    // The rings restarted with the decision.
    EXPECT_EQ(1, eval.sampleCount());
    EXPECT_EQ(1u, eval.profile().samples.size());
}

TEST_F(ProfileMatch, SmallestDifferences100And150AreTooCloseToDecide)
{
    // Alternating errors of 105 and 158 cm give differences of about 100 and 151 cm: m = 25.
    for (int k = 0; k <= 14; ++k) {
        step(k, 105, 158);
    }
    EXPECT_EQ(0, eval.winStreak());
    EXPECT_FALSE(eval.getResultFlag());
    const double dA = SlopeDataEval::bestRms(eval.profile(), eval.paths()[0], 3);
    const double dB = SlopeDataEval::bestRms(eval.profile(), eval.paths()[1], 3);
    EXPECT_EQ(25, static_cast<int>((dB - dA) / 200.0 * 100.0));
}

TEST_F(ProfileMatch, AFlatProfileNeverDecides)
{
    for (int k = 0; k <= 14; ++k) {
        c->slot.mapRelativeHeight = 0;
        cycle(50 * k, 0, 0, 0, 0.0);
    }
    EXPECT_EQ(0, eval.winStreak());
    EXPECT_FALSE(eval.getResultFlag());
}

// Searches from link 1 (nodes 1 to 2) over its links at node 2.
class SlopeReach : public ::testing::Test {
protected:
    ScriptedContext ctx;
    SlopeDataEval eval;
};

TEST_F(SlopeReach, AllPlainSuccessorsReachPlainAndNotElevated)
{
    ctx.pool.add({1, 1, 2});
    ctx.pool.add({2, 2, 3});
    ctx.pool.add({3, 4, 2});
    ctx.pool.connect();
    const PLSegment* s = &ctx.pool.segment(1);
    EXPECT_FALSE(eval.reachesElevated(ctx, s, 0, 2));
    EXPECT_EQ(1u, eval.plainReachSet().count(linkId(1)));
    EXPECT_TRUE(eval.reachesPlain(ctx, s, 0, 2));
    EXPECT_TRUE(eval.elevatedReachSet().empty());
}

TEST_F(SlopeReach, ThroughALinkType1LinkToAnElevatedOne)
{
    ctx.pool.add({1, 1, 2});
    ctx.pool.add({2, 3, 2, false, true, true, true, false});  // entered at its right node, loaded on request
    ctx.pool.add({3, 3, 4, true});
    ctx.pool.connect();
    const PLSegment* s = &ctx.pool.segment(1);
    EXPECT_TRUE(eval.reachesElevated(ctx, s, 0, 2));
    EXPECT_GE(ctx.pool.loads(), 1);
    EXPECT_EQ(1u, eval.elevatedReachSet().count(linkId(1)));
    EXPECT_FALSE(eval.reachesPlain(ctx, s, 0, 2));
    // Depth 1 does not look through link type 1.
    SlopeDataEval fresh;
    EXPECT_FALSE(fresh.reachesElevated(ctx, s, 0, 1));
    EXPECT_TRUE(fresh.elevatedReachSet().empty());
}

TEST_F(SlopeReach, AOneWayLinkIntoTheNodeIsNotReached)
{
    ctx.pool.add({1, 1, 2});
    ctx.pool.add({2, 2, 3, true, false, false, true});  // may only be driven towards node 2
    ctx.pool.connect();
    EXPECT_FALSE(eval.reachesElevated(ctx, &ctx.pool.segment(1), 0, 2));
    EXPECT_FALSE(eval.reachesPlain(ctx, &ctx.pool.segment(1), 0, 2));
    EXPECT_FALSE(eval.reachesPlain(ctx, nullptr, 0, 2));
}

}  // namespace
}  // namespace heighttest
