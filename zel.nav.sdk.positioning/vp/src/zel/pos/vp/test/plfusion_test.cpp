// Fusion decision of the map matcher: connected and competing candidates, the candidate separation
// with its evaluator codes, heading agreement and weight, the lateral memo and the heading
// regression window.
#include <gtest/gtest.h>

#include <cmath>

#include "utlist.h"
#include "vpdrive/roadnetwork.h"
#include "vptestcontext.h"
#include "zel/pos/vp/vppl.h"
#include "zel/pos/vp/vpplfeedback.h"
#include "zel/pos/vp/vpplfusion.h"
#include "zel/pos/vp/vpplout.h"
#include "zel/pos/vp/vpplsegment.h"

using namespace vp_test;
using vpdrive::RoadNetwork;

namespace {

// Fixture for the fusion decision. It creates a real matcher on test utilities and five hand-made
// segments, so each test only chooses which segments stand in the candidate list. Tests place
// candidates, then run the decision directly through separation() or as part of
// vpPLUpdateFeedbackForFL. The segment probabilities 800, 700, 300, 500 and 900 are the raw values
// behind the expected separations; a test that needs another ratio overwrites them.
class FusionDecision : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(0, vpPLCreate(&pl, &ctx.utilities, nullptr, VP_PL_SECTION_NAME));
        // Link 1 from node 1 to node 2; link 2 from node 2 to node 3 (joins at node 2); links 3 to 5
        // elsewhere.
        link(segs[0], 1, 1, 2, 800, 0);
        // Its left node is the right node of link 1. This shared node is what lets the pair count
        // as one continued road instead of two rival ones.
        link(segs[1], 2, 2, 3, 700, 0);
        link(segs[2], 3, 10, 11, 300, 1000);
        link(segs[3], 4, 12, 13, 500, 2000);
        link(segs[4], 5, 14, 15, 900, 3000);
        // The DR position equals the foot point of links 1 and 2 (offset 0), so links 3 to 5 lie
        // 1000, 2000 and 3000 units north of it.
        pl.flData.dr.i32Lat = 4800000;
        pl.flData.dr.i32Lon = 1100000;
    }
    void TearDown() override
    {
        // Candidates only borrow segments that belong to the test. The pointers are taken out
        // before vpPLDestroy, so the matcher is torn down without references to them.
        for (int i = 1; i <= PL_CANDIDATE_COUNT; ++i) {
            candidate(i).segment = nullptr;
        }
        EXPECT_EQ(0, vpPLDestroy(&pl));
    }

    // A segment whose DR foot point lies `offset` (1e-5 degree) north of the DR position.
    static void link(PLSegment& s, int id, int left, int right, int32_t prob, int32_t offset)
    {
        s.linkId = RoadNetwork::linkId(id);
        s.nodeId[PL_NODE_LEFT] = RoadNetwork::nodeId(left);
        s.nodeId[PL_NODE_RIGHT] = RoadNetwork::nodeId(right);
        s.drEvalRecord.m_ProbSegment = prob;
        // Latitude comes first in projectedPoint, while the position of a candidate holds
        // longitude first. Mixing the two orders swaps the axes without any compile error.
        s.drEvalRecord.projectedPoint[0] = 4800000 + offset;
        s.drEvalRecord.projectedPoint[1] = 1100000;
        s.state = PL_SEG_LIVE;
    }

    // The list counts from 1, and a negative result of utListGetItem is an error. The reference
    // points at the item inside the matcher's list, so changes made through it are seen by the
    // next call into the matcher.
    PLOutCandidate& candidate(int32_t i)
    {
        void* pItem = nullptr;
        EXPECT_LE(0, utListGetItem(pl.hPOCandidates, i, &pItem));
        return *static_cast<PLOutCandidate*>(pItem);
    }

    // Sets the candidate's own Probability, which is a different value from the segment's
    // m_ProbSegment. The tests give falling Probability with rising index, so index 1 is the best
    // candidate, while the expected separations are worked out from m_ProbSegment.
    void place(int32_t i, PLSegment* s, int32_t prob)
    {
        PLOutCandidate& c = candidate(i);
        c.segment = s;
        c.Probability = prob;
        c.state = 1;
        c.Direction = VP_LEFT_TO_RIGHT;
    }

    // Runs the two steps in the order they need: DetermineFusion picks the best candidate and its
    // competitor, then vpplCandidateSeparation turns the pair into a value in thousandths. The
    // competitor may stay null, and the second step must accept that.
    int32_t separation(PLOutCandidate** ppCompetitor = nullptr)
    {
        PLOutCandidate* b = nullptr;
        PLOutCandidate* k = nullptr;
        EXPECT_EQ(0, DetermineFusion(&pl, &b, &k));
        double x = -1.0;
        double y = -1.0;
        int32_t sep = -1;
        EXPECT_EQ(0, vpplCandidateSeparation(&pl, &pl.flData, &x, &y, &sep, b, k));
        if (ppCompetitor != nullptr) {
            *ppCompetitor = k;
        }
        return sep;
    }

    VPTestContext ctx;
    PL pl{nullptr};
    PLSegment segs[5];
};

TEST_F(FusionDecision, ASingleCandidateHasNoCompetitor)
{
    place(1, &segs[0], 50000);
    EXPECT_EQ(PL_SEPARATION_NONE, separation());
}

TEST_F(FusionDecision, ACompetitorOfAQuarterTheProbabilityGives750)
{
    // Replaces the 300 from SetUp so that the ratio is a plain quarter: 1 - 200 / 800 = 0.75,
    // reported as 750. The candidate Probabilities 50000 and 10000 would give 800 instead, which
    // shows which pair of values counts.
    segs[2].drEvalRecord.m_ProbSegment = 200;
    place(1, &segs[0], 50000);
    place(2, &segs[2], 10000);
    PLOutCandidate* k = nullptr;
    EXPECT_EQ(750, separation(&k));
    EXPECT_EQ(&segs[2], k->segment);
}

TEST_F(FusionDecision, ALinkJoiningAtANodeOfTwoLinksIsChainedNotACompetitor)
{
    // The left node of link 2 is node 2, where link 1 ends. With only two links there the road has
    // no other way to go on, so the weaker candidate is a continuation and is skipped as a
    // competitor.
    segs[1].succCount[PL_NODE_LEFT] = 2;
    place(1, &segs[0], 50000);
    place(2, &segs[1], 20000);
    PLOutCandidate* k = nullptr;
    EXPECT_EQ(PL_SEPARATION_NONE, separation(&k));
    EXPECT_EQ(nullptr, k);
    // At a node of three links it connects only as the one exit towards a drivable link.
    segs[1].succCount[PL_NODE_LEFT] = 3;
    // With a third link at the node the driver had a choice, so link 2 now competes with link 1
    // although the two still touch.
    EXPECT_NE(PL_SEPARATION_NONE, separation());
    segs[1].exitCount[PL_NODE_LEFT] = 1;
    EXPECT_EQ(PL_SEPARATION_NONE, separation());
}

TEST_F(FusionDecision, TheSearchEndsAtTheSecondCompetitorAndTakesTheStrongerOne)
{
    place(1, &segs[0], 50000);
    place(2, &segs[2], 20000);  // 300
    place(3, &segs[3], 10000);  // 500
    // This segment has the highest m_ProbSegment of all, 900 against 800 for the best candidate.
    // Had the search reached it, the separation would be 0, so the result of 375 also proves that
    // the search stopped earlier.
    place(4, &segs[4], 5000);   // 900, never looked at
    PLOutCandidate* k = nullptr;
    const int32_t sep = separation(&k);
    // The stronger of the two competitors is chosen by m_ProbSegment, 500 against 300, although
    // its candidate Probability is the lower one.
    EXPECT_EQ(&segs[3], k->segment);
    EXPECT_EQ(375, sep);  // 1 - 500 / 800
}

TEST_F(FusionDecision, AStrongerCompetitorOrANonPositiveBestGiveZero)
{
    // Twice the 800 of the best candidate: 1 - 1600 / 800 would be -1, and the result is held at
    // 0.
    segs[2].drEvalRecord.m_ProbSegment = 1600;
    place(1, &segs[0], 50000);
    place(2, &segs[2], 20000);
    EXPECT_EQ(0, separation());
    // The best probability is the divisor of the ratio, so a value of 0 needs its own answer
    // instead of a division.
    segs[0].drEvalRecord.m_ProbSegment = 0;
    EXPECT_EQ(0, separation());
}

TEST_F(FusionDecision, FeedbackIsAllowedAwayFromJunctionsOnARegularRoad)
{
    place(1, &segs[0], 50000);
    PLOutCandidate& b = candidate(1);
    // The candidate travels left to right, so the end of the segment ahead is its right node. That
    // is why the right successor count matters below.
    b.distToSegmentEnd = 5000;
    EXPECT_EQ(1, vpplFeedbackAllowed(&b));
    // Too near the end for feedback as long as the node ahead may be a junction. Two links at that
    // node, set next, mean that the road simply goes on, and the same 1500 is then accepted.
    b.distToSegmentEnd = 1500;
    EXPECT_EQ(0, vpplFeedbackAllowed(&b));
    segs[0].succCount[PL_NODE_RIGHT] = 2;
    EXPECT_EQ(1, vpplFeedbackAllowed(&b));
    // The road type refuses feedback by itself, even with the harmless node ahead from the step
    // before.
    segs[0].typeA = 1;
    EXPECT_EQ(0, vpplFeedbackAllowed(&b));
    EXPECT_EQ(0, vpplFeedbackAllowed(nullptr));
}

// Decision table of the evaluator flags. The second argument, 600 in each row, is the separation
// that comes back unchanged when no code applies; otherwise 50, 444, 777 or 888 replaces it.
TEST(EvaluatorCodes, TheTableOfDecisions)
{
    struct Case {
        PLEvaluatorFlags f;  // X, e, x1, x2, s1, s2, s3
        int32_t expected;
    };
    // The rows also fix the precedence. With the exchange flag set, a decision that is confirmed
    // and has a result gives 444, the same confirmed result without a decision leaves 600, and a
    // result alone gives 777.
    const Case cases[] = {
        {{false, true, false, false, false, false, false}, 50},
        {{false, true, false, false, true, false, true}, 444},
        {{true, true, false, true, false, false, false}, 50},
        {{true, false, true, false, false, false, false}, 888},
        {{true, false, false, false, false, false, true}, 777},
        {{true, true, false, false, true, false, true}, 444},
        {{true, false, false, false, true, false, true}, 600},   // confirmed, no decision: unchanged
        {{true, true, false, false, false, true, true}, 50},
        {{true, false, false, false, false, false, false}, 600},
        {{false, false, false, false, false, false, false}, 600},
    };
    for (const Case& c : cases) {
        // The flags are printed in the column order of the table, so a failure inside the loop can
        // be traced to its row.
        EXPECT_EQ(c.expected, vpplEvaluatorSeparation(c.f, 600))
            << c.f.exchangeFlag << c.f.decision << c.f.exchanged << c.f.forced << c.f.confirmed << c.f.active
            << c.f.result;
    }
}

TEST(HeadingWeight, RisesOverTheFirst30CmPerSecond)
{
    EXPECT_DOUBLE_EQ(0.0, vpplHeadingWeight(10));
    // One third, not one half: the rise is no straight line from 0 at speed 10 to 1 at speed 30.
    EXPECT_DOUBLE_EQ(1.0 / 3.0, vpplHeadingWeight(20));
    EXPECT_DOUBLE_EQ(1.0, vpplHeadingWeight(30));
    // The weight has an upper end too and is back at 0 for a very high speed.
    EXPECT_DOUBLE_EQ(0.0, vpplHeadingWeight(20000));
}

TEST(HeadingAgreement, FallsToZeroAtAnEighthTurn)
{
    double d = 0.0;
    EXPECT_DOUBLE_EQ(1.0, vpplHeadingAgreement(90000, 90000, &d));
    // The plain difference is 337500, but the shorter way across north is 22500, and 1 - 22500 /
    // 45000 = 0.5.
    EXPECT_DOUBLE_EQ(0.5, vpplHeadingAgreement(10000, 347500, &d));  // across north: 22.5 degrees
    EXPECT_DOUBLE_EQ(0.5, d);
    // Beyond an eighth turn the agreement stays at a small floor of 0.005 instead of becoming
    // exactly 0 or negative.
    EXPECT_DOUBLE_EQ(0.005, vpplHeadingAgreement(0, 90000, &d));
}

TEST(LateralOffset, GrowsWithDriftAndShrinksWithSlowDrift)
{
    // The memo carries the last drift and the offset from call to call, so the steps below build
    // on one another and can't be reordered.
    PLLateralMemo m;
    EXPECT_EQ(0, vpplLateralOffsetStep(&m, 1000, 100, 600));
    // The drift changed by 600 - 100 = 500. Over the second argument of 1000 that is h = 0.5,
    // enough for the change to be added in full.
    EXPECT_EQ(500, vpplLateralOffsetStep(&m, 1000, 600, 600));  // h = 0.5: the drift adds
    EXPECT_EQ(500, m.copy);                                      // beyond half the road width
    // A change of 900 - 600 = 300 gives h = 0.3, which counts as slow: 500 - 300 x 0.3 = 410.
    EXPECT_EQ(410, vpplLateralOffsetStep(&m, 1000, 900, 600));  // h = 0.3 shrinks by 300 x 0.3
    EXPECT_EQ(0, vpplLateralOffsetStep(&m, 1000, -2000, 600));  // negative: cleared
    EXPECT_EQ(0, m.copy);
}

// Feeds the window with DR changes and a map heading that follows them exactly, then checks the
// correlation, the feedback made from it, and the restart off the road.
TEST(HeadingRegression, MapAndDRChangesThatMoveTogetherCorrelate)
{
    PLHeadingRegression w;
    vpplHeadingRegressionInit(&w);
    double map = 1.0;
    for (int i = 0; i < 20; ++i) {
        // The changes must vary, because a constant change has no variance and so no correlation.
        // The mix of 0.05 and -0.03 also keeps the map heading close to 1.0 over the 20 cycles.
        const double change = (i % 3 == 0) ? 0.05 : -0.03;
        map += change;
        vpplHeadingRegressionAdd(&w, change, map, false);
    }
    double r = 0.0;
    ASSERT_EQ(1, vpplHeadingRegressionCorrelation(&w, 1, &r));
    EXPECT_GT(r, 0.95);

    PLFeedback fb;
    PLFLData data;
    for (double& c : data.dr.adCovariance) {
        c = 10.0;
    }
    vpplHeadingRegressionFeedback(&w, 1, &fb, &data, false);
    EXPECT_NEAR(0.6 * r, fb.hdgWeight, 1e-12);
    // As r is above 0.95, 20 x (1 - r) is below 1 and the factor stays at 1, so the covariance
    // remains 10. It only widens for weaker correlations; r = 0.9 would double it.
    EXPECT_NEAR(10.0 * std::max(1.0, 20.0 * (1.0 - r)), fb.position.adCovariance[0], 1e-9);
    EXPECT_EQ(PL_FB_POS_NONE, fb.positionKind);

    // Off the road the window starts again; without ten cycles since the fix there is no result.
    ASSERT_EQ(0, vpplHeadingRegressionCorrelation(&w, 0, &r));
    EXPECT_EQ(0, w.cyclesSinceFix);
    EXPECT_EQ(0.0, w.sums[0]);
    // One cycle after the restart is far short of the ten that are needed, so the next call must
    // report no result.
    vpplHeadingRegressionAdd(&w, 0.05, 1.0, true);
    EXPECT_EQ(0, vpplHeadingRegressionCorrelation(&w, 1, &r));
    // With the map-error correction a missing correlation still gives the fixed weight.
    fb = PLFeedback();
    // The last argument switches on the map-error correction. It also brings in a position
    // feedback, which the call without it left at PL_FB_POS_NONE.
    vpplHeadingRegressionFeedback(&w, 1, &fb, &data, true);
    EXPECT_DOUBLE_EQ(0.48, fb.hdgWeight);
    EXPECT_EQ(PL_FB_POS_FUSE_MATCHED, fb.positionKind);
    EXPECT_EQ(PL_FB_HDG_FUSE, fb.hdgKind);
}

}  // namespace

namespace {

// Checks which values the feedback copies from the best candidate, and that a cycle without a
// valid distance leaves the old feedback alone.
TEST_F(FusionDecision, TheFeedbackTakesTheMapFieldsAndSeparationOfTheBestCandidate)
{
    place(1, &segs[0], 50000);
    PLOutCandidate& q = candidate(1);
    q.position[0] = 1100100;
    q.position[1] = 4800010;
    q.HeadingFromSegment = 90000;
    q.segmentLength = 10000;
    q.DistFromLeftNode = 2500;
    q.Direction = VP_RIGHT_TO_LEFT;
    PLFLData d;
    d.distValid = 0;
    // A marker value: it must survive the first update, which still returns 0 although it takes
    // nothing.
    pl.feedback.mapHeading = 5;
    ASSERT_EQ(0, vpPLUpdateFeedbackForFL(&pl, &d));
    EXPECT_EQ(5, pl.feedback.mapHeading);  // without a valid distance nothing is taken
    d.distValid = 1;
    d.drHdgValid = 1;
    d.dist = 300;
    ASSERT_EQ(0, vpPLUpdateFeedbackForFL(&pl, &d));
    EXPECT_EQ(90000, pl.feedback.mapHeading);
    EXPECT_EQ(2500, pl.feedback.mapReference);
    // Travel is from right to left, so the distance counts from the right node: 10000 - 2500 =
    // 7500. The reference stays measured from the left node.
    EXPECT_EQ(7500, pl.feedback.mapDistance);
    EXPECT_EQ(1100100, pl.feedback.position.i32Lon);
    EXPECT_EQ(PL_SEPARATION_NONE, pl.feedback.separation);
    EXPECT_EQ(PL_FB_HDG_NONE, pl.feedback.hdgKind);  // off the road: no heading from the road
}

// The confidence follows the separation of each fusion decision and keeps it through a cycle that
// makes none.
TEST_F(FusionDecision, TheCandidateConfidenceIsTheSeparationOfTheLastFusionDecision)
{
    EXPECT_EQ(0, pl.m_CandidateConfidence);
    place(1, &segs[0], 50000);
    PLFLData d;
    d.distValid = 1;
    d.drHdgValid = 1;
    d.dist = 300;
    ASSERT_EQ(0, vpPLUpdateFeedbackForFL(&pl, &d));
    EXPECT_EQ(PL_SEPARATION_NONE, pl.m_CandidateConfidence);
    segs[0].drEvalRecord.m_ProbSegment = 800;
    // From here on 800 stands against 200, so the next fusion decision gives 1 - 200 / 800 = 0.75.
    segs[2].drEvalRecord.m_ProbSegment = 200;
    place(2, &segs[2], 20000);
    ASSERT_EQ(0, vpPLUpdateFeedbackForFL(&pl, &d));
    EXPECT_EQ(750, pl.m_CandidateConfidence);
    // An invalid distance ends the update before a new decision. The 750 must stay, neither
    // cleared nor computed again.
    d.distValid = 0;
    ASSERT_EQ(0, vpPLUpdateFeedbackForFL(&pl, &d));
    EXPECT_EQ(750, pl.m_CandidateConfidence);
}

// Sets up the conditions for feedback on the road together: on-road state, fitting position and
// heading, enough distance to the segment end, and a DR position 100 away on a road 700 wide.
TEST_F(FusionDecision, OnTheRoadAFittingDRPositionGivesAWeightedPositionFeedback)
{
    place(1, &segs[0], 50000);
    PLOutCandidate& q = candidate(1);
    q.HeadingFromSegment = 90000;
    q.distToSegmentEnd = 5000;
    segs[0].drEvalRecord.kind = PL_EVAL_DR;
    segs[0].drEvalRecord.m_BestTravelDir = VP_LEFT_TO_RIGHT;
    segs[0].drEvalRecord.m_DistPosToSegment = 100;
    segs[0].drEvalRecord.subSegHeading = 90000;
    segs[0].roadWidth = 700;
    pl.onOffRoad.IsOnRoad = 1;
    pl.onOffRoad.InternalState = PL_ROAD_ON;
    pl.onOffRoad.drPosFit2 = 1;
    pl.onOffRoad.drHdgFit = 1;
    pl.flData.speed = pl.flData.prevSpeed = 1000;
    // The speed and heading callbacks deliver the same values as the sample below, so either
    // source leads to the same result.
    pl.flCallBacks.pfGetSpeed = [](FL*, int32_t* pSpeed, double* pVar) {
        *pSpeed = 1000;
        *pVar = 100.0;
        return 0;
    };
    pl.flCallBacks.pfGetDRHeading = [](FL*, int32_t* pHdg, double* pVar) {
        *pHdg = 91000;
        *pVar = 4.0e6;
        return 0;
    };
    // The copy takes over the DR position from SetUp; only the fields of this cycle are then
    // changed.
    PLFLData d = pl.flData;
    d.distValid = d.drHdgValid = d.speedValid = 1;
    d.dist = 1000;
    d.speed = 1000;
    d.drHdg = 91000;
    d.drHdgVar = 4.0e6;
    for (double& c : d.dr.adCovariance) {
        c = 100.0;
    }
    ASSERT_EQ(0, vpPLUpdateFeedbackForFL(&pl, &d));
    EXPECT_EQ(PL_FB_POS_FUSE_MATCHED, pl.feedback.positionKind);
    EXPECT_EQ(segs[0].drEvalRecord.projectedPoint[0], pl.feedback.position.i32Lat);
    EXPECT_GT(pl.feedback.position.adCovariance[0], 0.0);
    EXPECT_EQ(PL_FB_HDG_FUSE, pl.feedback.hdgKind);
    EXPECT_EQ(90000, pl.feedback.heading);
    // The headings 90000 and 91000 differ by 1000, so the agreement is 1 - 1000 / 45000, about
    // 0.978. A quarter of that gives a weight of about 0.244.
    EXPECT_NEAR(0.25 * (1.0 - 1000.0 / 45000.0), pl.feedback.hdgWeight, 1e-9);
    // The cycle drove 1000, yet the counter must read 0 because this cycle gave feedback.
    EXPECT_EQ(0, pl.distSinceFeedback);
}

}  // namespace
