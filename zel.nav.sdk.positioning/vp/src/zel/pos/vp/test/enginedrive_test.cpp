// The whole engine on the test network: the order of the candidate evaluators in a calculation,
// the dead-reckoned distance per fix, when a fresh engine's dead-reckoned heading becomes known,
// the filter's road-network switch, and the whole route matched on road through both T
// junctions, a GNSS outage and both corners with the map feedback acting.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "utlist.h"
#include "vptest/enginedrive.h"
#include "vptest/recordingdoubles.h"
#include "vpdrive/roadnetwork.h"
#include "zel/pos/vp/VPSystem.h"
#include "zel/pos/vp/vpflcb.h"
#include "zel/pos/vp/vpplout.h"
#include "zel/pos/vp/vpplsegment.h"
#include "zel/pos/vp/vpplslot.h"

namespace {

std::vector<std::string> cycleCalls(const vptest::CallLog& log)
{
    std::vector<std::string> out;
    for (const std::string& e : log.entries()) {
        if (e.rfind("eval.", 0) == 0) {
            out.push_back(e);
        }
    }
    return out;
}

TEST(EngineCycle, TheEvaluatorHooksRunInTheirOrderAndTheHookClearsTheExchangeFlag)
{
    vptest::EngineDrive engine;
    ASSERT_EQ(0, engine.build());
    for (int i = 0; i < 15; ++i) {
        ASSERT_EQ(0, engine.step());
    }
    vptest::CallLog log;
    vptest::RecordingEvaluatorObserver observer(log);
    PL& pl = engine.system().pl;
    pl.candidateExchanged = 1;
    ASSERT_EQ(0, engine.step());
    EXPECT_EQ((std::vector<std::string>{"eval.window(0)", "eval.gpsReorder(0)", "eval.mapErrorState(0)",
                                        "eval.slope(0)", "eval.elevatedRoad(0)"}),
              cycleCalls(log));
    EXPECT_EQ(0, pl.candidateExchanged);
    // Without pressure data the evaluator hook stops after the map-error state evaluator.
    log.clear();
    PressureSensorProcessor& pressure = engine.system().fl.kf.pressure;
    pressure.ui8Available = 0;
    pressure.i32UpdateCount = 0;
    pressure.cycles.ui16Samples = 0;
    ASSERT_EQ(0, vpPLEvaluatorHook(&pl));
    EXPECT_EQ((std::vector<std::string>{"eval.mapErrorState(0)"}), cycleCalls(log));
}

// The route link before `link`, 0 for the first.
int previousOf(const std::vector<int>& route, int link)
{
    const auto it = std::find(route.begin(), route.end(), link);
    return it == route.end() || it == route.begin() ? 0 : *(it - 1);
}

// A straight drive at constant speed with exact GNSS: every fix's dead-reckoned distance is the
// distance GNSS saw over the same second, so the distance ratio holds and the filter takes fixes.
TEST(WholeEngine, OnAStraightDriveAtConstantSpeedTheDeadReckonedDistanceOfEveryFixIsTheGnssDistance)
{
    vpdrive::DriveConfig config;
    config.route = {1};
    config.gnssSigma = 0.0;
    config.gyroSigma = 0.0;
    config.durationMs = 24000;
    config.outageStartMs = config.durationMs + 1000;  // no outage
    config.outageEndMs = config.outageStartMs + 1;
    config.stopAtDistance = 1e9;
    config.reverseDurationMs = 0;
    vptest::EngineDrive engine(config);
    ASSERT_EQ(0, engine.build());
    const KF& kf = engine.system().fl.kf;
    int fixes = 0;
    int kalman = 0;
    while (!engine.finished()) {
        const uint32_t t = engine.nextEpoch();
        ASSERT_EQ(0, engine.step()) << t;
        const KFHistory_t& h = kf.history;
        if (h.ui32Count < KF_HISTORY_SIZE || engine.truthAt(t - 1000).speed < config.cruiseSpeed ||
            engine.truthAt(t).speed < config.cruiseSpeed) {
            continue;  // the window is not full yet or the vehicle was not at its cruise speed
        }
        const KFHistoryEntry_t& newest = h.aEntries[h.ui32Write - 1];
        EXPECT_NEAR(newest.delta.dValue, newest.dDrDistance, 2.0 * config.distancePerPulse) << t;
        EXPECT_NEAR(config.cruiseSpeed * 100.0, newest.dDrDistance, 2.0 * config.distancePerPulse) << t;
        EXPECT_EQ(1, h.aui8Flags[KF_WF_DIST_RATIO]) << t;
        ++fixes;
        kalman += kf.i32FusionKind == KF_FUSION_KALMAN ? 1 : 0;
    }
    EXPECT_GE(fixes, 8);
    EXPECT_EQ(fixes, kalman);
}

// A fresh engine's dead-reckoned heading: until it is known it follows the GNSS heading of every
// fix with an unknown variance; it takes the GNSS heading and its variance at the first evaluation
// of the calibration window, on the tenth fix committed to the window. Fixes are committed from the
// first fix after the wheels give a distance: calibrated wheels from the start, uncalibrated ones
// once their distance per pulse is learnt from four fixes at a constant speed (the drive reaches
// its cruise speed at 17 s, so the fixes of 18 to 21 s).
struct HeadingStartCase {
    const char* name;
    vptest::EngineDrive::Wheels wheels;
    uint32_t firstCommitAfterMs;  ///< after the first GNSS heading
};

void PrintTo(const HeadingStartCase& c, std::ostream* os)
{
    *os << c.name;
}

class FreshEngineHeading : public ::testing::TestWithParam<HeadingStartCase> {};

TEST_P(FreshEngineHeading, FollowsGnssUntilTheTenthCommittedFixThenTakesTheGnssHeadingAndVariance)
{
    const HeadingStartCase& c = GetParam();
    vptest::EngineDrive engine;
    ASSERT_EQ(0, engine.build(c.wheels));
    FL& fl = engine.system().fl;
    const KF& kf = fl.kf;
    uint32_t firstGnss = 0;
    uint32_t firstCommit = 0;
    uint32_t known = 0;
    for (int i = 0; i < 40 && known == 0; ++i) {
        const uint32_t t = engine.nextEpoch();
        ASSERT_EQ(0, engine.step()) << t;
        int32_t gnss = 0;
        double gnssVariance = 0.0;
        int32_t dr = 0;
        double drVariance = 0.0;
        ASSERT_EQ(0, FLGetGPSHeadingCB(&fl, &gnss, &gnssVariance));
        ASSERT_EQ(0, FLGetDRHeadingCB(&fl, &dr, &drVariance));
        const bool bGnss = gnssVariance != -1.0;
        if (bGnss && firstGnss == 0) {
            firstGnss = t;
        }
        if (kf.history.ui32Count > 0 && firstCommit == 0) {
            firstCommit = t;
        }
        if (bGnss) {
            EXPECT_EQ(gnss, dr) << t;
        }
        if (drVariance == -1.0) {
            continue;
        }
        known = t;
        ASSERT_TRUE(bGnss) << t;
        EXPECT_EQ(gnssVariance, drVariance) << t;
        EXPECT_EQ(KF_HISTORY_SIZE, kf.history.ui32Count) << t;
        EXPECT_EQ(1, kf.history.aui8Flags[KF_WF_EVALUATED]) << t;
    }
    EXPECT_EQ(engine.config().startTimeMs + 1000, firstGnss);
    ASSERT_NE(0u, firstCommit);
    EXPECT_EQ(c.firstCommitAfterMs, firstCommit - firstGnss);
    ASSERT_NE(0u, known) << "no dead-reckoned heading";
    EXPECT_EQ(9u * engine.config().gnssPeriodMs, known - firstCommit);
}

INSTANTIATE_TEST_SUITE_P(WholeEngine, FreshEngineHeading,
                         ::testing::Values(HeadingStartCase{"calibrated", vptest::EngineDrive::Wheels::Calibrated,
                                                            1000},
                                           HeadingStartCase{"uncalibrated",
                                                            vptest::EngineDrive::Wheels::Uncalibrated, 11000}),
                         [](const ::testing::TestParamInfo<HeadingStartCase>& info) { return info.param.name; });

// The filter's road-network switch is set at the start of every calculation from the map
// matcher's DR pool: off on the fresh engine, on from the cycle after the pool first held segments.
TEST(WholeEngine, TheFilterSeesARoadNetworkFromTheCycleAfterTheDrPoolFirstHeldSegments)
{
    vptest::EngineDrive engine;
    ASSERT_EQ(0, engine.build());
    const PL& pl = engine.system().pl;
    const KF& kf = engine.system().fl.kf;
    int off = 0;
    int on = 0;
    for (int i = 0; i < 40; ++i) {
        const bool bPool = pl.lPool != nullptr && utListSize(pl.lPool) > 0;
        const uint32_t t = engine.nextEpoch();
        ASSERT_EQ(0, engine.step()) << t;
        EXPECT_EQ(bPool ? 1 : 0, kf.ui8RoadNetwork) << t;
        (bPool ? on : off) += 1;
    }
    EXPECT_GT(off, 0);
    EXPECT_GT(on, 20);
}

TEST(WholeEngine, TheBestCandidateFollowsTheDrivenLinksThroughBothTJunctionsAMinuteWithoutGnssAndBothCorners)
{
    vpdrive::DriveConfig config;
    config.outageStartMs = 25000;  // 60 s without a fix, from link 1 to link 3
    config.outageEndMs = 85000;
    vptest::EngineDrive engine(config);
    ASSERT_EQ(0, engine.build());
    const PL& pl = engine.system().pl;
    const OnOffRoad& road = pl.onOffRoad;
    uint32_t onRoadSince = 0;
    int outageEpochs = 0;
    int positionFeedback = 0;
    int headingFeedback = 0;
    std::set<int> matched;
    while (!engine.finished()) {
        const uint32_t t = engine.nextEpoch();
        ASSERT_EQ(0, engine.step()) << t;
        const vpdrive::DriveTruth& truth = engine.truthAt(t);
        const bool bOnRoad = road.InternalState == PL_ROAD_ON || road.InternalState == PL_ROAD_ON_DR_START;
        if (onRoadSince == 0) {
            if (bOnRoad) {
                onRoadSince = t;
            }
            continue;
        }
        EXPECT_TRUE(bOnRoad) << t << " state " << road.InternalState;
        const PLOutCandidate* best = engine.best();
        ASSERT_NE(nullptr, best);
        const int link = vpdrive::RoadNetwork::linkNumber(best->segmentID.toGlobalLinkId());
        // At a node the match may follow the vehicle by a few metres.
        EXPECT_TRUE(link == truth.link || link == previousOf(config.route, truth.link))
            << t << ": best on link " << link << ", driving on " << truth.link;
        EXPECT_GT(best->Probability, 0) << t;
        EXPECT_EQ(1, best->state) << t;
        matched.insert(link);
        outageEpochs += truth.gnssFix ? 0 : 1;
        positionFeedback += pl.feedback.positionKind == PL_FB_POS_FUSE_MATCHED ? 1 : 0;
        headingFeedback += pl.feedback.hdgKind == PL_FB_HDG_FUSE ? 1 : 0;
    }
    EXPECT_NE(0u, onRoadSince);
    EXPECT_LE(onRoadSince, config.startTimeMs + 20000);
    EXPECT_EQ((std::set<int>(config.route.begin(), config.route.end())), matched);
    EXPECT_GE(outageEpochs, 55);
    // The map feeds the matched position and the road heading back into the filter on most epochs.
    EXPECT_GE(positionFeedback, 50);
    EXPECT_GE(headingFeedback, 50);
    // After the corners the dead reckoning is still on the road, within a few metres of the truth.
    const vpdrive::DriveTruth& end = engine.truthAt(engine.config().startTimeMs + engine.config().durationMs);
    const DRPosition_t& dr = engine.system().fl.kf.drPosition;
    const double dLonUnits = dr.position.dLongitude * 180.0 / 3.14159265358979323846 * 1e5;
    const double dLatUnits = dr.position.dLatitude * 180.0 / 3.14159265358979323846 * 1e5;
    EXPECT_NEAR(end.lon, dLonUnits, 500.0);  // 1e-5 degree: about 5 m
    EXPECT_NEAR(end.lat, dLatUnits, 500.0);
}


// A slot the shape of its segment cannot rate (its span lies 200 m past the segment's end, where
// forward driving hands nothing over) appears on the best candidate's segment in the middle of the
// drive: every calculation goes on, and within five epochs the best candidate is on the driven
// link. It used to fail the calculations until the slot had come back onto the shape.
TEST(WholeEngine, AFaultInOneSegmentsSlotsFailsNoCalculationAndTheMatchRecoversWithinFiveEpochs)
{
    vpdrive::DriveConfig config;
    vptest::EngineDrive engine(config);
    ASSERT_EQ(0, engine.build());
    int epoch = 0;
    int sinceFault = -1;
    bool bRecovered = false;
    while (!engine.finished() && !bRecovered) {
        const uint32_t t = engine.nextEpoch();
        if (++epoch == 30) {
            const PLOutCandidate* best = engine.best();
            ASSERT_NE(nullptr, best);
            ASSERT_NE(nullptr, best->segment);
            PLSlot* p = nullptr;
            ASSERT_EQ(0, vpPLSlotCreate(engine.system().pl.utilities.hMem, &p, best->Probability,
                                        best->segment->length + 20000, SLOT_SLOT));
            ASSERT_GT(utListInsertHandle(best->segment->slotList[VP_RIGHT_TO_LEFT], -1, p), 0);
            sinceFault = 0;
        }
        ASSERT_EQ(0, engine.step()) << t;
        if (sinceFault < 0) {
            continue;
        }
        ++sinceFault;
        const PLOutCandidate* best = engine.best();
        ASSERT_NE(nullptr, best);
        const int link = vpdrive::RoadNetwork::linkNumber(best->segmentID.toGlobalLinkId());
        const int driven = engine.truthAt(t).link;
        bRecovered = link == driven || link == previousOf(config.route, driven);
        ASSERT_LE(sinceFault, 5) << t << ": best on link " << link << ", driving on " << driven;
    }
    EXPECT_TRUE(bRecovered);
}

}  // namespace
