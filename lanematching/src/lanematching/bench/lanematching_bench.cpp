// Benchmarks of lane matching: the geodesic distance and the conversion of a lane-data pool.
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "lanematching/CameraLineTransformer.h"
#include "lanematching/Geodesy.h"
#include "lanematching/LaneDataProvider.h"
#include "lanematching/PcpEvaluation.h"
#include "lanematching/core/central/CoreFunction.h"
#include "lanematching/core/dlm/SegmentConverter.h"

namespace lm = zel::nav::sdk::positioning::lanematching;

namespace {

// A full circle spans 2^32 units, so 50 degrees become about 596523236, and values below 180
// degrees fit a signed 32-bit integer.
constexpr double kDegToGeo = 4294967296.0 / 360.0;
// The defaults give 6 * 2 * 3 = 36 lanes, each with a centre line and two boundaries of 100
// points, 10800 points in all.
constexpr int kRoadFeatures = 6;
constexpr int kGroups = 2;
constexpr int kLanes = 3;
constexpr int kPoints = 100;

// The points share one longitude and climb 1e-5 degree each, about 110 m in total. A step is about
// 119 integer units, so rounding never merges neighbouring points.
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

// Wraps one line, starting at latitude 50, as a single boundary with a single marking.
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

/// Road features of lane groups of lanes side by side (laneDeg wide), 100-point geometries.
std::vector<lm::LMSegment> pool(int features = kRoadFeatures, int groups = kGroups, int lanes = kLanes,
                                double laneDeg = 0.00005, double featureDeg = 0.01)
{
    std::vector<lm::LMSegment> result;
    for (int f = 0; f < features; ++f) {
        lm::LMSegment segment;
        segment.direction = 1;
        segment.tileId = 1234;
        // Both identifiers carry the feature index; the byte in the second one would repeat after
        // 256 features.
        segment.simpleRoadFeatureId = static_cast<uint16_t>(f);
        segment.roadFeatureId.roadFeatureId =
            zel::nav::middleware::interface::types::common::RoadFeatureId({static_cast<uint8_t>(f), 0, 0, 0, 0, 0, 0});
        for (int g = 0; g < groups; ++g) {
            lm::LMLaneGroup group;
            group.laneGroupNumber = static_cast<uint16_t>(g);
            for (int k = 0; k < lanes; ++k) {
                // Feature 1, group 1, lane 2 starts at 10 + 0.01 + 0.001 + 0.0001 = 10.0111
                // degrees with the default widths.
                const double lon = 10.0 + f * featureDeg + g * 0.001 + k * laneDeg;
                lm::LMLane lane;
                // The centre line runs halfway between the two boundaries added below.
                lane.centreLine = northLine(lon + laneDeg / 2.0, 50.0);
                group.lanes.push_back(lane);
                // The boundary at the higher longitude goes in first. Neighbouring lanes each
                // bring their own copy of the line between them, so inner boundaries occur twice.
                group.boundaryItems.push_back(item(lon + laneDeg));
                group.boundaryItems.push_back(item(lon));
            }
            segment.laneGroups.push_back(group);
        }
        result.push_back(segment);
    }
    return result;
}

// Measures one fixed pair of points about 72 km apart, given as longitude before latitude.
// DoNotOptimize keeps the call from being dropped for its unused result.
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
    // The pool is built once outside the loop, so only the conversion is measured and not the
    // making of its input.
    const std::vector<lm::LMSegment> lanes = pool();
    for (auto _ : state) {
        // A new converter and an empty output vector per iteration keep one conversion from
        // building on the one before.
        lm::core::dlm::SegmentConverter converter;
        std::vector<lm::core::dlm::Segment*> segments;
        benchmark::DoNotOptimize(converter.transformSegments(lanes, segments, 1, 0));
        // The converted segments are raw pointers that the caller must delete. The timer stops
        // meanwhile, though the vector and the converter themselves are destroyed after it
        // resumes.
        state.PauseTiming();
        for (lm::core::dlm::Segment* segment : segments) {
            lm::core::dlm::deleteSegment(segment);
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TransformSegments)->Unit(benchmark::kMicrosecond);

/// One calculation step: 53 camera lines of 4 points over 3 segments of 4 lanes.
void BM_CoreFunctionCalculate(benchmark::State& state)
{
    constexpr int kFeatures = 3;
    constexpr int kLanesPerFeature = 4;
    constexpr double kLaneDeg = 0.00003;  // about 2.1 m
    constexpr int kCameraLines = 53;
    // The feature offset equals four lane widths, so the three features adjoin and form 12 lanes
    // side by side, 0.00036 degrees wide.
    const std::vector<lm::LMSegment> lanes =
        pool(kFeatures, 1, kLanesPerFeature, kLaneDeg, kLanesPerFeature * kLaneDeg);
    lm::core::dlm::SegmentConverter converter;
    std::vector<lm::core::dlm::Segment*> segments;
    converter.transformSegments(lanes, segments, 1, 0);
    for (lm::core::dlm::Segment* segment : segments) {
        // laneDataOf, which marks a matched segment as current, takes no part here, so the state
        // is set directly.
        segment->state = lm::core::dlm::Segment::kCurrent;
    }
    lm::LaneDataProvider provider;
    provider.setSegments(segments);

    auto frame = std::make_unique<lm::LaneMatchFrame>();
    // The position is the middle of the lanes, at longitude 10.00018, and about halfway along the
    // lines, which end at latitude 50.00099.
    frame->position = lm::PredictedPosition{1000, 0.0, 10.0 + kFeatures * kLanesPerFeature * kLaneDeg / 2.0, 50.0005,
                                            0.0, 0.0};
    lm::CameraLaneLines cameraLines(kCameraLines);
    for (int i = 0; i < kCameraLines; ++i) {
        cameraLines[static_cast<std::size_t>(i)].lineId = 1;
        cameraLines[static_cast<std::size_t>(i)].quality = 800;
        // The offsets run evenly from -13000 to 13000, symmetric about the vehicle and within the
        // 16-bit range.
        cameraLines[static_cast<std::size_t>(i)].lateralOffset = static_cast<int16_t>(-13000 + 500 * i);
    }
    // The camera lines are transformed into the frame once, before the loop, so this step is not
    // part of the measured time.
    lm::CameraLineTransformer().transform(*frame, {cameraLines});
    lm::core::central::CoreFunction core(lm::core::central::CoreFunctionParams(), provider);
    for (auto _ : state) {
        const lm::LaneMatchDetails details = core.calculate(*frame);
        benchmark::DoNotOptimize(details.status);
        benchmark::ClobberMemory();
    }
    // The counters come from further calculations after the loop, which the timing no longer
    // covers.
    state.counters["mapCrossings"] = core.calculate(*frame).mapCount;
    state.counters["cameraCrossings"] = core.calculate(*frame).bvCount;
    // The provider is cleared before the segments are deleted, so that it is not left holding
    // pointers to freed segments.
    provider.clearSegments();
    for (lm::core::dlm::Segment* segment : segments) {
        lm::core::dlm::deleteSegment(segment);
    }
}
BENCHMARK(BM_CoreFunctionCalculate)->Unit(benchmark::kMicrosecond);

/// Hypotheses, penalties and decision of one cycle: 6 camera crossings and 10 boundaries.
void BM_FindAndEvaluatePCPs(benchmark::State& state)
{
    constexpr int kBoundaries = 10;
    constexpr double kLaneWidth = 3.5;
    constexpr std::array<double, 6> kCamera = {-0.2, 0.3, -1.7, 1.8, -5.2, 5.3};
    auto frame = std::make_unique<lm::LaneMatchFrame>();
    lm::LaneMatchDetails& details = frame->details;
    details.position = lm::PredictedPosition{1000, 0.0, 10.0, 50.0, 0.0, 1.0};
    // With this status decide starts from FULL_MATCH and goes on to rank the hypotheses, as long
    // as there are some.
    details.status = lm::LaneMatchDetails::kCameraLinesUsable;
    const lm::core::ortho_intersection::OrthoLineWrapper wrapper(details.orthoLine, {10.0, 50.0}, 0.0, 30.0, 1.0);
    uint32_t count = 0;
    for (int i = 0; i < kBoundaries; ++i) {
        for (int kind : {lm::MapIntersectionInfo::kBoundary, lm::MapIntersectionInfo::kCentreLine}) {
            // A centre line lies between two boundaries, so the last boundary gets none: 10
            // boundaries and 9 centre lines make 19 entries.
            if (kind == lm::MapIntersectionInfo::kCentreLine && i + 1 == kBoundaries) {
                continue;
            }
            lm::MapIntersectionInfo& entry = details.mapCrossings[count++];
            entry.kind = kind;
            entry.lateralOffset = (i - kBoundaries / 2 + (kind == lm::MapIntersectionInfo::kCentreLine ? 0.5 : 0.0)) *
                                  kLaneWidth;
            entry.boundaryType = 1;
            entry.laneInfo.laneType = 1;
            // The count was already raised above, so the identifiers run from 101 to 119 without a
            // repeat.
            entry.laneInfo.laneId = 100 + static_cast<uint64_t>(count);
            const geos::geom::Coordinate point = wrapper.pointAt(entry.lateralOffset);
            entry.longitude = point.x;
            entry.latitude = point.y;
        }
    }
    details.mapCount = count;
    for (std::size_t i = 0; i < kCamera.size(); ++i) {
        lm::BvLineIntersection& crossing = details.bvCrossings[i];
        // The shift of 0.05 keeps the camera crossings off the listed values, -0.2 becoming -0.25;
        // the squared offset must be derived from the shifted value.
        crossing.lateralOffset = kCamera[i] - 0.05;
        crossing.squaredOffset = crossing.lateralOffset * crossing.lateralOffset;
        crossing.markingType = 1;
        crossing.quality = 0.9;
    }
    details.bvCount = kCamera.size();
    lm::PcpEvaluation evaluation;
    for (auto _ : state) {
        // The same frame serves each iteration. The loop does not copy frame->result into
        // details.result, which decide reads as the previous result.
        evaluation.findAndEvaluatePCPs(*frame);
        benchmark::DoNotOptimize(frame->result.probability);
        benchmark::ClobberMemory();
    }
    state.counters["hypotheses"] = details.pcpCount;
}
BENCHMARK(BM_FindAndEvaluatePCPs)->Unit(benchmark::kMicrosecond);

}  // namespace
