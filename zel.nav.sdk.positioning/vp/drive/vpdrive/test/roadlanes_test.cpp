// The test network's HD lane data: where its lanes and boundaries lie, the lane query's ids and
// the lane query installed with the network.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>

#include "vpdrive/roadlanes.h"
#include "vpdrive/roadnetwork.h"
#include "zel/pos/vp/records/vpdbid.h"
#include "zel/pos/vp/vppldatabase_nds.h"

namespace {

namespace mwi = zel::nav::middleware::interface::types;
namespace mwl = zel::nav::middleware::interface::types::lane;
using vpdrive::RoadLanes;
using vpdrive::RoadLink;
using vpdrive::RoadNode;
using vpdrive::RoadNetwork;

// One degree of arc on a circle of radius 6378137 m: 2 * pi * 6378137 / 360 = 111319.49.
constexpr double kMetresPerDegLat = 111319.49;

/// East and north metres from a to b.
void offset(const mwi::GeoPosition& a, const mwi::GeoPosition& b, double& east, double& north)
{
    // A degree of longitude shrinks with the cosine of the latitude: at 48 degrees it measures
    // about 74487 m. The factor is taken at a's latitude alone, so the result holds for points
    // close together, as the few metres between a link and its lanes are.
    const double metresPerDegLon = kMetresPerDegLat * std::cos(a.getLatitudeInDegrees() * M_PI / 180.0);
    east = (b.getLongitudeInDegrees() - a.getLongitudeInDegrees()) * metresPerDegLon;
    north = (b.getLatitudeInDegrees() - a.getLatitudeInDegrees()) * kMetresPerDegLat;
}

mwi::GeoPosition startOf(int link)
{
    // The start is the one the link is digitised from, which need not be the segment accessor's
    // node 1. Node coordinates are integers in units of 1e-5 degree, so 4800000 becomes 48.0.
    const RoadNode& node = RoadNetwork::node(RoadNetwork::link(link).startNode);
    return mwi::GeoPosition(node.lat * 1e-5, node.lon * 1e-5);
}

TEST(RoadLanes, TheSegmentAccessorsCarryLaneDataOnlyWhenAsked)
{
    RoadNetwork network;
    EXPECT_FALSE(network.hasLaneData());
    for (const RoadLink& link : RoadNetwork::links()) {
        // With lane data off the accessor must still hand out a list, since the pointer is
        // dereferenced unchecked; the list is merely empty.
        EXPECT_TRUE(network.getSegmentAccessor(RoadNetwork::linkId(link.id), 0)->getLaneGroupInfos()->empty());
    }
    network.setLaneData(true);
    for (const RoadLink& link : RoadNetwork::links()) {
        // Fetched anew after the switch, so the test makes no promise about accessors handed out
        // before setLaneData.
        const auto segment = network.getSegmentAccessor(RoadNetwork::linkId(link.id), 0);
        ASSERT_EQ(1u, segment->getLaneGroupInfos()->size()) << link.id;
        const mwl::LinkLaneInfo& info = segment->getLaneGroupInfos()->front();
        EXPECT_TRUE(info.domainId.isValid());
        // Each link carries a single lane info, for direction 1, even a link that is passable both
        // ways such as link 1.
        EXPECT_EQ(1, info.direction);
        EXPECT_EQ(RoadLanes::roadFeatureOf(link.id), info.getGlobalRoadFeatureId());
        ASSERT_EQ(1u, info.laneGroups.size());
        const mwl::LaneGroupInfo& group = info.laneGroups[0];
        EXPECT_EQ(RoadLanes::kLaneGroup, group.laneGroupNumber);
        EXPECT_EQ(link.lanes, group.lanes.size()) << link.id;
        // Neighbouring lanes do not share a boundary group: every lane brings its own right and
        // left one, so three lanes give six groups.
        EXPECT_EQ(2u * link.lanes, group.boundaryGroups.size()) << link.id;
        for (const mwl::LaneInfo& lane : group.lanes) {
            // A lane's line has one point for each shape point of its link.
            EXPECT_EQ(RoadNetwork::shapeOf(link.id).size(), lane.geometry.size());
        }
    }
}

TEST(RoadLanes, LanesLieRightOfTravelOneWidthApartBetweenTheirBoundaries)
{
    struct Case {
        int link;
        double rightEast;  ///< the unit vector to the right of travel
        double rightNorth;
    };
    // The right-hand vector is the travel direction turned clockwise by 90 degrees: east (1, 0)
    // gives (0, -1).
    const Case cases[] = {
        {1, 0.0, -1.0},   // eastwards: right is south
        {5, 1.0, 0.0},    // northwards: right is east
        {9, 0.0, 1.0},    // westwards: right is north
        {12, 1.0, 0.0},   // three lanes northwards
    };
    for (const Case& c : cases) {
        const RoadLink& link = RoadNetwork::link(c.link);
        const mwl::LaneGroupInfo group = RoadLanes::laneInfosOf(c.link).front().laneGroups[0];
        const mwi::GeoPosition start = startOf(c.link);
        // Lateral offset (to the right of travel) and along-track offset of a line's first point.
        auto lateral = [&](const std::vector<mwl::ShapePoint>& line, double& along) {
            double east = 0;
            double north = 0;
            offset(start, line.front().position, east, north);
            // Turns the right-hand vector back into the direction of travel, (-rightNorth,
            // rightEast), and projects on it. For link 1 that is (1, 0), so along equals the east
            // offset.
            along = east * -c.rightNorth + north * c.rightEast;
            // Projection on the unit vector to the right: positive to the right of the link's
            // line, negative to the left.
            return east * c.rightEast + north * c.rightNorth;
        };
        // Overwritten by each call of lateral, so a check of it belongs directly after the call it
        // refers to.
        double along = 0;
        for (int k = 0; k < link.lanes; ++k) {
            const double width = RoadLanes::kLaneWidthCm / 100.0;
            // Lane 0 lies on the link's own line and the others follow to its right, so k counts
            // from left to right. The tolerance is 2 cm.
            EXPECT_NEAR(k * width, lateral(group.lanes[k].geometry, along), 0.02) << c.link << " lane " << k;
            EXPECT_NEAR(0.0, along, 0.02);
            // Its right boundary, then its left one; solid outside, crossable between lanes.
            const mwl::BoundaryGroupInfo& right = group.boundaryGroups[2 * k];
            const mwl::BoundaryGroupInfo& left = group.boundaryGroups[2 * k + 1];
            for (const mwl::BoundaryGroupInfo* boundary : {&right, &left}) {
                EXPECT_EQ(mwl::BoundaryGroupInfo::kSourceOther, boundary->kind);
                ASSERT_EQ(1u, boundary->boundaries.size());
                EXPECT_EQ(1, boundary->boundaries[0].hasGeometry);
                ASSERT_EQ(1u, boundary->boundaries[0].elements.size());
                EXPECT_EQ(mwl::kLaneRangeWhole, boundary->boundaries[0].elements[0].rangeKind);
            }
            // A lane reaches half a width to either side. The line between lanes 0 and 1 therefore
            // appears twice at 0.5 widths: as the right boundary of lane 0 (group 0) and the left
            // one of lane 1 (group 3).
            EXPECT_NEAR((k + 0.5) * width, lateral(right.boundaries[0].geometry, along), 0.02);
            EXPECT_NEAR((k - 0.5) * width, lateral(left.boundaries[0].geometry, along), 0.02);
            // With three lanes, lane 0 is crossable on its right only, lane 1 on both sides and
            // lane 2 on its left only. Both copies of a shared line thus carry the same flags.
            const bool rightCrossable = k + 1 < link.lanes;
            const bool leftCrossable = k > 0;
            EXPECT_EQ(rightCrossable ? 1 : 0, right.boundaries[0].elements[0].flag1) << c.link << " lane " << k;
            EXPECT_EQ(rightCrossable ? 1 : 0, right.boundaries[0].elements[0].flag2);
            EXPECT_EQ(leftCrossable ? 1 : 0, left.boundaries[0].elements[0].flag1);
            EXPECT_EQ(leftCrossable ? 1 : 0, left.boundaries[0].elements[0].flag2);
        }
    }
}

TEST(RoadLanes, TheLaneGroupLeadsToTheLinksThatGoOn)
{
    struct Case {
        int link;
        std::vector<int> next;
    };
    // Link 1 ends at the T junction of node 2 (links 2 and 4 leave it), link 11 at a dead end.
    const Case cases[] = {{1, {2, 4}}, {3, {5}}, {11, {}}};
    for (const Case& c : cases) {
        const mwl::LaneGroupInfo group = RoadLanes::laneInfosOf(c.link).front().laneGroups[0];
        // Must hold before the loop indexes the associations. For link 11 it is the whole check:
        // no successor, no association.
        ASSERT_EQ(c.next.size(), group.associations.size()) << c.link;
        for (size_t i = 0; i < c.next.size(); ++i) {
            const mwl::LaneGroupAssociationInfo& next = group.associations[i];
            // An association keeps domain and feature id apart, so they are joined here to compare
            // with roadFeatureOf. The comparison goes by index, which also fixes the order of the
            // successors.
            EXPECT_EQ(RoadLanes::roadFeatureOf(c.next[i]), (mwi::common::GlobalRoadFeatureId{next.domainId, next.roadFeatureId}));
            EXPECT_EQ(RoadLanes::kLaneGroup, next.laneGroupNumber);
        }
    }
}

TEST(RoadLanes, TheLaneQueryAnswersTheIdsOfEveryLinksRoadFeature)
{
    // Works on its own: no RoadNetwork object is created or installed for these look-ups.
    RoadLanes query;
    for (const RoadLink& link : RoadNetwork::links()) {
        const mwi::common::GlobalRoadFeatureId feature = RoadLanes::roadFeatureOf(link.id);
        EXPECT_EQ(link.id, RoadLanes::linkOfFeature(feature));
        EXPECT_EQ(RoadNetwork::linkId(link.id), query.getLinkId(feature));
        EXPECT_EQ(static_cast<uint64_t>(link.id), query.transformGlobalRoadFeatureId(feature).number);
        EXPECT_EQ(RoadLanes::kTile, query.getTileIdFromGlobalRoadFeatureID(feature));
        ASSERT_NE(nullptr, query.getLaneInfo(feature, nullptr));
        EXPECT_EQ(feature, query.getLaneInfo(feature, nullptr)->getGlobalRoadFeatureId());
        // Direction 2 has no lane info, whether or not the link may be driven backwards.
        EXPECT_EQ(nullptr, query.getLaneInfo(mwi::common::DirectedRoadFeatureId{2, feature}, nullptr));
        EXPECT_EQ(1u, query.getLaneInfos(mwi::common::DirectedRoadFeatureId{1, feature}, nullptr).size());
    }
    mwi::common::GlobalRoadFeatureId other = RoadLanes::roadFeatureOf(1);
    // Changing one byte of the copy keeps the domain but names a feature that belongs to no link.
    // The three calls below report that differently: 0, a null pointer and an exception.
    other.roadFeatureId.data()[5] = 99;
    EXPECT_EQ(0, RoadLanes::linkOfFeature(other));
    EXPECT_EQ(nullptr, query.getLaneInfo(other, nullptr));
    EXPECT_THROW(query.getLinkId(other), std::out_of_range);
}

TEST(RoadLanes, TheInstalledNetworkLendsTheEngineItsLaneQueryAndGivesTheOldOneBack)
{
    // Serves as a marker: the pointer shows whether the accessor holds the earlier query or the
    // one the network lends.
    const auto before = std::make_shared<RoadLanes>();
    vpNDSGetAccessor().setLaneQuery(before);
    {
        RoadNetwork network;
        network.setLaneData(true);
        EXPECT_EQ(before, vpNDSGetAccessor().getLaneQuery());  // not installed yet
        network.install();
        EXPECT_NE(before, vpNDSGetAccessor().getLaneQuery());
        VPDBId link;
        // The look-up is given neither network nor query, only direction and feature. It is
        // asserted so that link is not compared when nothing was written to it.
        ASSERT_TRUE(getSegmentIdFromGlobalRoadFeatureId({1, RoadLanes::roadFeatureOf(7)}, &link));
        EXPECT_EQ(VPDBId(RoadNetwork::linkId(7)), link);
        // On an installed network the switch acts at once: off gives the earlier query back, on
        // lends the network's again.
        network.setLaneData(false);
        EXPECT_EQ(before, vpNDSGetAccessor().getLaneQuery());
        network.setLaneData(true);
        // The block ends with the query still lent, so the check after it shows that the network's
        // destructor gives the old one back.
        EXPECT_NE(before, vpNDSGetAccessor().getLaneQuery());
    }
    EXPECT_EQ(before, vpNDSGetAccessor().getLaneQuery());
    // The accessor outlives this test, so the marker is taken out again.
    vpNDSGetAccessor().setLaneQuery(nullptr);
}

}  // namespace
