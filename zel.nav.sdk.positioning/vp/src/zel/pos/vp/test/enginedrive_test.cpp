// The whole engine on the test network: the order of the candidate evaluators in a calculation,
// and a drive along road A matched on road through both T junctions and a GNSS outage.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "vptest/enginedrive.h"
#include "vptest/recordingdoubles.h"
#include "vptest/roadnetwork.h"
#include "zel/pos/vp/VPSystem.h"
#include "zel/pos/vp/vpplout.h"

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

TEST(WholeEngine, AlongRoadAThroughBothTJunctionsAndAMinuteWithoutGnssTheBestCandidateStaysOnTheDrivenLink)
{
    vptest::DriveConfig config;
    config.outageStartMs = 25000;  // 60 s without a fix, from link 1 to link 3
    config.outageEndMs = 85000;
    vptest::EngineDrive engine(config);
    ASSERT_EQ(0, engine.build());
    const OnOffRoad& road = engine.system().pl.onOffRoad;
    uint32_t onRoadSince = 0;
    int outageEpochs = 0;
    std::set<int> matched;
    while (!engine.finished()) {
        const uint32_t t = engine.nextEpoch();
        ASSERT_EQ(0, engine.step()) << t;
        const vptest::DriveTruth& truth = engine.truthAt(t);
        if (truth.link == 5) {
            break;  // the corner at node 4
        }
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
        const int link = vptest::RoadNetwork::linkNumber(best->segmentID.toGlobalLinkId());
        // At a node the match may follow the vehicle by a few metres.
        EXPECT_TRUE(link == truth.link || link == previousOf(config.route, truth.link))
            << t << ": best on link " << link << ", driving on " << truth.link;
        EXPECT_GT(best->Probability, 0) << t;
        EXPECT_EQ(1, best->state) << t;
        matched.insert(link);
        outageEpochs += truth.gnssFix ? 0 : 1;
    }
    EXPECT_NE(0u, onRoadSince);
    EXPECT_LE(onRoadSince, config.startTimeMs + 20000);
    EXPECT_EQ((std::set<int>{1, 2, 3}), matched);
    EXPECT_GE(outageEpochs, 55);
}

}  // namespace
