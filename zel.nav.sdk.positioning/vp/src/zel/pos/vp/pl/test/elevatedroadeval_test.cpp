// The elevated-road evaluator over scripted cycles: state machine, selection, promotion distance
// and probability limits, marking and the decision of each state.
#include <gtest/gtest.h>

#include "vptest/heightevaldouble.h"
#include "zel/pos/vp/pl/elevatedroadeval.h"

namespace heighttest {
namespace {

// Links: 10 and 11 elevated; 1 ground leading to the elevated link 2; 5 a ground link of
// link type 1 with the elevated link 6 ahead; 7 ground, alone.
class ElevatedRoadEvalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The second and third numbers are the nodes a link runs between: 1 ends at node 2, where
        // 2 begins, and 5 ends at node 6, where 6 begins. Links 10, 11 and 7 share no node with
        // another link.
        ctx.pool.add({10, 10, 11, true});
        ctx.pool.add({11, 12, 13, true});
        ctx.pool.add({1, 1, 2});
        ctx.pool.add({2, 2, 3, true});
        ctx.pool.add({5, 5, 6, false, true});
        ctx.pool.add({6, 6, 7, true});
        ctx.pool.add({7, 20, 21});
        // Connecting comes after the last add, so that the links sharing a node can find each
        // other.
        ctx.pool.connect();
        ctx.record.valid = 1;
    }

    void cycles(int n)
    {
        for (int i = 0; i < n; ++i) {
            // Cleared before each cycle, so that after the loop the flag tells only about the last
            // cycle.
            ctx.exchanged = false;
            EXPECT_EQ(0, eval.evaluate(ctx));
        }
    }

    // Ten cycles on elevated links only lead to state 1 on the eleventh.
    void toStateOne()
    {
        // The list is emptied first because some tests call this again in a loop after
        // eval.reset().
        ctx.clearCandidates();
        ctx.addCandidate(10, 5000);
        cycles(10);
        ASSERT_EQ(0, eval.state());
        cycles(1);
        ASSERT_EQ(1, eval.state());
    }

    // Moves the dead-reckoned position north until a candidate 84 units east of it lies exactly
    // `ui32Distance` cm away (the east scale follows the latitude).
    void placeAt(PLOutCandidate& c, uint32_t ui32Distance)
    {
        // Both points move north by the same b, so only the scale of the 84 units changes the
        // distance. The base is copied because a hit overwrites ctx.dr, which a caller has to
        // restore before the next search.
        const VPFixedLonLat_t base = ctx.dr;
        for (int32_t b = 0; b < 50000; ++b) {
            const VPFixedLonLat_t dr{base.i32Lon, base.i32Lat + b};
            const VPFixedLonLat_t p{base.i32Lon + 84, base.i32Lat + b};
            if (vpGeoDistanceLonLat(&dr, &p) == ui32Distance) {
                ctx.dr = dr;
                c.position[0] = p.i32Lon;
                c.position[1] = p.i32Lat;
                return;
            }
        }
        // Reached when none of the 50000 steps gives the exact distance; the test then fails
        // instead of going on with a wrong position.
        FAIL() << "no position at " << ui32Distance;
    }

    ScriptedContext ctx;
    ElevatedRoadEval eval;
};

TEST_F(ElevatedRoadEvalTest, TenCyclesOfClassOneInStateZeroGiveStateOneOnTheEleventh)
{
    toStateOne();
    EXPECT_EQ(1, eval.classCode());
    // The elevated head is confirmed.
    EXPECT_TRUE(eval.isBestCandidateExchanged());
    EXPECT_TRUE(ctx.exchanged);
}

TEST_F(ElevatedRoadEvalTest, StateZeroNeverExchanges)
{
    ctx.addCandidate(7, 6000);
    ctx.addCandidate(10, 5000);
    cycles(5);
    EXPECT_EQ(0, eval.state());
    // The elevated link 10 stays second although it would be a candidate for promotion in state 1.
    EXPECT_EQ((std::vector<int>{7, 10}), ctx.order());
    EXPECT_FALSE(eval.isBestCandidateExchanged());
    EXPECT_FALSE(ctx.exchanged);
}

TEST_F(ElevatedRoadEvalTest, HeadLeadingToAnElevatedLinkGivesStateFiveWithTheOverride)
{
    ctx.addCandidate(1, 5000);
    cycles(9);
    // Nine cycles are one short of the change, so the counter stands at 9 with the state still 0,
    // and the tenth cycle tips it.
    EXPECT_EQ(0, eval.state());
    EXPECT_EQ(9, eval.counts().headToElevated);
    EXPECT_FALSE(eval.getDecision());
    cycles(1);
    EXPECT_EQ(5, eval.state());
    // No link of the fixture runs into node 1, yet the override is set: without a rise trend it
    // does not depend on a link behind.
    EXPECT_NE(VP_TREND_RISE, eval.trendCode());
    EXPECT_TRUE(eval.isDecisionOverride());
    EXPECT_TRUE(eval.getDecision());
}

TEST_F(ElevatedRoadEvalTest, WithARiseTrendTheOverrideFollowsTheAttribute2LinkBehind)
{
    for (bool bAttribute2 : {false, true}) {
        // Both passes share one evaluator, so counts and trend from the first must not shorten the
        // second.
        eval.reset();
        ctx.pool.add({8, 30, 1, false, false, true, false});  // comes into node 1 from behind
        ctx.pool.segment(8).attr26 = bAttribute2 ? 1 : 0;
        ctx.pool.connect();
        ctx.clearCandidates();
        ctx.addCandidate(1, 5000);
        ctx.step = 2001.0;
        // Nine cycles sum to 369 cm and ten to 410, so the trend turns to a rise in the same cycle
        // that brings state 5.
        ctx.record.heightChange = 41.0;  // the window height passes 400 in the tenth cycle
        cycles(9);
        EXPECT_EQ(0, eval.state());
        cycles(1);
        EXPECT_EQ(5, eval.state());
        EXPECT_EQ(VP_TREND_RISE, eval.trendCode());
        EXPECT_EQ(bAttribute2, eval.isDecisionOverride());
    }
}

TEST_F(ElevatedRoadEvalTest, ACandidateAt6000CmIsPromotedAt6001TheStateFallsToZero)
{
    const VPFixedLonLat_t dr = ctx.dr;
    for (uint32_t ui32Distance : {6000u, 6001u}) {
        eval.reset();
        // placeAt moved the position in the first pass; the second search has to start from the
        // same place.
        ctx.dr = dr;
        toStateOne();
        ctx.clearCandidates();
        ctx.addCandidate(7, 6000);
        placeAt(ctx.addCandidate(11, 5000), ui32Distance);
        cycles(1);
        if (ui32Distance == 6000u) {
            EXPECT_EQ(1, eval.state());
            EXPECT_EQ((std::vector<int>{11, 7}), ctx.order());
            // The probabilities stay with the list positions: link 11 came with 5000 and now heads
            // the list with 6000.
            EXPECT_EQ(6000, ctx.candidate(1).Probability);
            EXPECT_TRUE(eval.isBestCandidateExchanged());
            EXPECT_TRUE(ctx.exchanged);
            EXPECT_TRUE(eval.isPromotionDoubtful());  // farther than 2000 cm
        } else {
            EXPECT_EQ(0, eval.state());
            EXPECT_EQ((std::vector<int>{7, 11}), ctx.order());
            // No exchange happened, so none is reported.
            EXPECT_FALSE(eval.isBestCandidateExchanged());
            EXPECT_FALSE(ctx.exchanged);
        }
    }
}

TEST_F(ElevatedRoadEvalTest, Probability300IsNeverChosen301Can)
{
    // The two values sit on either side of the limit, which shows that 300 itself is still
    // excluded.
    for (int32_t i32Probability : {300, 301}) {
        eval.reset();
        toStateOne();
        ctx.clearCandidates();
        ctx.addCandidate(7, 6000);
        ctx.addCandidate(11, i32Probability);
        cycles(1);
        EXPECT_EQ(i32Probability == 301, eval.isBestCandidateExchanged()) << i32Probability;
        EXPECT_EQ(i32Probability == 301 ? 11 : 7, ctx.order()[0]);
    }
}

TEST_F(ElevatedRoadEvalTest, AnEarlierExchangeMakesThePromotionForcedAndDoubtful)
{
    toStateOne();
    ctx.clearCandidates();
    ctx.addCandidate(7, 6000);
    ctx.addCandidate(11, 5000);
    ctx.exchanged = true;  // another evaluator exchanged the head
    // Calls evaluate directly, because cycles() would clear the exchanged flag that this test has
    // just set.
    EXPECT_EQ(0, eval.evaluate(ctx));
    EXPECT_TRUE(eval.isForcedExchange());
    EXPECT_TRUE(eval.isPromotionDoubtful());
    EXPECT_EQ(11, ctx.order()[0]);
}

TEST_F(ElevatedRoadEvalTest, AHeadingFarFromTheRoadIsNeverChosen)
{
    toStateOne();
    ctx.clearCandidates();
    ctx.addCandidate(7, 6000);
    // Only the heading can hold link 11 back here: the same pair is exchanged in the probability
    // test with as little as 301.
    ctx.addCandidate(11, 5000).HeadingFromFL = 90000 + 30000;
    cycles(1);
    EXPECT_EQ(7, ctx.order()[0]);
    EXPECT_FALSE(eval.isBestCandidateExchanged());
}

TEST_F(ElevatedRoadEvalTest, InStateOneGroundCandidatesOfTwoElevatedSegmentsAreMarked)
{
    toStateOne();
    ctx.clearCandidates();
    ctx.addCandidate(10, 6000);
    ctx.addCandidate(11, 5000);
    // Kept as a reference so that the mark is read from this same candidate after the cycle. The
    // head is already elevated and the list is in order of probability.
    PLOutCandidate& ground = ctx.addCandidate(7, 4000);
    cycles(1);
    EXPECT_EQ(3, ground.state);
    // Candidates are numbered from 1, so this is link 11, the second elevated one, which gets a
    // different mark from the ground link.
    EXPECT_EQ(1, ctx.candidate(2).state);
}

TEST_F(ElevatedRoadEvalTest, AConfirmedRiseWithAnElevatedRoadAheadGivesStateThree)
{
    ctx.addCandidate(5, 5000);
    ctx.record.heightChange = 100.0;
    int i = 0;
    // The limit of 20 passes ends the loop if the state never changes, and the check for state 3
    // then fails. As i is already 1 in the first pass, the level change candidate is expected only
    // from the second pass on, after one full cycle.
    while (eval.state() == 0 && i++ < 20) {
        EXPECT_EQ(i > 1, eval.hasLevelChangeCandidate());
        cycles(1);
        // The count is 1 after each cycle, so it describes the current candidates and does not add
        // up.
        EXPECT_EQ(1, eval.counts().elevatedAhead);
    }
    EXPECT_EQ(3, eval.state());
    EXPECT_EQ(VP_TREND_CONFIRMED_RISE, eval.trendCode());
    EXPECT_FALSE(eval.getDecision());
    EXPECT_FALSE(eval.hasLevelChangeCandidate());
}

TEST_F(ElevatedRoadEvalTest, OffRoadTheSurveyCountsNothing)
{
    ctx.onRoad = false;
    ctx.addCandidate(5, 5000);
    cycles(3);
    // The same link 5 gives a count of 1 in the test above, so the 0 comes from being off the
    // road.
    EXPECT_EQ(0, eval.counts().elevatedAhead);
    EXPECT_FALSE(eval.getDecision());
}

TEST_F(ElevatedRoadEvalTest, ResetClearsStateAndCaches)
{
    ctx.addCandidate(5, 5000);
    cycles(2);
    // Checked before the reset, so that the empty cache afterwards proves that reset() cleared it.
    EXPECT_FALSE(eval.caches().elevatedAhead.empty());
    eval.reset();
    EXPECT_EQ(0, eval.state());
    EXPECT_TRUE(eval.caches().elevatedAhead.empty());
    EXPECT_EQ(0, eval.heightTrend().history().count);
}

TEST_F(ElevatedRoadEvalTest, AFailedMoveToTheHeadLeavesTheListAsItWas)
{
    ctx.addCandidate(7, 6000);
    ctx.addCandidate(11, 5000);
    const int iErrors = ctx.host.errorCount();
    // The list has two entries, so position 3 does not exist: the call must return a negative
    // value and report an error without touching order or probabilities.
    EXPECT_LT(eval.exchangeBestCandidateInList(ctx, 3), 0);
    EXPECT_EQ((std::vector<int>{7, 11}), ctx.order());
    EXPECT_EQ(6000, ctx.candidate(1).Probability);
    EXPECT_GT(ctx.host.errorCount(), iErrors);
    // The same list with a valid position shows that the refused call left it usable. The links
    // swap places while 6000 and 5000 stay at positions 1 and 2.
    EXPECT_GE(eval.exchangeBestCandidateInList(ctx, 2), 0);
    EXPECT_EQ((std::vector<int>{11, 7}), ctx.order());
    EXPECT_EQ(6000, ctx.candidate(1).Probability);
    EXPECT_EQ(5000, ctx.candidate(2).Probability);
}

// Uses no fixture, so that the evaluator runs without links or candidates; null arguments must
// still return 0 and leave both results false.
TEST(ElevatedRoadEvalWithoutMap, NullArgumentsChangeNothing)
{
    ElevatedRoadEval eval;
    EXPECT_EQ(0, eval.evaluate(nullptr, nullptr));
    EXPECT_FALSE(eval.getDecision());
    EXPECT_FALSE(eval.isBestCandidateExchanged());
}

}  // namespace
}  // namespace heighttest
