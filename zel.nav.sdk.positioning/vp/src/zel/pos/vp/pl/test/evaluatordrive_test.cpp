// The evaluators in the whole engine: a drive over the test road network with a GNSS outage,
// epoch by epoch through the fusion layer and one calculation each.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "vptest/enginedrive.h"
#include "zel/pos/vp/VPSystem.h"
#include "zel/pos/vp/pl/vpplevaluators.h"
#include "zel/pos/vp/vppl.h"
#include "zel/pos/vp/vpplout.h"

namespace {

using vpdrive::RoadNetwork;

struct DriveLog {
    std::set<int32_t> statesBefore;  ///< map-error states before the outage
    std::set<int32_t> statesDuring;
    std::set<int32_t> statesAfter;
    bool exchanged = false;
    int lostEpochs = 0;
};

// The drive on the matcher's own on-road state; with attribute 2 on every link of the network.
DriveLog drive(bool bAttribute2)
{
    vpdrive::DriveConfig config;
    config.outageStartMs = 40000;
    config.outageEndMs = 62000;
    config.stopAtDistance = 1.0e6;  // no stop on the way
    config.durationMs = 80000;
    vptest::EngineDrive engine(config);
    if (bAttribute2) {
        std::vector<int> all;
        for (const vpdrive::RoadLink& l : RoadNetwork::links()) {
            all.push_back(l.id);
        }
        engine.network().setAttribute2Links(all);
    }
    DriveLog log;
    EXPECT_EQ(0, engine.build());
    PL& pl = engine.system().pl;
    while (!engine.finished()) {
        const uint32_t t = engine.nextEpoch() - config.startTimeMs;
        EXPECT_EQ(0, engine.step()) << t;
        const MapErrorStateEval& e = vpPLMapErrorStateEval();
        if (t < config.outageStartMs) {
            log.statesBefore.insert(e.getState());
        } else if (t < config.outageEndMs) {
            log.statesDuring.insert(e.getState());
            log.lostEpochs += e.isGnssRecent() ? 0 : 1;
        } else {
            log.statesAfter.insert(e.getState());
        }
        log.exchanged = log.exchanged || e.isExchanged();
    }
    EXPECT_EQ(MapErrorEval::kWindow - 1, vpPLMapErrorEval().getEntryCount());
    EXPECT_TRUE(pl.gpsReorder.getLastSegment().isValid());
    const PLOutCandidate* best = engine.best();
    EXPECT_NE(nullptr, best);
    if (best != nullptr) {
        const std::vector<int>& route = config.route;
        const int link = RoadNetwork::linkNumber(best->segmentID.toGlobalLinkId());
        EXPECT_NE(route.end(), std::find(route.begin(), route.end(), link)) << link;
    }
    return log;
}

TEST(EvaluatorDrive, OnAttributeTwoRoadsTheOutageActivatesTheMapErrorState)
{
    const DriveLog log = drive(true);
    EXPECT_EQ((std::set<int32_t>{0, 1, 2}), log.statesBefore);
    EXPECT_EQ(1u, log.statesDuring.count(MapErrorStateEval::kStateActive));
    EXPECT_GT(log.lostEpochs, 0);
    EXPECT_TRUE(log.exchanged);  // the head on attribute 2 is confirmed in the active state
    EXPECT_EQ(1u, log.statesAfter.count(MapErrorStateEval::kStateWatching));
    EXPECT_EQ(0u, log.statesAfter.count(MapErrorStateEval::kStateActive));
}

TEST(EvaluatorDrive, OnPlainRoadsTheMapErrorStateOnlyCountsGnss)
{
    const DriveLog log = drive(false);
    EXPECT_EQ((std::set<int32_t>{0, 1}), log.statesBefore);
    EXPECT_EQ(0u, log.statesDuring.count(MapErrorStateEval::kStateActive));
    EXPECT_FALSE(log.exchanged);
}

}  // namespace
