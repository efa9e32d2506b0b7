// A link's lane data, as the hybrid map writes it, through the lane-matching record into the lane
// model: the boundaries, the fraction ranges, the connections by order and the lane under a car.
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include <geos/geom/Point.h>

#include "lanematching/GeometryFactory.h"
#include "lanematching/LaneDataProvider.h"
#include "lanematching/core/dlm/SegmentConverter.h"
#include "zel/pos/vp/vplmsegment.h"

namespace {

namespace mwi = zel::nav::middleware::interface::types;
namespace mwl = zel::nav::middleware::interface::types::lane;
namespace dlm = zel::nav::sdk::positioning::lanematching::core::dlm;

constexpr double kDegToGeo = 4294967296.0 / 360.0;
constexpr double kLaneDeg = 0.00005;

std::vector<mwl::ShapePoint> northPoints(double lon, int n)
{
    std::vector<mwl::ShapePoint> points;
    for (int i = 0; i < n; ++i) {
        mwl::ShapePoint point;
        point.position = mwi::GeoPosition(static_cast<int32_t>(std::lround((50.0 + i * 0.0001) * kDegToGeo)),
                                          static_cast<int32_t>(std::lround(lon * kDegToGeo)));
        points.push_back(point);
    }
    return points;
}

mwl::BoundaryGroupInfo boundaryGroup(double lon, mwl::LaneRangeType range, float start, float end)
{
    mwl::BoundaryElementInfo element;
    element.rangeKind = range;
    element.rangeStart = start;
    element.rangeEnd = end;
    mwl::BoundaryInfo boundary;
    boundary.hasGeometry = 1;
    boundary.geometry = northPoints(lon, 6);
    boundary.elements.push_back(element);
    mwl::BoundaryGroupInfo group;  // kind 3, as the hybrid map writes it
    group.boundaries.push_back(boundary);
    return group;
}

/// Two lanes side by side from longitude 10 eastwards; the left boundary of the second lane
/// covers the fraction 0.2 to 0.6 of its geometry.
mwl::LinkLaneInfo linkLanes(uint8_t tag)
{
    mwl::LinkLaneInfo info;
    info.roadFeatureId = mwi::common::RoadFeatureId({tag, 0, 0, 0, 0, 0, 0});
    mwl::LaneGroupInfo group;
    group.laneGroupNumber = 1;
    for (int k = 0; k < 2; ++k) {
        mwl::LaneInfo lane;
        lane.laneKind = 0;
        lane.geometry = northPoints(10.0 + (k + 0.5) * kLaneDeg, 6);
        group.lanes.push_back(lane);
        group.boundaryGroups.push_back(boundaryGroup(10.0 + (k + 1) * kLaneDeg, mwl::kLaneRangeWhole, 0.0f, 1.0f));
        group.boundaryGroups.push_back(k == 1 ? boundaryGroup(10.0 + k * kLaneDeg, mwl::kLaneRangeFraction, 0.2f, 0.6f)
                                              : boundaryGroup(10.0 + k * kLaneDeg, mwl::kLaneRangeWhole, 0.0f, 1.0f));
    }
    info.laneGroups.push_back(group);
    return info;
}

}  // namespace

TEST(LMSegmentTest, LinkLanesBecomeTheLaneModel)
{
    std::vector<LMSegment> pool(2);
    vpLMSegFromLaneInfo(linkLanes(1), pool[0]);
    vpLMSegFromLaneInfo(linkLanes(2), pool[1]);
    dlm::SegmentConverter converter;
    std::vector<dlm::Segment*> segments;
    EXPECT_EQ(1, converter.transformSegments(pool, segments, 1, 0));
    ASSERT_EQ(2u, segments.size());
    const dlm::Segment& first = *segments[0];
    ASSERT_EQ(2u, first.lanes.size());
    EXPECT_EQ(1, first.lanes[0]->laneType);
    EXPECT_NEAR(3.58, first.lanes[0]->width, 0.05);
    // 0.2 to 0.6 of six points: points 1 to 3.
    const geos::geom::LineString& partial = *first.lanes[1]->firstBoundaryGroup->boundaries.at(0)->line;
    ASSERT_EQ(3u, partial.getNumPoints());
    EXPECT_NEAR(50.0001, partial.getCoordinateN(0).y, 1e-6);

    zel::nav::sdk::positioning::lanematching::LaneDataProvider provider;
    provider.setSegments(segments);
    // Lanes connect by their order: lane 1 of the first feature leads into lane 1 of the second.
    EXPECT_EQ((std::vector<dlm::Lane*>{segments[1]->lanes[1]}), provider.getSuccessorLanes(*first.lanes[1]));

    // The car 1.5 lane widths east of the left edge lies in the second lane.
    const std::unique_ptr<geos::geom::Point> car(zel::nav::sdk::positioning::lanematching::geometryFactory().createPoint(
        geos::geom::Coordinate(10.0 + 1.4 * kLaneDeg, 50.0002)));
    const dlm::Lane* nearest = nullptr;
    double best = 1e9;
    for (const dlm::Lane* lane : first.lanes) {
        const double d = lane->centreLine->distance(car.get());
        if (d < best) {
            best = d;
            nearest = lane;
        }
    }
    ASSERT_NE(nullptr, nearest);
    EXPECT_EQ(first.id + 1, nearest->id);
    for (dlm::Segment* segment : segments) {
        dlm::deleteSegment(segment);
    }
}
