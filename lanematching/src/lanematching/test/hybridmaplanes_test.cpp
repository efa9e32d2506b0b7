// A lane layer through the hybrid map (lane store, lane write, lane query), the engine's
// lane-matching record and the lane model: the lane found under a car position.
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include <geos/geom/Point.h>

#include "hybridmap/lanes/test/LaneMapFixture.h"
#include "hybridmap/plugin/KIROQueries.h"
#include "lanematching/GeometryFactory.h"
#include "lanematching/core/dlm/SegmentConverter.h"
#include "zel/pos/vp/vplmsegment.h"

namespace {

namespace dlm = zel::nav::sdk::positioning::lanematching::core::dlm;
namespace hm = hybridmap;
namespace lvt = xog::services::lvm2::testing;

constexpr double kGeoToDeg = 360.0 / 4294967296.0;
constexpr std::int32_t kLatitude = 0x22000000;
constexpr std::int32_t kLongitude = 0x08000000;
constexpr std::int32_t kLaneWidth = 400;  // about 4.5 m of latitude
constexpr std::size_t kPoints = 6;

/// A boundary group of one element over the whole lane group, along latitude `latitude`.
hm::lvm2::DT_boundaryGroup_struct boundaryAt(std::int32_t latitude)
{
    hm::lvm2::DT_boundaryElement_struct element;
    element.range.emplace().startFraction = 0.0f;
    element.range->endFraction = 1.0f;
    std::vector<hm::lvm2::DT_coordinate_struct> line;
    for (std::size_t i = 0; i < kPoints; ++i) {
        line.push_back(lvt::coordinate(kLongitude + static_cast<std::int32_t>(i) * 1000, latitude));
    }
    element.geometry = lvt::listOf<hm::lvm2::DT_coordinateList_struct>(std::move(line));
    return hm::lanebuild::boundaryGroup({element});
}

class HybridMapLanes : public hm::testing::LaneMapFixture {};

TEST_F(HybridMapLanes, ALaneLayerBecomesTheLaneModelAndTheCarFindsItsLane)
{
    ara::log::testing::CaptureSink quiet(ara::log::LogLevel::kFatal);
    storeLinks({12}, 3);
    // Three lanes side by side, numbered from the north, each between two boundaries.
    std::vector<hm::lvm2::DT_lane_struct> lanes;
    auto group = hm::lanebuild::linkGroup(12, 1, {}, {hm::lanebuild::linkRange(12)});
    std::vector<hm::lvm2::DT_boundaryGroup_struct> boundaries;
    for (std::int32_t k = 0; k < 3; ++k) {
        const std::int32_t north = kLatitude - k * kLaneWidth;
        auto lane = hm::lanebuild::lane(static_cast<std::uint64_t>(k), false, kPoints, kLongitude, north - kLaneWidth / 2);
        lane.enum6.emplace().value = decltype(lane.enum6->value)::value_type(0);
        lanes.push_back(std::move(lane));
        boundaries.push_back(boundaryAt(north - kLaneWidth));
        boundaries.push_back(boundaryAt(north));
    }
    group.lanes = lvt::listOf<hm::lvm2::DT_laneList_struct>(std::move(lanes));
    group.boundaryGroups = lvt::listOf<hm::lvm2::DT_boundaryGroupList_struct>(std::move(boundaries));
    auto layer = hm::lanebuild::laneLayer({group});
    laneLayerStore.addLaneLayer(layer);

    hm::KIROLaneQuery query(&lifetime);
    const auto infos = query.getLaneInfos(hm::makeLinkPart(hm::testing::defaultBase(), true, 12), nullptr);
    ASSERT_EQ(infos.size(), 1U);
    ASSERT_EQ(infos[0]->laneGroups.size(), 1U);
    ASSERT_EQ(infos[0]->laneGroups[0].lanes.size(), 3U);

    std::vector<LMSegment> pool(1);
    VPLMNodeKeys nodeKeys;
    vpLMSegFromLaneInfo(*infos[0], VPLinkEnds{}, nodeKeys, pool[0]);
    dlm::SegmentConverter converter;
    std::vector<dlm::Segment*> segments;
    converter.transformSegments(pool, segments, 1, 0);
    ASSERT_EQ(segments.size(), 1U);
    const dlm::Segment& segment = *segments[0];
    ASSERT_EQ(segment.lanes.size(), 3U);

    // A car a third of a lane south of the middle lane's centre line lies in the middle lane.
    const double carLatitude = (kLatitude - 1.5 * kLaneWidth - kLaneWidth / 3.0) * kGeoToDeg;
    const double carLongitude = (kLongitude + 2500) * kGeoToDeg;
    const std::unique_ptr<geos::geom::Point> car(zel::nav::sdk::positioning::lanematching::geometryFactory().createPoint(
        geos::geom::Coordinate(carLongitude, carLatitude)));
    const dlm::Lane* nearest = nullptr;
    double best = 1e9;
    for (const dlm::Lane* lane : segment.lanes) {
        const double d = lane->centreLine->distance(car.get());
        if (d < best) {
            best = d;
            nearest = lane;
        }
    }
    ASSERT_NE(nullptr, nearest);
    EXPECT_EQ(segment.lanes[1], nearest);
    EXPECT_GT(nearest->width, 3.0);
    for (dlm::Segment* s : segments) {
        dlm::deleteSegment(s);
    }
}

}  // namespace
