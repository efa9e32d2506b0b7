// The road network through the map-access interfaces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "vpdrive/roadnetwork.h"

namespace {

using vpdrive::RoadLink;
using vpdrive::RoadNetwork;

TEST(RoadNetwork, ASegmentAccessorForEveryLink)
{
    RoadNetwork network;
    for (const RoadLink& link : RoadNetwork::links()) {
        std::unique_ptr<IVPSegmentAccessor> segment = network.getSegmentAccessor(RoadNetwork::linkId(link.id), 0);
        ASSERT_NE(nullptr, segment) << link.id;
        EXPECT_EQ(RoadNetwork::linkId(link.id), segment->getSegmentId());
        // A segment of two lanes gives 2 * 300 + 700 = 1300.
        EXPECT_EQ(segment->getNumLanes() * 300 + 700, segment->getRoadWidth()) << link.id;
        // link.lanes counts the lanes of one direction while the segment counts those of both, so
        // a two-way link with one lane each way has two.
        const int directions = (link.forward ? 1 : 0) + (link.backward ? 1 : 0);
        EXPECT_EQ(link.lanes * directions, segment->getNumLanes()) << link.id;
        EXPECT_EQ(RoadNetwork::lengthOf(link.id), segment->getLength());
        EXPECT_GT(segment->getLength(), 20000) << link.id;
        EXPECT_FALSE(segment->getSpareFlag1());
        EXPECT_EQ(link.speedClass, segment->getSpeedClass());
        // Node 1 is the western end (the southern one on a north-south link).
        const auto& start = RoadNetwork::node(link.startNode);
        const auto& end = RoadNetwork::node(link.endNode);
        // Node 1 is the end with the smaller longitude, and with equal longitudes the one with the
        // smaller latitude. It does not depend on the digitising direction: link 9 starts at its
        // eastern node, so its start is node 2.
        const bool startFirst = start.lon < end.lon || (start.lon == end.lon && start.lat < end.lat);
        EXPECT_EQ(startFirst, segment->isNode1LinkStart()) << link.id;
        EXPECT_EQ(RoadNetwork::nodeId(startFirst ? link.startNode : link.endNode), segment->getNode1Id());
    }
    // Keeps the loop above from passing on an empty or shortened list.
    EXPECT_GE(RoadNetwork::links().size(), 12u);
    // An unknown link is answered with null, not with an empty accessor.
    EXPECT_EQ(nullptr, network.getSegmentAccessor(RoadNetwork::linkId(99), 0));
}

TEST(RoadNetwork, OneWayLinksArePassableOneWay)
{
    RoadNetwork network;
    // Link 4 runs north from node 2 (its node 1); link 11 runs south from node 3 (its node 2).
    auto north = network.getSegmentAccessor(RoadNetwork::linkId(4), 0);
    // Passability is told by node 1 and node 2, not by the digitising direction. Link 4 starts at
    // its node 1, so driving it forwards means from node 1.
    EXPECT_TRUE(north->isPassableFromNode1());
    EXPECT_FALSE(north->isPassableFromNode2());
    auto south = network.getSegmentAccessor(RoadNetwork::linkId(11), 0);
    // Link 11 starts at its northern end, which is node 2, so the same forward travel shows as
    // passable from node 2.
    EXPECT_FALSE(south->isNode1LinkStart());
    EXPECT_FALSE(south->isPassableFromNode1());
    EXPECT_TRUE(south->isPassableFromNode2());
    auto twoWay = network.getSegmentAccessor(RoadNetwork::linkId(1), 0);
    EXPECT_TRUE(twoWay->isPassableFromNode1());
    EXPECT_TRUE(twoWay->isPassableFromNode2());
    EXPECT_EQ(2u, twoWay->getLaneCountRanges()->size());
}

TEST(RoadNetwork, SuccessorInformationForEveryNodeWithTheOwnLink)
{
    RoadNetwork network;
    std::unique_ptr<IDBNodeQuery> query = network.createDBNodeQuery();
    for (const auto& node : RoadNetwork::nodes()) {
        // A new list for every node: the query appends, and n would otherwise include the nodes
        // before.
        SuccessorInfoList successors;
        const int32_t n = query->getSuccessorInfo(RoadNetwork::nodeId(node.id), successors);
        const std::vector<int> links = RoadNetwork::linksAt(node.id);
        ASSERT_EQ(static_cast<int32_t>(links.size()), n) << node.id;
        for (size_t i = 0; i < links.size(); ++i) {
            const SuccessorInfo& info = successors[i];
            // The successors come in the order of linksAt, which other tests rely on when they
            // pick them by index.
            EXPECT_EQ(VPDBId(RoadNetwork::linkId(links[i])), info.linkId);
            // The node asked for may be either end of the link, so a caller has to compare both
            // ids to know which angle applies.
            EXPECT_TRUE(info.node1Id == RoadNetwork::nodeId(node.id) || info.node2Id == RoadNetwork::nodeId(node.id));
            EXPECT_EQ(info.width, info.width2);
            EXPECT_GE(info.angleAtNode1, 0);
            // Angles are in thousandths of a degree and a full turn wraps to 0, so 359999 is the
            // largest.
            EXPECT_LT(info.angleAtNode1, 360000);
        }
        VPNode position;
        EXPECT_EQ(0, query->getNode(RoadNetwork::nodeId(node.id), position));
        // x is the longitude and y the latitude, in the integer units of the node table.
        EXPECT_EQ(node.lon, position.x);
        EXPECT_EQ(node.lat, position.y);
    }
    SuccessorInfoList list;
    // The return value is the size of the whole list, not the number added: a second call for the
    // same node gives 4.
    EXPECT_EQ(2, query->getSuccessorInfo(RoadNetwork::nodeId(4), list));  // appends
    EXPECT_EQ(4, query->getSuccessorInfo(RoadNetwork::nodeId(4), list));
    VPNode none;
    EXPECT_EQ(-1, query->getNode(RoadNetwork::nodeId(99), none));
}

TEST(RoadNetwork, TJunctionCornerAndParallelRoad)
{
    RoadNetwork network;
    std::unique_ptr<IDBNodeQuery> query = network.createDBNodeQuery();
    SuccessorInfoList atT;
    ASSERT_EQ(3, query->getSuccessorInfo(RoadNetwork::nodeId(2), atT));
    SuccessorInfoList atCorner;
    ASSERT_EQ(2, query->getSuccessorInfo(RoadNetwork::nodeId(4), atCorner));
    // Link 3 arrives from the west (angle at its node 2 points back west), link 5 leaves north.
    EXPECT_EQ(270000, atCorner[0].angleAtNode2);
    EXPECT_EQ(0, atCorner[1].angleAtNode1);

    // Road B (links 6, 7) lies 30 m north of road A and meets no link of it.
    const double metres = (RoadNetwork::node(7).lat - RoadNetwork::node(2).lat) * 1.1131949;
    // One unit of 1e-5 degree latitude is 1.1131949 m. Only 27 units (30.06 m) meet the tolerance;
    // 26 or 28 would miss by more than a metre.
    EXPECT_NEAR(30.0, metres, 0.5);
    for (int node : {7, 8, 9}) {
        for (int link : RoadNetwork::linksAt(node)) {
            EXPECT_TRUE(link == 6 || link == 7) << link;
        }
    }
}

TEST(RoadNetwork, ShapePointsFromNode1ToNode2)
{
    RoadNetwork network;
    // One query object serves all links: each queryShapePoints replaces the points of the link
    // before.
    IShapePointQuery* pShape = network.getShapePointQuery();
    // Link 9 is digitised from node 6 (east) to node 5 (west): the query starts at node 5.
    ASSERT_EQ(0, pShape->queryShapePoints(RoadNetwork::linkId(9)));
    // Asserted so that the index of the last point below is valid.
    ASSERT_GE(pShape->getNumShapePoints(), 2);
    VPShapePoint first;
    VPShapePoint last;
    ASSERT_TRUE(pShape->getShapePoint(first, 0));
    ASSERT_TRUE(pShape->getShapePoint(last, pShape->getNumShapePoints() - 1));
    // The pair holds the longitude first. The western node comes first although the link is
    // digitised the other way.
    EXPECT_EQ(RoadNetwork::node(5).lon, first.first);
    EXPECT_EQ(RoadNetwork::node(6).lon, last.first);
    // Filled with recognisable values to show that an index one past the end leaves the output
    // alone.
    VPShapePoint untouched{1, 2};
    EXPECT_FALSE(pShape->getShapePoint(untouched, pShape->getNumShapePoints()));
    EXPECT_EQ(1, untouched.first);

    // Link 2 climbs 30 per mille, link 7 falls 20 per mille; link 1 is flat.
    ASSERT_EQ(0, pShape->queryShapePoints(RoadNetwork::linkId(2)));
    EXPECT_TRUE(pShape->hasSlopeData());
    // The slope can be read from the packed attributes, which also hold the lane count, or through
    // getSlope. It is signed, in per mille.
    EXPECT_EQ(30, vpShapePointSlope(pShape->getPackedAttributes(0)));
    EXPECT_EQ(2, vpShapePointLanes(pShape->getPackedAttributes(0)));
    ASSERT_EQ(0, pShape->queryShapePoints(RoadNetwork::linkId(7)));
    EXPECT_EQ(-20, pShape->getSlope(1));
    ASSERT_EQ(0, pShape->queryShapePoints(RoadNetwork::linkId(1)));
    EXPECT_FALSE(pShape->hasSlopeData());
    // A failed query also drops the points of link 1 loaded just before, so stale points cannot be
    // read after an error.
    EXPECT_LT(pShape->queryShapePoints(RoadNetwork::linkId(99)), 0);
    EXPECT_EQ(0, pShape->getNumShapePoints());
}

TEST(RoadNetwork, LinksInARectangle)
{
    RoadNetwork network;
    // Collects plain link numbers in a set, so neither the order of the result nor a repeated link
    // matters.
    auto numbers = [&](const int32_t* pRect) {
        std::set<int> result;
        for (const auto& id : network.getLinksInRect(pRect)) {
            result.insert(RoadNetwork::linkNumber(id));
        }
        return result;
    };
    // Order of the rectangle: west, south, east, north, in units of 1e-5 degree. This one spans 20
    // units each way, about 22 m from south to north.
    const int32_t aroundNode2[4] = {1100390, 4799990, 1100410, 4800010};
    EXPECT_EQ((std::set<int>{1, 2, 4}), numbers(aroundNode2));
    // Only 10 units high, less than the 27 units between roads A and B, so it cannot take in both
    // where they run side by side.
    const int32_t roadB[4] = {1100600, 4800020, 1100700, 4800030};
    EXPECT_EQ((std::set<int>{6}), numbers(roadB));
    const int32_t empty[4] = {1200000, 4900000, 1200100, 4900100};
    EXPECT_TRUE(numbers(empty).empty());
}

}  // namespace
