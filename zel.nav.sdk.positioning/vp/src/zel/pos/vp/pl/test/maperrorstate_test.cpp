// MapErrorStateEval: the survey of attribute-2 candidates, the four states driven by distance and
// GNSS, and the promotion with its distance rules.
#include <gtest/gtest.h>

#include "evaluatortest.h"
#include "zel/pos/vp/pl/maperroreval.h"

namespace {

using evaltest::EvaluatorTest;
using vpdrive::RoadNetwork;

constexpr double kCycleDistance = 500.0;  // cm

class MapErrorState : public EvaluatorTest {
protected:
    void SetUp() override
    {
        EvaluatorTest::SetUp();
        fl.kf.distance.dCycleDistance = kCycleDistance;
        attr2 = seg(2);
        attr2->attr26 = 1;
        plain = seg(6);
        pl.flData.dr.i32Lon = RoadNetwork::node(1).lon + 100;
        pl.flData.dr.i32Lat = RoadNetwork::node(1).lat;
    }
    int32_t cycle(bool bGnss)
    {
        pl.flData.gpsTime = bGnss ? 1000 : 0;
        return eval.evaluate(&pl, pl.hPOCandidates);
    }
    void cycles(int n, bool bGnss)
    {
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(0, cycle(bGnss));
        }
    }
    /// Into state 3 with a candidate that cannot be promoted (probability 350).
    void driveToActive()
    {
        place(1, attr2, 350);
        cycles(6, true);
        ASSERT_EQ(MapErrorStateEval::kStateWatching, eval.getState());
        cycles(13, false);
        ASSERT_EQ(MapErrorStateEval::kStateActive, eval.getState());
        ASSERT_FALSE(eval.isExchanged());
    }

    MapErrorStateEval eval;
    PLSegment* attr2 = nullptr;
    PLSegment* plain = nullptr;
};

TEST_F(MapErrorState, DistanceAndGnssDriveTheStatesAndTheActiveStatePromotes)
{
    PLOutCandidate* head = place(1, plain, 700);
    PLOutCandidate* a = place(2, attr2, 600);
    cycles(2, true);
    EXPECT_EQ(MapErrorStateEval::kStateIdle, eval.getState());
    EXPECT_DOUBLE_EQ(1000.0, eval.getDistance());
    cycles(1, true);  // 1500 cm
    EXPECT_EQ(MapErrorStateEval::kStateGnss, eval.getState());
    EXPECT_EQ(1, eval.getAttribute2Count());
    EXPECT_EQ(1, eval.getOtherCount());
    EXPECT_FALSE(eval.hasCorrection());
    cycles(3, true);  // another 1500 cm
    EXPECT_EQ(MapErrorStateEval::kStateWatching, eval.getState());
    cycles(20, true);  // stays while GNSS arrives
    EXPECT_EQ(MapErrorStateEval::kStateWatching, eval.getState());
    EXPECT_DOUBLE_EQ(0.0, eval.getDistance());

    cycles(10, false);  // GNSS still counts as recent
    EXPECT_TRUE(eval.isGnssRecent());
    EXPECT_EQ(MapErrorStateEval::kStateWatching, eval.getState());
    cycles(2, false);  // the eleventh and twelfth cycle without GNSS: 1000 cm
    EXPECT_FALSE(eval.isGnssRecent());
    EXPECT_EQ(MapErrorStateEval::kStateWatching, eval.getState());
    EXPECT_EQ(head, candidate(1));
    cycles(1, false);  // 1500 cm: active, and the attribute-2 candidate takes the head
    EXPECT_EQ(MapErrorStateEval::kStateActive, eval.getState());
    EXPECT_TRUE(eval.isActive());
    EXPECT_TRUE(eval.isExchanged());
    EXPECT_EQ(1, pl.candidateExchanged);
    EXPECT_EQ(a, candidate(1));
    EXPECT_EQ(head, candidate(2));
    EXPECT_EQ(700, a->Probability);
    EXPECT_EQ(600, head->Probability);

    // The next cycle finds the head on attribute 2 and confirms it; the first GNSS position
    // moves back to state 2 at once.
    pl.candidateExchanged = 0;
    cycles(1, false);
    EXPECT_TRUE(eval.isHeadOnAttribute2());
    EXPECT_TRUE(eval.isExchanged());
    EXPECT_EQ(1, pl.candidateExchanged);
    EXPECT_EQ(a, candidate(1));
    cycles(1, true);
    EXPECT_EQ(MapErrorStateEval::kStateWatching, eval.getState());
    EXPECT_FALSE(eval.isExchanged());
}

TEST_F(MapErrorState, WithoutAttributeTwoCandidatesTheActiveStateFallsBack)
{
    driveToActive();
    candidate(1)->segment = plain;
    candidate(1)->segmentID = VPDBId(plain->linkId);
    cycles(1, false);
    EXPECT_EQ(MapErrorStateEval::kStateIdle, eval.getState());
    EXPECT_EQ(0, eval.getAttribute2Count());
}

// In state 3 a candidate far from the DR position is promoted only when nothing but attribute-2
// candidates were counted and it lies within 150 m; otherwise the machine falls back to state 0.
TEST_F(MapErrorState, ThePromotionDistanceRules)
{
    struct Case {
        int32_t latOffset;  // 1e-5 degree, 111 cm each
        bool otherCounted;
        bool promoted;
    };
    const Case cases[] = {
        {81, true, true},     // 9000 cm: always
        {108, false, true},   // 12000 cm with only attribute-2 candidates
        {108, true, false},   // 12000 cm and another candidate counted
        {144, false, false},  // 16000 cm
    };
    for (const Case& c : cases) {
        eval.reset();
        pl.candidateExchanged = 0;
        driveToActive();
        // The head on attribute 2 is passed over for its heading; candidate 2 is the one.
        PLOutCandidate* head = place(1, attr2, 700);
        head->HeadingFromFL = 130000;
        PLOutCandidate* a = place(2, attr2, 600);
        a->position[1] += c.latOffset;
        if (c.otherCounted) {
            place(3, plain, 400);
        } else {
            candidate(3)->segment = nullptr;
        }
        cycles(1, false);
        EXPECT_EQ(c.promoted, candidate(1) == a) << c.latOffset << " " << c.otherCounted;
        EXPECT_EQ(c.promoted, eval.isExchanged());
        EXPECT_EQ(c.promoted ? 1 : 0, pl.candidateExchanged);
        EXPECT_EQ(c.promoted ? MapErrorStateEval::kStateActive : MapErrorStateEval::kStateIdle, eval.getState());
        place(1, attr2, 350);
        place(2, attr2, 350);
        candidate(3)->segment = nullptr;
    }
}

TEST_F(MapErrorState, ThePromotionPassesOverUnsuitableCandidates)
{
    driveToActive();
    PLOutCandidate* head = place(1, plain, 900);
    PLOutCandidate* turned = place(2, attr2, 800);
    turned->HeadingFromFL = 120000;  // 30000 off its segment
    place(3, attr2, 350);            // too improbable
    PLOutCandidate* good = place(4, attr2, 500);
    good->HeadingFromFL = 90000 + 29999;
    cycles(1, false);
    EXPECT_EQ(good, candidate(1));
    EXPECT_EQ(900, good->Probability);
    EXPECT_EQ(500, head->Probability);
    EXPECT_EQ(turned, candidate(2));  // the former head goes where 500 belongs
    EXPECT_EQ(head, candidate(3));
}

TEST_F(MapErrorState, AnAttributeTwoCandidateLeadingToAnEarlierOneEndsTheSurvey)
{
    // Link 3 starts at node 3, the node ahead of a candidate on link 2 going east.
    PLSegment* ahead = seg(3);
    place(1, ahead, 700);
    place(2, attr2, 600, 0);
    cycles(1, true);
    EXPECT_EQ(0, eval.getAttribute2Count());
    EXPECT_EQ(1, eval.getOtherCount());
    EXPECT_TRUE(eval.leadsToEarlierCandidate(&pl, *attr2, 0));
    EXPECT_FALSE(eval.leadsToEarlierCandidate(&pl, *attr2, 1));  // node 2 behind it
    EXPECT_FALSE(eval.leadsToEarlierCandidate(&pl, *attr2, 2));

    // Going west the candidate does not lead there; an attribute-2 link ahead is no earlier one.
    place(2, attr2, 600, 1);
    cycles(1, true);
    EXPECT_EQ(1, eval.getAttribute2Count());
    EXPECT_FALSE(eval.hasCorrection());
    place(1, seg(1), 700);
    seg(1)->attr26 = 1;
    place(2, attr2, 600, 1);
    cycles(1, true);
    EXPECT_EQ(2, eval.getAttribute2Count());
    EXPECT_TRUE(eval.isHeadOnAttribute2());
    EXPECT_TRUE(eval.hasCorrection());
}

TEST_F(MapErrorState, OffRoadNothingIsCountedAndResetClearsEverything)
{
    place(1, attr2, 600);
    cycles(3, true);
    ASSERT_EQ(MapErrorStateEval::kStateGnss, eval.getState());
    pl.onOffRoad.IsOnRoad = 0;
    cycles(1, true);
    EXPECT_EQ(0, eval.getAttribute2Count());
    EXPECT_EQ(MapErrorStateEval::kStateGnss, eval.getState());
    eval.reset();
    EXPECT_EQ(MapErrorStateEval::kStateIdle, eval.getState());
    EXPECT_FALSE(eval.isGnssRecent());
    EXPECT_EQ(0, eval.getCyclesWithoutGnss());
    EXPECT_DOUBLE_EQ(0.0, eval.getDistance());
    EXPECT_EQ(0, eval.evaluate(nullptr, nullptr));
}

}  // namespace
