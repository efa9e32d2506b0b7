// Map-matcher on/off-road state: the state setter, the initial values, the DR monitor, the state
// machine of the cycle with its DR and replacement candidates, the DR start position and the
// roundabout exchange.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "utlist.h"
#include "vpdrive/roadnetwork.h"
#include "vptestcontext.h"
#include "zel/pos/vp/geometry/vpgeometry.h"
#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vppl.h"
#include "zel/pos/vp/vpplonroad.h"
#include "zel/pos/vp/vpplonroadstatus.h"
#include "zel/pos/vp/vpplout.h"
#include "zel/pos/vp/vpplpool.h"
#include "zel/pos/vp/vpplsegment.h"

using namespace vp_test;
using vpdrive::RoadNetwork;

namespace {

std::vector<std::string> monitorTexts(size_t from)
{
    std::vector<std::string> out;
    const auto& entries = UnlistedErrors::entries();
    for (size_t i = from; i < entries.size(); ++i) {
        out.push_back(entries[i].text);
    }
    return out;
}

TEST(OnOffRoadState, TheSetterKeepsThePreviousStateAndTheOnRoadFlag)
{
    OnOffRoad s;
    s.distanceSums[0] = 55;
    struct Case {
        int32_t state;
        uint8_t onRoad;
        int32_t previous;
    };
    for (const Case& c : {Case{PL_ROAD_LEAVING_OFF, 0, PL_ROAD_OFF}, Case{PL_ROAD_ON, 1, PL_ROAD_LEAVING_OFF},
                          Case{PL_ROAD_ON_CHECK, 1, PL_ROAD_ON}, Case{PL_ROAD_ON_CHECK, 1, PL_ROAD_ON}}) {
        vpplSetOnOffRoadState(&s, c.state);
        EXPECT_EQ(c.onRoad, s.IsOnRoad);
        EXPECT_EQ(c.previous, s.previousState);
    }
    EXPECT_EQ(55, s.distanceSums[0]);
    EXPECT_EQ(PL_ROAD_ON_CHECK, vpplSetOnOffRoadState(&s, PL_ROAD_OFF));
    EXPECT_EQ(0, s.distanceSums[0]);
    s.totalDistance = 900;
    s.DRPosStart[0] = 7;
    s.DistanceOnRoad = 300;
    vpplOnOffRoadInit(&s);
    EXPECT_EQ(0, s.DistanceOnRoad);
    EXPECT_EQ(900, s.totalDistance);
    EXPECT_EQ(7, s.DRPosStart[0]);
}

TEST(OnOffRoadState, TheDRMonitorComesOnRoadWithAConfidentFitAndLeavesBeyondTwiceTheThreshold)
{
    UnlistedErrors errors;
    OnOffRoad s;
    s.drOnRoad = 0;
    const int32_t t = 1000;
    const int32_t p95 = 973;  // 0.95
    size_t seen = UnlistedErrors::entries().size();
    vpplDRMonitor(&s, t, 500, p95);
    EXPECT_EQ((std::vector<std::string>{"DR NEW POTENTIAL OFFROAD  -> ONROAD", "DR NEW FINAL OFFROAD  -> ONROAD"}),
              monitorTexts(seen));
    EXPECT_EQ(1, s.drOnRoad);
    EXPECT_EQ(1, s.drPosFit);
    EXPECT_EQ(1, s.drPosFit2);
    EXPECT_EQ(1, s.drHdgFit);
    seen = UnlistedErrors::entries().size();
    vpplDRMonitor(&s, t, 1800, p95);
    EXPECT_TRUE(monitorTexts(seen).empty());
    EXPECT_EQ(1, s.drOnRoad);
    EXPECT_EQ(0, s.drPosFit);  // beyond 1.2 times the threshold
    vpplDRMonitor(&s, t, 2100, p95);
    EXPECT_EQ((std::vector<std::string>{"DR NEW ONROAD  -> OFFROAD"}), monitorTexts(seen));
    EXPECT_EQ(0, s.drOnRoad);
    // A weak candidate never confirms: only the potential entry, and no heading fit.
    seen = UnlistedErrors::entries().size();
    vpplDRMonitor(&s, t, 200, 600);
    EXPECT_EQ((std::vector<std::string>{"DR NEW POTENTIAL OFFROAD  -> ONROAD"}), monitorTexts(seen));
    EXPECT_EQ(0, s.drOnRoad);
    EXPECT_EQ(0, s.drHdgFit);
    // A road without a width leaves the monitor as it is.
    seen = UnlistedErrors::entries().size();
    vpplDRMonitor(&s, VP_INVALID_VALUE, 200, p95);
    EXPECT_TRUE(monitorTexts(seen).empty());
    EXPECT_EQ(0, s.drOnRoad);
}

// A PL on link 1 of the test network: the DR position 2 m north of the link, heading east, 10 m
// driven in the cycle; candidate 1 on link 1 with a positive probability.
class OnRoadDecision : public ::testing::Test {
protected:
    static constexpr int32_t kLon = 1100200;
    static constexpr int32_t kLat = 4800002;

    void SetUp() override
    {
        network.setSegmentAdder(vpPLPoolAddPLSeg);
        network.install();
        ASSERT_EQ(0, vpPLCreate(&pl, &ctx.utilities, nullptr, nullptr));
        ASSERT_EQ(0, vpPLPoolAddPLSeg(&pl, RoadNetwork::linkId(1), pl.lPool));
        PLFLData& fl = pl.flData;
        fl.drPosValid = 1;
        fl.dr = FLPositionInfo{kLon, kLat, {4.0, 0.0, 0.0, 4.0}};
        fl.drPosCopy[0] = kLon;
        fl.drPosCopy[1] = kLat;
        fl.drInfo[0] = fl.drInfo[2] = 0.25f;
        fl.drHdgValid = 1;
        fl.drHdg = 90000;
        fl.drHdgVarW = 1.0e8;
        fl.distValid = 1;
        fl.dist = 1000;
        pl.bProbUpdate = 1;
        ASSERT_EQ(0, vpPLPoolUpdateSegmentProbs(&pl, 0));
        const float ratios[3] = {0.33f, 0.65f, 0.65f};
        std::copy(ratios, ratios + 3, pl.onOffRoad.ratios);
        pl.totalProb = 65536;
        pl.candProbSum = pl.prevCandProbSum = pl.bestCandProb = 30000;
        PLOutCandidate& c = candidate(1);
        c.segment = link1();
        c.segmentID = VPDBId(link1()->linkId);
        c.Probability = 30000;
        c.state = 1;
        c.Direction = VP_LEFT_TO_RIGHT;
        c.HeadingFromFL = c.HeadingFromSegment = 90000;
        c.position[0] = kLon;
        c.position[1] = 4800000;
    }
    void TearDown() override
    {
        for (int32_t i = 1; i <= PL_CANDIDATE_COUNT; ++i) {
            candidate(i).segment = nullptr;
        }
        EXPECT_EQ(0, vpPLDestroy(&pl));
    }

    PLSegment* link1()
    {
        void* p = nullptr;
        return utListGetItem(pl.lPool, 1, &p) < 0 ? nullptr : static_cast<PLSegment*>(p);
    }
    PLOutCandidate& candidate(int32_t i)
    {
        void* p = nullptr;
        EXPECT_LE(0, utListGetItem(pl.hPOCandidates, i, &p));
        return *static_cast<PLOutCandidate*>(p);
    }
    void enter(int32_t state, float p)
    {
        vpplSetOnOffRoadState(&pl.onOffRoad, state);
        pl.probRatio = p;
    }
    int decide() { return vpplDetermineOnRoadStatus(&pl, &pl.flData); }

    VPTestContext ctx;
    RoadNetwork network;
    PL pl{nullptr};
};

TEST_F(OnRoadDecision, FromTheOnRoadStateTheRatioCapturesTheDRStartOrBeginsTheCheck)
{
    struct Case {
        float p;
        int32_t state;
        int32_t previous;
        uint8_t drValid;
        int32_t distanceOnRoad;
    };
    for (const Case& c : {Case{0.50f, PL_ROAD_ON_DR_START, PL_ROAD_ON, 1, 0},
                          Case{0.30f, PL_ROAD_ON_CHECK, PL_ROAD_ON_DR_START, 1, 0},
                          Case{0.70f, PL_ROAD_ON, PL_ROAD_OFF, 0, 1000}}) {
        pl.onOffRoad = OnOffRoad();
        pl.onOffRoad.ratios[0] = 0.33f;
        pl.onOffRoad.ratios[1] = 0.65f;
        enter(PL_ROAD_ON, c.p);
        ASSERT_EQ(0, decide()) << c.p;
        EXPECT_EQ(c.state, pl.onOffRoad.InternalState) << c.p;
        EXPECT_EQ(c.previous, pl.onOffRoad.previousState) << c.p;
        EXPECT_EQ(c.drValid, pl.onOffRoad.DRValid) << c.p;
        EXPECT_EQ(c.distanceOnRoad, pl.onOffRoad.DistanceOnRoad) << c.p;
        if (c.drValid != 0) {
            EXPECT_EQ(kLon, pl.onOffRoad.DRPosStart[0]);
            EXPECT_EQ(kLat, pl.onOffRoad.DRPosStart[1]);
            EXPECT_EQ(VPDBId(RoadNetwork::linkId(1)), pl.onOffRoad.lastOnRoadSeg.segmentID);
        }
        // Under check the flag is left clear at the end of the call.
        EXPECT_EQ(c.state == PL_ROAD_ON_CHECK ? 0 : 1, pl.onOffRoad.IsOnRoad) << c.p;
        EXPECT_EQ(90000, candidate(1).HeadingFromFL);
        EXPECT_EQ(1000, candidate(1).DistanceFromFL);
    }
}

TEST_F(OnRoadDecision, TheOnRoadDistanceStopsGrowingAbove399999)
{
    enter(PL_ROAD_ON, 0.70f);
    pl.onOffRoad.DistanceOnRoad = 399999;
    ASSERT_EQ(0, decide());
    EXPECT_EQ(400999, pl.onOffRoad.DistanceOnRoad);
    ASSERT_EQ(0, decide());
    EXPECT_EQ(400999, pl.onOffRoad.DistanceOnRoad);
    EXPECT_EQ(2000, pl.onOffRoad.state3Distance);
}

// Candidate 1's segment counts the distance of every cycle that starts on road with a valid
// distance, reversing included; off road or without a distance it stays as it is.
TEST_F(OnRoadDecision, TheLeadingSegmentCountsTheDistanceDrivenOnRoad)
{
    struct Case {
        int32_t state;
        float p;
        uint8_t distValid;
        int32_t dist;
        int32_t counted;
    };
    EXPECT_EQ(0, link1()->onRoadDistance);  // nothing driven on a new segment
    for (const Case& c : {Case{PL_ROAD_ON, 0.70f, 1, 1000, 1000}, Case{PL_ROAD_ON, 0.70f, 1, -400, -400},
                          Case{PL_ROAD_ON_CHECK, 0.50f, 1, 1000, 1000}, Case{PL_ROAD_ON, 0.70f, 0, 1000, 0},
                          Case{PL_ROAD_OFF, 0.10f, 1, 1000, 0}, Case{PL_ROAD_LEAVING_OFF, 0.50f, 1, 1000, 0}}) {
        pl.onOffRoad = OnOffRoad();
        pl.onOffRoad.ratios[0] = 0.33f;
        pl.onOffRoad.ratios[1] = 0.65f;
        enter(c.state, c.p);
        pl.flData.distValid = c.distValid;
        pl.flData.dist = c.dist;
        PLSegment* segment = link1();
        ASSERT_NE(nullptr, segment);
        segment->onRoadDistance = 0;
        ASSERT_EQ(0, decide()) << c.state << " " << c.dist;
        EXPECT_EQ(c.counted, segment->onRoadDistance) << c.state << " " << c.distValid << " " << c.dist;
    }
    // It grows over the cycles.
    pl.onOffRoad = OnOffRoad();
    enter(PL_ROAD_ON, 0.70f);
    pl.flData.distValid = 1;
    pl.flData.dist = 1000;
    link1()->onRoadDistance = 0;
    ASSERT_EQ(0, decide());
    ASSERT_EQ(0, decide());
    EXPECT_EQ(2000, link1()->onRoadDistance);
}

TEST_F(OnRoadDecision, LeavingOffRoadWaitsUntilTheEvidenceMakesUpTheDifference)
{
    enter(PL_ROAD_LEAVING_OFF, 0.8f);
    OnOffRoad& o = pl.onOffRoad;
    o.counterB = 5000;
    o.DistanceUnkOff = 5000;
    pl.flData.dist = 0;  // nothing driven: B stays 5000 and no evidence is gained
    ASSERT_EQ(0, decide());
    EXPECT_EQ(PL_ROAD_LEAVING_OFF, o.InternalState);
    EXPECT_EQ(0u, o.evidence);
    o.evidence = 5000;  // 5000 + 5000 is not above 4 x 2500
    ASSERT_EQ(0, decide());
    EXPECT_EQ(PL_ROAD_LEAVING_OFF, o.InternalState);
    o.evidence = 5001;
    ASSERT_EQ(0, decide());
    EXPECT_EQ(PL_ROAD_ON, o.InternalState);
    EXPECT_EQ(PL_ROAD_LEAVING_OFF, o.previousState);
    EXPECT_EQ(1, o.IsOnRoad);
    // The pool was replaced by the DR matches: candidate 1 is link 1 again.
    EXPECT_EQ(VPDBId(RoadNetwork::linkId(1)), candidate(1).segmentID);
    EXPECT_EQ(1, candidate(1).state);
}

TEST_F(OnRoadDecision, DrivingAlongTheRoadInState4GainsEvidence)
{
    enter(PL_ROAD_LEAVING_OFF, 0.8f);
    ASSERT_EQ(0, decide());
    // 10 m along the best probe segment, 2 m off it: k = 15 limited to 5, n = 1.
    EXPECT_EQ(5000u, pl.onOffRoad.evidence);
    EXPECT_EQ(1000u, pl.onOffRoad.counterB);
    EXPECT_EQ(1000u, pl.onOffRoad.DistanceUnkOff);
    // A low ratio returns to off road and drops the evidence.
    pl.probRatio = 0.2f;
    ASSERT_EQ(0, decide());
    EXPECT_EQ(PL_ROAD_OFF, pl.onOffRoad.InternalState);
    EXPECT_EQ(0u, pl.onOffRoad.evidence);
}

TEST_F(OnRoadDecision, UnderCheckWithoutADRSegmentAndCandidateOneFarAwayTheVehicleLeavesTheRoad)
{
    ASSERT_EQ(0, vpPLPoolClear(&pl, pl.lPool));
    PLSegment K;
    K.linkId = RoadNetwork::linkId(2);
    K.drEvalRecord.m_DistPosToSegment = 2500;
    candidate(1).segment = &K;
    enter(PL_ROAD_ON_CHECK, 0.5f);
    pl.onOffRoad.lateralRef = 200;
    pl.onOffRoad.lateralSide = 1;
    pl.onOffRoad.DistanceOnRoad = 3000;
    ASSERT_EQ(0, decide());
    EXPECT_EQ(PL_ROAD_OFF, pl.onOffRoad.InternalState);
    EXPECT_EQ(PL_ROAD_ON_CHECK, pl.onOffRoad.previousState);
    EXPECT_EQ(6, pl.feedback.reason);
    EXPECT_EQ(0, pl.onOffRoad.DistanceOnRoad);
    EXPECT_EQ(0, pl.onOffRoad.IsOnRoad);
    // Within t of the reference candidate 1 replaces itself and the check goes on.
    enter(PL_ROAD_ON_CHECK, 0.5f);
    pl.feedback.reason = 0;
    K.drEvalRecord.m_DistPosToSegment = 1100;
    K.drEvalRecord.m_BestTravelDir = VP_LEFT_TO_RIGHT;
    K.drEvalRecord.projectedPoint[0] = 4800011;
    K.drEvalRecord.projectedPoint[1] = 1100200;
    candidate(1).segment = &K;
    candidate(1).Probability = 30000;
    ASSERT_EQ(0, decide());
    EXPECT_EQ(PL_ROAD_ON_CHECK, pl.onOffRoad.InternalState);
    EXPECT_EQ(0, pl.feedback.reason);
    EXPECT_EQ(3, candidate(1).slotKind);
    EXPECT_EQ(1, candidate(1).travelValue);
    EXPECT_EQ(&K, candidate(1).segment);
    EXPECT_EQ(4800011, candidate(1).position[1]);
    EXPECT_FLOAT_EQ(9.0f, pl.posFactorOnRoadSq);
    candidate(1).segment = nullptr;
}

// A segment that the DR rating did not reach in this cycle has no foot point: it replaces nothing
// (a replacement would sit at the unset point, which reads as latitude 0, longitude -10 degrees).
TEST_F(OnRoadDecision, UnderCheckASegmentWithoutAFootPointReplacesNothing)
{
    ASSERT_EQ(0, vpPLPoolClear(&pl, pl.lPool));
    PLSegment K;
    K.linkId = RoadNetwork::linkId(2);
    K.drEvalRecord.m_DistPosToSegment = 1100;
    K.drEvalRecord.m_BestTravelDir = VP_LEFT_TO_RIGHT;
    candidate(1).segment = &K;
    enter(PL_ROAD_ON_CHECK, 0.5f);
    pl.onOffRoad.lateralRef = 200;
    pl.onOffRoad.lateralSide = 1;
    ASSERT_EQ(0, decide());
    EXPECT_EQ(PL_ROAD_ON_CHECK, pl.onOffRoad.InternalState);
    EXPECT_NE(3, candidate(1).slotKind);
    EXPECT_NE(VP_INVALID_VALUE, candidate(1).position[0]);
    EXPECT_NE(VP_INVALID_VALUE, candidate(1).position[1]);
    candidate(1).segment = nullptr;
}

TEST_F(OnRoadDecision, UnderCheckNearTheBestDRSegmentWithAHighRatioReturnsOnRoad)
{
    enter(PL_ROAD_ON_CHECK, 0.9f);
    pl.onOffRoad.lateralRef = 200;
    pl.onOffRoad.lateralSide = 1;
    ASSERT_EQ(0, decide());
    EXPECT_EQ(PL_ROAD_ON, pl.onOffRoad.InternalState);
    EXPECT_EQ(PL_ROAD_ON_CHECK, pl.onOffRoad.previousState);
    // Candidate 1 is the replacement at the DR foot point on link 1, its probability kept.
    const PLOutCandidate& c = candidate(1);
    EXPECT_EQ(VPDBId(RoadNetwork::linkId(1)), c.segmentID);
    EXPECT_EQ(3, c.slotKind);
    EXPECT_EQ(1, c.travelValue);
    EXPECT_EQ(link1()->drEvalRecord.projectedPoint[0], c.position[1]);
    EXPECT_GE(c.Probability, 30000);
}

TEST_F(OnRoadDecision, WithoutProbabilityTheStateFallsToOffRoadAndTheDRCandidateLeads)
{
    enter(PL_ROAD_ON, 0.70f);
    pl.totalProb = 0;
    ASSERT_EQ(0, decide());
    EXPECT_EQ(PL_ROAD_OFF, pl.onOffRoad.InternalState);
    EXPECT_EQ(PL_ROAD_ON, pl.onOffRoad.previousState);
    const PLOutCandidate& c = candidate(1);
    EXPECT_EQ(kLon, c.position[0]);
    EXPECT_EQ(kLat, c.position[1]);
    EXPECT_EQ(0, c.state);
    EXPECT_EQ(0, c.travelValue);
    EXPECT_EQ(static_cast<int32_t>(30000 / 0.70f), c.Probability);
    EXPECT_EQ(30000, candidate(2).Probability);  // the old candidate 1
    EXPECT_EQ(PL_CANDIDATE_COUNT, utListSize(pl.hPOCandidates));
    // Off road the exchange memo is cleared.
    EXPECT_EQ(nullptr, pl.exchangeSeg[0]);
    EXPECT_EQ(2, pl.exchangeDir[1]);
}

TEST_F(OnRoadDecision, TheDRCandidateProbabilityFollowsTheRatio)
{
    struct Case {
        float p;
        int32_t best;
        int32_t expected;
    };
    for (const Case& c : {Case{0.95f, 900, 1000}, Case{0.05f, 900, 9000}, Case{0.5f, 900, 1800}, Case{0.5f, 0, 0x8000}}) {
        pl.onOffRoad = OnOffRoad();
        pl.onOffRoad.ratios[0] = 0.33f;
        pl.onOffRoad.ratios[1] = 0.99f;
        enter(PL_ROAD_OFF, c.p);
        pl.bestCandProb = c.best;
        ASSERT_EQ(0, decide());
        EXPECT_EQ(c.expected, candidate(1).Probability) << c.p << " " << c.best;
        void* p = nullptr;
        ASSERT_LE(0, utListRemoveItem(pl.hPOCandidates, 1, &p));
        ASSERT_LE(0, utListInsertHandle(pl.hPOCandidates, -1, p));
    }
}

TEST_F(OnRoadDecision, TheBestSegmentsOfThePool)
{
    ASSERT_EQ(0, vpPLPoolAddPLSeg(&pl, RoadNetwork::linkId(6), pl.lPool));
    ASSERT_EQ(0, vpPLPoolUpdateSegmentProbs(&pl, 0));
    PLSegment* check = nullptr;
    PLSegment* probe = nullptr;
    vpplSelectBestSegments(&pl, pl.lPool, &check, &probe);
    // Link 1 lies 2 m from the DR position, link 6 (road B) 28 m.
    EXPECT_EQ(link1(), pl.onRoadBestSeg[PL_BEST_POSITION_SEG]);
    EXPECT_EQ(probe, pl.onRoadBestSeg[PL_BEST_PROBE_SEG]);
    EXPECT_EQ(link1(), check);
    // On road with a ratio not below r1 there is no check segment.
    enter(PL_ROAD_ON, 0.5f);
    vpplSelectBestSegments(&pl, pl.lPool, &check, &probe);
    EXPECT_EQ(nullptr, check);
    vpplSelectBestSegments(&pl, nullptr, &check, &probe);
    EXPECT_EQ(nullptr, probe);
    EXPECT_EQ(nullptr, pl.onRoadBestSeg[PL_BEST_POSITION_SEG]);
}

TEST_F(OnRoadDecision, TheDRStartAsFeedbackPosition)
{
    FLPositionInfo out{};
    int iResult = vpplDRFeedbackPosition(&pl, &out);
    EXPECT_EQ(VP_ERR_SIG_PL, NumberOf(iResult));
    EXPECT_EQ(-1.0, out.adCovariance[0]);
    EXPECT_EQ(-1.0, out.adCovariance[3]);
    pl.onOffRoad.DRValid = 1;
    pl.onOffRoad.DRPosStart[0] = 1100100;
    pl.onOffRoad.DRPosStart[1] = 4800001;
    pl.cosLat = 0.5f;
    ASSERT_EQ(0, vpplDRFeedbackPosition(&pl, &out));
    EXPECT_EQ(1100100, out.i32Lon);
    EXPECT_EQ(4800001, out.i32Lat);
    EXPECT_EQ(4.0, out.adCovariance[0]);  // the DR variances are smaller
    EXPECT_EQ(4.0, out.adCovariance[3]);
    EXPECT_EQ(0.0, out.adCovariance[1]);
    pl.flData.dr.adCovariance[0] = -1.0;  // DR not valid: the fixed variances
    ASSERT_EQ(0, vpplDRFeedbackPosition(&pl, &out));
    EXPECT_EQ(500.0, out.adCovariance[0]);
    EXPECT_EQ(2000.0, out.adCovariance[3]);
}

DRDeltaInfo g_Deltas[2];
int32_t g_DeltaCount = 0;
int deltas(FL*, DRDeltaInfo** ppDeltas, int32_t* pCount)
{
    *ppDeltas = g_Deltas;
    *pCount = g_DeltaCount;
    return 0;
}

TEST_F(OnRoadDecision, TheDRDisplacementOfTheCycle)
{
    pl.flCallBacks.pfGetDRDeltaInfo = deltas;
    pl.cosLat = 0.5f;
    g_Deltas[0] = DRDeltaInfo{0, 0.0, 0, 1000};
    g_Deltas[1] = DRDeltaInfo{0, 1.5707963267948966, 9000, 1000};
    g_DeltaCount = 1;
    PLFLData d;
    int32_t dLat = -1;
    int32_t dLon = -1;
    ASSERT_EQ(0, vpplDRDisplacement(&pl, &d, &dLat, &dLon));  // no previous heading
    EXPECT_EQ(0, dLat);
    EXPECT_EQ(0, dLon);
    d.prevDrHdgValid = 1;
    d.prevDrHdg = 0;
    ASSERT_EQ(0, vpplDRDisplacement(&pl, &d, &dLat, &dLon));
    EXPECT_EQ(9, dLat);  // 8.98 rounded
    EXPECT_EQ(0, dLon);
    // The turn applies before the second entry's distance: 10 m north then 10 m east.
    g_DeltaCount = 2;
    ASSERT_EQ(0, vpplDRDisplacement(&pl, &d, &dLat, &dLon));
    EXPECT_EQ(9, dLat);
    EXPECT_EQ(18, dLon);  // 17.97 at cos(lat) 0.5
}

TEST_F(OnRoadDecision, TheRoundaboutExchangePutsTheRememberedSegmentFirst)
{
    PLSegment before;
    PLSegment ring;
    ring.typeA = 1;
    pl.exchangeSeg[0] = &ring;
    pl.exchangeSeg[1] = &before;
    pl.exchangeDir[1] = VP_LEFT_TO_RIGHT;
    PLOutCandidate& c1 = candidate(1);
    c1.segment = &before;
    c1.Probability = 500;
    PLOutCandidate& c3 = candidate(3);
    c3.segment = &ring;
    c3.Probability = 300;
    c3.Direction = VP_RIGHT_TO_LEFT;
    PLOutCandidate* first = &c1;
    ASSERT_EQ(0, testAndExchangeRACand(&pl, &first));
    EXPECT_EQ(&c3, first);
    EXPECT_EQ(&c3, &candidate(1));
    EXPECT_EQ(&c1, &candidate(3));
    EXPECT_EQ(500, candidate(1).Probability);
    EXPECT_EQ(300, candidate(3).Probability);
    // The memo follows the roundabout; the segment before it stays the previous one.
    EXPECT_EQ(&ring, pl.exchangeSeg[0]);
    EXPECT_EQ(VP_RIGHT_TO_LEFT, pl.exchangeDir[0]);
    EXPECT_EQ(&before, pl.exchangeSeg[1]);
    // Another direction than the remembered one exchanges nothing.
    pl.exchangeSeg[0] = &ring;
    c1.Direction = VP_RIGHT_TO_LEFT;
    first = &c3;
    c3.segment = &before;
    c1.segment = &ring;
    ASSERT_EQ(0, testAndExchangeRACand(&pl, &first));
    EXPECT_EQ(&c3, &candidate(1));
    EXPECT_EQ(&before, pl.exchangeSeg[0]);
    EXPECT_EQ(&before, pl.exchangeSeg[1]);
}

}  // namespace
