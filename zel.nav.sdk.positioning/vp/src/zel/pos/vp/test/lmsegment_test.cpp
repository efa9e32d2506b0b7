// A link's lane data, as the hybrid map writes it, through the lane-matching record into the lane
// model: the boundaries, the fraction ranges, the connections by order and the lane under a car.
#include <cmath>
#include <memory>
#include <set>

#include <gtest/gtest.h>

#include <geos/geom/Point.h>

#include "lanematching/GeometryFactory.h"
#include "lanematching/LaneDataProvider.h"
#include "lanematching/LaneMatchRecords.h"
#include "lanematching/core/dlm/SegmentConverter.h"
#include "zel/pos/vp/vplmsegment.h"

namespace {

namespace mwi = zel::nav::middleware::interface::types;
namespace mwl = zel::nav::middleware::interface::types::lane;
namespace dlm = zel::nav::sdk::positioning::lanematching::core::dlm;
namespace lm = zel::nav::sdk::positioning::lanematching;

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

/// A valid node of the map with the given number.
mwi::routing::GlobalIntersectionId node(uint8_t number)
{
    mwi::routing::GlobalIntersectionId id;
    id.domainId = mwi::DomainId({1, 2, 3, 4, 5, 6, 7, 8, 1});
    id.intersectionId = mwi::routing::IntersectionId({0, 0, 0, 0, 0, number});
    return id;
}

}  // namespace

TEST(LMSegmentTest, LinkLanesBecomeTheLaneModel)
{
    std::vector<LMSegment> pool(2);
    VPLMNodeKeys keys;
    vpLMSegFromLaneInfo(linkLanes(1), {node(1), node(2)}, keys, pool[0]);
    vpLMSegFromLaneInfo(linkLanes(2), {node(2), node(3)}, keys, pool[1]);
    pool[1].simpleRoadFeatureId = 2;  // the lane ids of the two features differ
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
    // Lanes connect by their order: lane 1 of the first feature leads into lane 1 of the second,
    // which starts where the first one ends, and not back.
    EXPECT_EQ((std::vector<dlm::Lane*>{segments[1]->lanes[1]}), provider.getSuccessorLanes(*first.lanes[1]));
    EXPECT_TRUE(provider.getSuccessorLanes(*segments[1]->lanes[1]).empty());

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

namespace {

/// Four links with lanes, in the order the map matcher's pool lists them around the car on A:
/// A from node 1 to node 2, S a side road leaving node 1, B going on from node 2 (digitised from
/// node 3 back to node 2, its lane group against the digitisation), and P behind, into node 1.
class LaneChainTest : public ::testing::Test {
protected:
    enum { kA, kS, kB, kP };

    LaneChainTest()
    {
        const std::vector<std::pair<mwl::LinkLaneInfo, VPLinkEnds>> links = {
            {linkLanes(1), {node(1), node(2)}},
            {linkLanes(2), {node(1), node(4)}},
            {againstDigitisation(linkLanes(3)), {node(3), node(2)}},
            {linkLanes(4), {node(0), node(1)}},
        };
        pool.resize(links.size());
        for (std::size_t i = 0; i < links.size(); ++i) {
            vpLMSegFromLaneInfo(links[i].first, links[i].second, nodeKeys, pool[i]);
            pool[i].tileId = 48;
            pool[i].simpleRoadFeatureId = static_cast<uint16_t>(i + 1);
        }
        EXPECT_EQ(1, converter.transformSegments(pool, segments, 1, 0));
        EXPECT_EQ(4u, segments.size());
        provider.setSegments(segments);
    }
    ~LaneChainTest() override
    {
        for (dlm::Segment* segment : segments) {
            dlm::deleteSegment(segment);
        }
    }

    static mwl::LinkLaneInfo againstDigitisation(mwl::LinkLaneInfo info)
    {
        info.direction = 2;
        return info;
    }

    /// The frame of a car on lane `lane` of A, `metres` along it.
    static std::unique_ptr<lm::LaneMatchFrame> onA(const dlm::Lane& lane, double metres)
    {
        auto frame = std::make_unique<lm::LaneMatchFrame>();
        frame->result.state = lm::MAP_ONLY_MATCH;
        frame->result.laneInfo.laneId = lane.id;
        const geos::geom::Coordinate& first = lane.centreLine->getCoordinateN(0);
        frame->result.laneLongitude = first.x;
        frame->result.laneLatitude = first.y + metres / 111200.0;
        frame->position.movementDistance = 1.0;
        return frame;
    }

    VPLMNodeKeys nodeKeys;
    std::vector<LMSegment> pool;
    dlm::SegmentConverter converter;
    std::vector<dlm::Segment*> segments;
    lm::LaneDataProvider provider;
};

TEST_F(LaneChainTest, EachLaneLeadsIntoTheLaneOfItsOrderOnTheLinksBeyondItsEnd)
{
    struct Case {
        int segment;
        std::vector<int> successors;
        std::vector<int> predecessors;
    };
    const std::vector<Case> cases = {
        {kA, {kB}, {kP}},
        {kS, {}, {kP}},
        {kB, {}, {kA}},
        {kP, {kA, kS}, {}},
    };
    for (const Case& c : cases) {
        for (std::size_t k = 0; k < 2; ++k) {
            const dlm::Lane& lane = *segments[c.segment]->lanes[k];
            std::vector<dlm::Lane*> successors;
            for (int other : c.successors) {
                successors.push_back(segments[other]->lanes[k]);
            }
            std::vector<dlm::Lane*> predecessors;
            for (int other : c.predecessors) {
                predecessors.push_back(segments[other]->lanes[k]);
            }
            EXPECT_EQ(successors, provider.getSuccessorLanes(lane)) << c.segment << " lane " << k;
            EXPECT_EQ(predecessors, provider.getPredecessorLanes(lane)) << c.segment << " lane " << k;
        }
    }
}

TEST_F(LaneChainTest, NearTheEndOfItsLaneTheCarGoesOnOntoTheNextLinkOnly)
{
    const dlm::Lane& lane = *segments[kA]->lanes[1];
    ASSERT_GT(lane.length, 50.0);
    EXPECT_EQ((std::vector<dlm::Segment*>{segments[kA]}), provider.getSegmentsAlongLane(*onA(lane, 10.0)));
    EXPECT_EQ((std::vector<dlm::Segment*>{segments[kA], segments[kB]}),
              provider.getSegmentsAlongLane(*onA(lane, lane.length - 2.0)));
}

TEST_F(LaneChainTest, WithTheCarOnALinkTheNextIsAheadAndTheOneBeforeBehind)
{
    dlm::Segment* a = segments[kA];
    dlm::Segment* b = segments[kB];
    dlm::Segment* s = segments[kS];
    a->state = dlm::Segment::kCurrent;
    // P has left the map matcher's pool: behind the car, it goes at once.
    pool.pop_back();
    converter.transformSegments(pool, segments, 1, 1);
    EXPECT_EQ((std::vector<dlm::Segment*>{a, s, b}), segments);
    EXPECT_EQ(dlm::Segment::kAhead, b->state);
    EXPECT_EQ(dlm::Segment::kAhead, s->state);
}

}  // namespace

TEST(LMSegmentConnectionTest, TheNodeAndTheLaneOrderMakeTheNumber)
{
    VPLMNodeKeys keys;
    EXPECT_EQ(vpLMSegConnection(keys, node(7), 1), vpLMSegConnection(keys, node(7), 1));
    EXPECT_NE(vpLMSegConnection(keys, node(7), 1), vpLMSegConnection(keys, node(7), 2));
    EXPECT_NE(vpLMSegConnection(keys, node(7), 1), vpLMSegConnection(keys, node(8), 1));
    // The lane's order sits in the low four bits.
    EXPECT_EQ(vpLMSegConnection(keys, node(7), 0) + 3, vpLMSegConnection(keys, node(7), 3));
    // Nodes of an invalid domain all stand for no node: the lane's order alone.
    EXPECT_EQ(vpLMSegConnection(keys, {}, 2), 2);
}

namespace {

/// A valid node numbered by two bytes.
mwi::routing::GlobalIntersectionId wideNode(unsigned number)
{
    mwi::routing::GlobalIntersectionId id = node(0);
    id.intersectionId = mwi::routing::IntersectionId(
        {0, 0, 0, 0, static_cast<uint8_t>(number >> 8), static_cast<uint8_t>(number & 0xFFu)});
    return id;
}

}  // namespace

TEST(LMSegmentConnectionTest, EveryNodeOfAFullTableHasAKeyOfItsOwn)
{
    VPLMNodeKeys keys;
    std::set<uint16_t> seen;
    std::vector<uint16_t> given;
    for (unsigned n = 0; n + 1 < kVPLMNodeKeyCount; ++n) {
        given.push_back(vpLMNodeKey(keys, wideNode(n)));
        EXPECT_NE(given.back(), 0) << n;
        EXPECT_TRUE(seen.insert(given.back()).second) << "node " << n << " shares key " << given.back();
    }
    for (unsigned n = 0; n + 1 < kVPLMNodeKeyCount; ++n) {
        EXPECT_EQ(vpLMNodeKey(keys, wideNode(n)), given[n]) << n;
    }
}

TEST(LMSegmentConnectionTest, AFullTableGivesTheKeyOfTheNodeUsedLongestAgo)
{
    VPLMNodeKeys keys;
    for (unsigned n = 0; n + 1 < kVPLMNodeKeyCount; ++n) {
        vpLMNodeKey(keys, wideNode(n));
    }
    // Nodes 0 and 2 are in use again: node 1 has gone longest without.
    const uint16_t zero = vpLMNodeKey(keys, wideNode(0));
    const uint16_t one = vpLMNodeKey(keys, wideNode(1));
    vpLMNodeKey(keys, wideNode(0));
    const uint16_t two = vpLMNodeKey(keys, wideNode(2));
    for (unsigned n = 3; n + 1 < kVPLMNodeKeyCount; ++n) {
        vpLMNodeKey(keys, wideNode(n));
    }
    const uint16_t fresh = vpLMNodeKey(keys, wideNode(5000));
    EXPECT_EQ(fresh, one);
    EXPECT_EQ(vpLMNodeKey(keys, wideNode(0)), zero);
    EXPECT_EQ(vpLMNodeKey(keys, wideNode(5000)), fresh);
    // Node 1 comes back with the key of the node used longest ago now, node 2.
    EXPECT_EQ(vpLMNodeKey(keys, wideNode(1)), two);
}
