// Cost of HD lane matching: one GNSS epoch of the whole engine on the test network with lane
// matching off, on without lane data and on with the network's HD lane data (the lane-match
// processor attached each time), and one HD cycle alone (candidate and enhanced position on a
// three-lane road of the lane model, no camera lines).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "lanematching/processor/LaneMatchProcessor.h"
#include "vptest/enginedrive.h"
#include "zel/nav/sdk/positioning/LaneMatchingType.h"
#include "zel/pos/vp/VPSystem.h"
#include "zel/pos/vp/vppl.h"
#include "zel/pos/vp/records/vpplfldata.h"
#include "zel/pos/vp/vpplout.h"

namespace {

using zel::nav::sdk::positioning::LaneMatchingType;
using zel::nav::sdk::positioning::lanematching::LaneMatchProcessor;
using zel::nav::sdk::positioning::lanematching::LaneMatchResult;

vpdrive::DriveConfig benchConfig()
{
    vpdrive::DriveConfig config;
    config.durationMs = 1000000;  // 1000 epochs of one second
    config.route.clear();
    for (int lap = 0; lap < 8; ++lap) {
        config.route.insert(config.route.end(), {1, 2, 3, 5, 9, 8, 10});
    }
    config.stopAtDistance = 1e9;
    config.reverseDurationMs = 0;
    config.outageStartMs = 2000000;
    config.outageEndMs = 2000000;
    return config;
}

/// One GNSS epoch of the engine on the same drive: 0 lane matching off, 1 lane matching type 3 on
/// the network without lane data (HD finds no map), 2 type 3 with the network's HD lane data.
void BM_EngineEpoch(benchmark::State& state)
{
    const int64_t mode = state.range(0);
    LaneMatchingType.store(mode == 0 ? 0 : 3);
    vptest::EngineDrive engine(benchConfig());
    engine.network().setLaneData(mode == 2);
    if (engine.build() < 0) {
        state.SkipWithError("engine build failed");
        return;
    }
    const auto processor = std::make_shared<LaneMatchProcessor>();
    (void)vpPLSetLaneMatchProcessor(&engine.system().pl, processor);
    int epochs = 0;
    int hdLanes = 0;
    for (auto _ : state) {
        if (engine.finished() || engine.step() < 0) {
            state.SkipWithError("drive exhausted or calculation failed");
            break;
        }
        ++epochs;
        hdLanes += processor->getLaneResult().laneDataValid != 0 && processor->getLaneResult().laneDataSource == 0;
    }
    state.counters["epochs"] = epochs;
    state.counters["hd_lane_epochs"] = hdLanes;
    LaneMatchingType.store(0);
}
BENCHMARK(BM_EngineEpoch)->ArgName("lm")->Arg(0)->Arg(1)->Arg(2)->Iterations(1000)->Unit(benchmark::kMicrosecond);

/// A map lane group of three lanes of 3.6 m, 100 points 11 m apart northwards from (10, 50).
LMSegment threeLaneRoad()
{
    namespace ll = zel::nav::sdk::positioning::lanematching;
    constexpr double kDegToGeo = 4294967296.0 / 360.0;
    constexpr double kLaneDeg = 0.00005;
    auto line = [&](double lon) {
        ll::LMGeometry g;
        for (int i = 0; i < 100; ++i) {
            ll::LMGeometryPoint p;
            p.position = zel::nav::middleware::interface::types::GeoPosition(
                static_cast<int32_t>(std::lround((50.0 + i * 0.0001) * kDegToGeo)),
                static_cast<int32_t>(std::lround(lon * kDegToGeo)));
            g.points.push_back(p);
        }
        return g;
    };
    auto boundary = [&](double lon) {
        ll::LMBoundaryItem item;
        item.type = ll::LMBoundaryItem::kOwnBoundaries;
        ll::LMBoundaryGeometry geometry;
        geometry.present = 1;
        geometry.geometry = line(lon);
        ll::LMMarking marking;
        marking.wholeGeometry = 1;
        marking.markingType = 1;
        geometry.markings.push_back(marking);
        item.geometries.push_back(geometry);
        return item;
    };
    ll::LMLaneGroup group;
    group.laneGroupNumber = 1;
    for (int k = 0; k < 3; ++k) {
        ll::LMLane lane;
        lane.laneType = 0;
        lane.fromConnection = static_cast<uint16_t>(10 + k);
        lane.toConnection = static_cast<uint16_t>(20 + k);
        lane.centreLine = line(10.0 + (k + 0.5) * kLaneDeg);
        group.lanes.push_back(lane);
        group.boundaryItems.push_back(boundary(10.0 + (k + 1) * kLaneDeg));
        group.boundaryItems.push_back(boundary(10.0 + k * kLaneDeg));
    }
    LMSegment segment;
    segment.laneGroups.push_back(group);
    segment.direction = 1;
    segment.roadFeatureId.domainId = zel::nav::middleware::interface::types::DomainId({1, 2, 3, 4, 5, 6, 7, 8});
    segment.tileId = 1234;
    segment.simpleRoadFeatureId = 56;
    return segment;
}

void BM_HdLaneMatchingCycle(benchmark::State& state)
{
    LaneMatchProcessor processor;
    std::vector<LMSegment> pool = {threeLaneRoad()};
    (void)processor.transformSegmentsToLMStructure(pool, 1, 0);
    PLOutCandidate candidate;
    vpPLOutCandidateInit(&candidate);
    candidate.state = 1;
    candidate.drPosValid = 1;
    PLFLData fl;
    fl.dr = {1000007, 5000100, {4.0, 0.0, 0.0, 4.0}};
    fl.gps = fl.dr;
    fl.speedValid = 1;
    fl.speed = 1000;
    fl.drHdgValid = 1;
    fl.gpsHdgValid = 1;
    uint32_t t = 1000;
    for (auto _ : state) {
        fl.dr.i32Lat += 1;
        fl.gps.i32Lat = fl.dr.i32Lat;
        candidate.position[0] = fl.dr.i32Lon;
        candidate.position[1] = fl.dr.i32Lat;
        processor.clearCandidates();
        processor.addCandidate(candidate, t);
        processor.storeEnhancedPosition(fl, t);
        processor.runLaneMatching(0);
        t += 1000;
    }
    const LaneMatchResult& result = processor.getLaneMatchResult();
    state.counters["state"] = result.state;
    state.counters["lane_valid"] = processor.getLaneResult().laneDataValid;
}
BENCHMARK(BM_HdLaneMatchingCycle)->Iterations(500)->Unit(benchmark::kMicrosecond);

}  // namespace
