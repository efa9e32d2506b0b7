// Benchmarks of lane matching: the geodesic distance and the conversion of a lane-data pool.
#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>

#include "lanematching/Geodesy.h"
#include "lanematching/core/dlm/SegmentConverter.h"

namespace lm = zel::nav::sdk::positioning::lanematching;

namespace {

constexpr double kDegToGeo = 4294967296.0 / 360.0;
constexpr int kRoadFeatures = 6;
constexpr int kGroups = 2;
constexpr int kLanes = 3;
constexpr int kPoints = 100;

lm::LMGeometry northLine(double lon, double lat)
{
    lm::LMGeometry geometry;
    for (int i = 0; i < kPoints; ++i) {
        lm::LMGeometryPoint point;
        point.position = zel::nav::middleware::interface::types::GeoPosition(
            static_cast<int32_t>(std::lround((lat + i * 1e-5) * kDegToGeo)), static_cast<int32_t>(std::lround(lon * kDegToGeo)));
        geometry.points.push_back(point);
    }
    return geometry;
}

lm::LMBoundaryItem item(double lon)
{
    lm::LMBoundaryItem result;
    result.type = lm::LMBoundaryItem::kOwnBoundaries;
    lm::LMBoundaryGeometry boundary;
    boundary.present = 1;
    boundary.geometry = northLine(lon, 50.0);
    lm::LMMarking marking;
    marking.wholeGeometry = 1;
    boundary.markings.push_back(marking);
    result.geometries.push_back(boundary);
    return result;
}

/// 6 road features of 2 lane groups of 3 lanes, 100-point geometries.
std::vector<lm::LMSegment> pool()
{
    std::vector<lm::LMSegment> result;
    for (int f = 0; f < kRoadFeatures; ++f) {
        lm::LMSegment segment;
        segment.direction = 1;
        segment.tileId = 1234;
        segment.simpleRoadFeatureId = static_cast<uint16_t>(f);
        segment.roadFeatureId.roadFeatureId =
            zel::nav::middleware::interface::types::common::RoadFeatureId({static_cast<uint8_t>(f), 0, 0, 0, 0, 0, 0});
        for (int g = 0; g < kGroups; ++g) {
            lm::LMLaneGroup group;
            group.laneGroupNumber = static_cast<uint16_t>(g);
            for (int k = 0; k < kLanes; ++k) {
                const double lon = 10.0 + f * 0.01 + g * 0.001 + k * 0.00005;
                lm::LMLane lane;
                lane.centreLine = northLine(lon + 0.000025, 50.0);
                group.lanes.push_back(lane);
                group.boundaryItems.push_back(item(lon + 0.00005));
                group.boundaryItems.push_back(item(lon));
            }
            segment.laneGroups.push_back(group);
        }
        result.push_back(segment);
    }
    return result;
}

void BM_GeodesicDistance(benchmark::State& state)
{
    double lon = 11.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(lm::geodesicDistance(10.0, 50.0, lon, 50.1));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_GeodesicDistance);

void BM_TransformSegments(benchmark::State& state)
{
    const std::vector<lm::LMSegment> lanes = pool();
    for (auto _ : state) {
        lm::core::dlm::SegmentConverter converter;
        std::vector<lm::core::dlm::Segment*> segments;
        benchmark::DoNotOptimize(converter.transformSegments(lanes, segments, 1, 0));
        state.PauseTiming();
        for (lm::core::dlm::Segment* segment : segments) {
            lm::core::dlm::deleteSegment(segment);
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TransformSegments)->Unit(benchmark::kMicrosecond);

}  // namespace
