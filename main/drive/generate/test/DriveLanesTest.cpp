#include "drive/generate/DriveLanes.h"

#include "drive/common/Earth.h"

#include "vpdrive/roadnetwork.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

namespace pos::drive {
namespace {

namespace ldt = xog::services::lvm2::datatypes;

/// A point `along` metres east of node `node` and `left` metres north of it (the route's links 1
/// to 3 run east along latitude 48).
struct EastPoint {
    double latitude;
    double longitude;
};
EastPoint eastOf(int node, double along, double left)
{
    const vpdrive::RoadNode& n = vpdrive::RoadNetwork::node(node);
    const double lat = n.lat * 1e-5;
    return {lat + left / kMetresPerDegree, n.lon * 1e-5 + along / (kMetresPerDegree * std::cos(lat * kPi / 180.0))};
}

double layerDegrees(std::int32_t units) { return units * 360.0 / 4294967296.0; }

TEST(DriveLanes, TheLaneIsCountedFromTheRightHandEdgeAndChangesOnceOnLinkTwo)
{
    struct Case {
        const char* what;
        int link;
        int node;  // the western end the point is measured from
        double along;
        double left;
        int lane;
    };
    const Case cases[] = {
        {"link 1 on its shape", 1, 1, 100, 0, 0},
        {"link 1 one lane to the left", 1, 1, 100, 3.5, 1},
        {"link 1 beyond the centre line", 1, 1, 100, 9.0, 1},
        {"link 1 right of the edge", 1, 1, 100, -4.0, 0},
        {"link 2 before the change", 2, 2, kLaneChangeStartMetres - 5, 0, 0},
        {"link 2 halfway through the change", 2, 2, (kLaneChangeStartMetres + kLaneChangeEndMetres) / 2 + 1, 0, 1},
        {"link 2 after the change", 2, 2, kLaneChangeEndMetres + 5, 0, 1},
        {"link 3 on its shape", 3, 3, 100, 0, 1},
    };
    for (const Case& c : cases) {
        const EastPoint p = eastOf(c.node, c.along, c.left);
        EXPECT_EQ(laneAt(c.link, true, p.latitude, p.longitude), c.lane) << c.what;
    }
    // Driven westwards, the lanes of the other side count from the northern edge.
    const EastPoint onShape = eastOf(1, 100, 0);
    EXPECT_EQ(laneAt(1, false, onShape.latitude, onShape.longitude), 1);
    const EastPoint farLeft = eastOf(1, 100, 9.0);
    EXPECT_EQ(laneAt(1, false, farLeft.latitude, farLeft.longitude), 0);
}

TEST(DriveLanes, TheCameraSeesTheLinesOfItsLaneThenTheNextOnes)
{
    // In the right-hand lane: the divider to the left, the edge to the right, the centre line
    // beyond the divider and nothing beyond the edge.
    const EastPoint right = eastOf(1, 100, 0.25);
    const LinesInView inRight = linesInView(1, true, right.latitude, right.longitude);
    ASSERT_TRUE(inRight[kEgoLeft] && inRight[kEgoRight] && inRight[kNextLeft]);
    EXPECT_FALSE(inRight[kNextRight]);
    EXPECT_NEAR(inRight[kEgoLeft]->leftMetres, 1.5, 1e-6);
    EXPECT_EQ(inRight[kEgoLeft]->kind, LaneLineKind::Divider);
    EXPECT_NEAR(inRight[kEgoRight]->leftMetres, -2.0, 1e-6);
    EXPECT_EQ(inRight[kEgoRight]->kind, LaneLineKind::Edge);
    EXPECT_NEAR(inRight[kNextLeft]->leftMetres, 5.0, 1e-6);
    EXPECT_EQ(inRight[kNextLeft]->kind, LaneLineKind::Centre);

    // After the lane change: the centre line to the left, the divider to the right, and beyond
    // them the other side's divider and this side's edge.
    const EastPoint left = eastOf(3, 100, 0);
    const LinesInView inLeft = linesInView(3, true, left.latitude, left.longitude);
    const double expected[] = {1.75, -1.75, 5.25, -5.25};
    const LaneLineKind kinds[] = {LaneLineKind::Centre, LaneLineKind::Divider, LaneLineKind::Divider,
                                  LaneLineKind::Edge};
    for (std::size_t i = 0; i < 4; ++i) {
        ASSERT_TRUE(inLeft[i]) << i;
        EXPECT_NEAR(inLeft[i]->leftMetres, expected[i], 1e-6) << i;
        EXPECT_EQ(inLeft[i]->kind, kinds[i]) << i;
    }
    // Each kind has a camera class of its own.
    EXPECT_EQ((std::set<std::uint32_t>{cameraLineClass(LaneLineKind::Edge), cameraLineClass(LaneLineKind::Divider),
                                       cameraLineClass(LaneLineKind::Centre)})
                  .size(),
              3u);
}

// A link group names its link in bits 16 to 30 of its feature number and its lane group in bits
// 0 to 15; the lane store looks the link up by the upper part, so a group numbered by its link
// alone named link 0 and none of the network's lanes was ever stored.
TEST(DriveLanes, EveryLinkGroupNamesItsLinkAndCarriesItsLanesWithTheirBoundaries)
{
    const ldt::DT_laneLayer_struct layer = driveLaneLayer();
    ASSERT_TRUE(layer.linkGroups);
    std::set<std::uint64_t> keys;
    std::set<int> linksWithLanes;
    for (const ldt::DT_linkGroup_struct& group : *layer.linkGroups) {
        const std::uint64_t number = *group.linkReference->featureNumber;
        const int link = static_cast<int>(number >> 16);
        const vpdrive::RoadLink& road = vpdrive::RoadNetwork::link(link);  // throws for no link of the network
        EXPECT_TRUE(keys.insert(number & 0xFFFFFFFFu).second) << "two groups of one key on link " << link;
        const auto& lanes = *group.lanes->arrayMember;
        ASSERT_EQ(lanes.size(), road.lanes) << link;
        ASSERT_EQ(group.boundaryGroups->arrayMember->size(), 2u * road.lanes) << link;
        for (const ldt::DT_lane_struct& lane : lanes) {
            EXPECT_TRUE(lane.laneReference && lane.laneReference->featureNumber);
            EXPECT_EQ(static_cast<std::uint32_t>(*lane.enum6->value), 0u);  // a drivable lane
            EXPECT_GE(lane.geometry->arrayMember->size(), 2u);
            for (const ldt::DT_coordinate_struct& point : *lane.geometry->arrayMember) {
                EXPECT_TRUE(point.longitude && point.latitude && point.value2);
            }
        }
        linksWithLanes.insert(link);
    }
    EXPECT_EQ(linksWithLanes.size(), vpdrive::RoadNetwork::links().size());
}

// Lane 0 lies between its right boundary (the edge) and its left one (the divider), in the order
// lane matching pairs them: boundary group 2k is lane k's right one, 2k + 1 its left one.
TEST(DriveLanes, BoundaryGroupsComeRightThenLeftForEachLane)
{
    const ldt::DT_laneLayer_struct layer = driveLaneLayer();
    const ldt::DT_linkGroup_struct& first = layer.linkGroups->front();  // link 1 along its digitisation
    ASSERT_EQ(*first.linkReference->featureNumber >> 16, 1u);
    ASSERT_TRUE(*first.linkReference->direction);
    const auto northOf = [](const ldt::DT_boundaryGroup_struct& group) {
        const auto& element = group.boundaries->arrayMember->front().elements->arrayMember->front();
        const double lat = layerDegrees(*element.geometry->arrayMember->front().latitude);
        return (lat - 48.0) * kMetresPerDegree;
    };
    const auto& groups = *first.boundaryGroups->arrayMember;
    const double expected[] = {-1.75, 1.75, 1.75, 5.25};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(northOf(groups[i]), expected[i], 0.05) << i;
    }
}

}  // namespace
}  // namespace pos::drive
