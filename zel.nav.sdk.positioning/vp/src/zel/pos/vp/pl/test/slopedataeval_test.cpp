// The slope-data evaluator's cycle: road candidates, the coupling with the elevated-road
// evaluator, the promotion and its conditions.
#include <gtest/gtest.h>

#include "slopescenario.h"

namespace heighttest {
namespace {

using SlopeDataEvalTest = SlopeScenario;

// Drives the slope evaluator through scripted cycles and checks what it keeps and what it decides.
// Each cycle() call sets the map heights and the measured change, then runs evaluate(), which
// collects paths from the candidates and extends the profile beside them. A steep climb on road A
// leads to a decision, which either reorders the candidate list, is held while the elevated road
// is ambiguous, or is dropped. State builds up in `eval` from cycle to cycle, so the order of the
// calls within a test matters.
TEST_F(SlopeDataEvalTest, TwoRoadsMakeTwoPathsAndTheProfileFollows)
{
    cycle(0, 0, 0, 0, 0.0);
    cycle(10, 0, 0, 0, 10.0);
    EXPECT_EQ(2u, eval.paths().size());
    EXPECT_EQ(2, eval.sampleCount());
    EXPECT_EQ(2u, eval.profile().samples.size());
    EXPECT_DOUBLE_EQ(10.0, pathOn(1)->cumulativeHeight);
    EXPECT_FALSE(eval.isConfirmed());
}

TEST_F(SlopeDataEvalTest, OffRoadThePathsAndTheProfileEmpty)
{
    cycle(0, 0, 0, 0, 0.0);
    cycle(0, 0, 0, 0, 0.0);
    ASSERT_EQ(2u, eval.paths().size());
    ctx.onRoad = false;
    cycle(0, 0, 0, 0, 0.0);
    EXPECT_TRUE(eval.paths().empty());
    EXPECT_TRUE(eval.profile().samples.empty());
    EXPECT_EQ(0, eval.sampleCount());
}

TEST_F(SlopeDataEvalTest, CandidatesThatDoNotStandForARoadAreNotCollected)
{
    // Road A stays usable throughout; the empty list therefore also shows that a single remaining
    // road makes no path.
    b->slot.slotType = SLOT_SLOT;
    cycle(0, 0, 0, 0, 0.0);
    EXPECT_TRUE(eval.paths().empty());
    b->slot.slotType = SLOT_XFER_P2;
    cycle(0, 0, 0, 0, 0.0);
    EXPECT_TRUE(eval.paths().empty());
    b->slot.slotType = SLOT_XFER_P1;
    b->segment = nullptr;  // no segment: no links and no heights
    cycle(0, 0, 0, 0, 0.0);
    EXPECT_TRUE(eval.paths().empty());
}

TEST_F(SlopeDataEvalTest, ConsecutiveLinksOfOneRoadCountAsOne)
{
    // Link 2 starts at node 2, the node ahead of link 1.
    ctx.pool.add({2, 2, 7});
    ctx.pool.connect();
    ctx.clearCandidates();
    a = &ctx.addCandidate(1, 5000);
    ctx.addCandidate(2, 4500);
    cycle(0, 0, 0, 0, 0.0);
    EXPECT_TRUE(eval.paths().empty());
    // With the other road the second link still adds no path.
    ctx.addCandidate(3, 4000);
    cycle(0, 0, 0, 0, 0.0);
    cycle(0, 0, 0, 0, 0.0);
    EXPECT_EQ(2u, eval.paths().size());
    EXPECT_EQ(nullptr, pathOn(2));
    EXPECT_NE(nullptr, pathOn(1));
    EXPECT_NE(nullptr, pathOn(3));
}

TEST_F(SlopeDataEvalTest, APathFollowsItsRoadOntoTheNextLinkAligningAtTheEnd)
{
    ctx.pool.add({2, 2, 7});
    ctx.pool.connect();
    // Adding samples alone would give 60 + 30 = 90; the known end height lets the path also gain
    // the 40 cm between 960 and the end of link 1.
    ctx.pool.setEndHeight(ctx.pool.segment(1), 1000);
    a->segment = &ctx.pool.segment(1);
    cycle(900, 0, 0, 0, 0.0);
    cycle(960, 0, 0, 0, 0.0);
    // The candidate of road A moves onto link 2, 30 cm over its start.
    a->segmentID = linkId(2);
    a->segment = &ctx.pool.segment(2);
    cycle(30, 0, 0, 0, 0.0);
    ASSERT_NE(nullptr, pathOn(2));
    // 900 -> 960 (+60), moved to the link end 1000 (+40), then 30 over the next link.
    EXPECT_DOUBLE_EQ(130.0, pathOn(2)->cumulativeHeight);
}

TEST_F(SlopeDataEvalTest, TheWinnerOfAnotherRoadIsPromotedToTheHead)
{
    // The head's road B is of elevation type 3, A climbs with type 1: A wins.
    ctx.clearCandidates();
    b = &ctx.addCandidate(3, 5000);
    a = &ctx.addCandidate(1, 4000);
    climbOnA(3);
    EXPECT_EQ((std::vector<int>{1, 3}), ctx.order());
    // The probabilities stay with the list positions: A takes over 5000 from the former head and B
    // gets 4000, which keeps the list in descending order.
    EXPECT_EQ(5000, ctx.candidate(1).Probability);
    EXPECT_EQ(4000, ctx.candidate(2).Probability);
    EXPECT_TRUE(eval.getResultFlag());
    EXPECT_TRUE(ctx.exchanged);
}

TEST_F(SlopeDataEvalTest, DecisionsWaitWhileTheElevatedRoadIsAmbiguous)
{
    ctx.levelChange = true;
    climbOnA(0);
    EXPECT_EQ(1, eval.elevatedState());
    // The decision is already made but held back, so it shows here and not in the result flag or
    // in the list.
    EXPECT_TRUE(eval.isElevationClassDecided());
    EXPECT_TRUE(eval.isActive());
    EXPECT_FALSE(eval.getResultFlag());
    EXPECT_FALSE(ctx.exchanged);
    // The ambiguity ends, but another evaluator exchanged the head: the flags clear unused.
    ctx.levelChange = false;
    a->slot.mapRelativeHeight = 1200;
    ctx.exchanged = true;
    // evaluate() is called directly because cycle() would clear `exchanged` first. The height of
    // 1200 continues the climb of 200 cm per cycle, matching the measured change still in the
    // record.
    ASSERT_EQ(0, eval.evaluate(ctx));
    EXPECT_EQ(0, eval.elevatedState());
    EXPECT_FALSE(eval.isElevationClassDecided());
    EXPECT_FALSE(eval.getResultFlag());
}

TEST_F(SlopeDataEvalTest, AWaitingDecisionIsActedOnOnceTheAmbiguityEnds)
{
    ctx.levelChange = true;
    climbOnA(0);
    ctx.levelChange = false;
    // A sixth climbing cycle, from 1000 to 1200 cm, is the first without ambiguity; it uses up the
    // held decision, so the class flag is clear afterwards.
    cycle(1200, 1, 0, 0, 200.0);
    EXPECT_TRUE(eval.getResultFlag());
    EXPECT_TRUE(ctx.exchanged);
    EXPECT_FALSE(eval.isElevationClassDecided());
}

TEST_F(SlopeDataEvalTest, AWinnerAtTheHeadOnlySetsTheFlags)
{
    climbOnA(0);
    EXPECT_TRUE(eval.getResultFlag());
    // `exchanged` is set although no candidate moved, so it does not prove that the order changed.
    EXPECT_TRUE(ctx.exchanged);
    EXPECT_EQ((std::vector<int>{1, 3}), ctx.order());
    EXPECT_EQ(5000, ctx.candidate(1).Probability);
}

TEST_F(SlopeDataEvalTest, AHeadingFarFromItsRoadDropsTheDecisionAtThatCandidate)
{
    for (int32_t i32Diff : {29999, 30000}) {
        // Both passes share one evaluator; without the reset the second would start from the first
        // one's paths and samples. The bound is exclusive: 29999 still passes and 30000 drops the
        // decision for good instead of holding it.
        eval.reset();
        a->HeadingFromFL = a->HeadingFromSegment + i32Diff;
        climbOnA(0);
        EXPECT_EQ(i32Diff < 30000, eval.getResultFlag()) << i32Diff;
        EXPECT_FALSE(eval.isElevationClassDecided());
    }
}

TEST_F(SlopeDataEvalTest, AnExceptionalSegmentIsAMismatch)
{
    // The attribute sits on road B, which is not the head, and still raises the mismatch. The
    // state is not latched: one cycle without the attribute clears it.
    ctx.pool.segment(3).attr24 = 1;
    cycle(0, 0, 0, 0, 0.0);
    EXPECT_TRUE(eval.isMismatch());
    EXPECT_TRUE(eval.isActive());
    ctx.pool.segment(3).attr24 = 0;
    cycle(0, 0, 0, 0, 0.0);
    EXPECT_FALSE(eval.isMismatch());
    EXPECT_FALSE(eval.isActive());
}

TEST_F(SlopeDataEvalTest, ResetEmptiesEverything)
{
    climbOnA(0);
    eval.reset();
    EXPECT_TRUE(eval.paths().empty());
    EXPECT_TRUE(eval.profile().samples.empty());
    EXPECT_EQ(0, eval.pathCounter());
    EXPECT_FALSE(eval.getResultFlag());
    EXPECT_FALSE(eval.isActive());
    EXPECT_FALSE(eval.isConfirmed());
}

TEST(SlopeDataEvalWithoutMap, NullArgumentsChangeNothing)
{
    SlopeDataEval eval;
    // Missing arguments are not an error: the call returns 0 and raises no flag.
    EXPECT_EQ(0, eval.evaluate(nullptr, nullptr));
    EXPECT_FALSE(eval.getResultFlag());
    EXPECT_FALSE(eval.isActive());
}

}  // namespace
}  // namespace heighttest
