// The ortho line, the camera and map crossings, their filter and the lookups over them.
#include <cmath>

#include <gtest/gtest.h>

#include "lanematching/Geodesy.h"
#include "lanematching/core/ortho_intersection/BvLineCalculator.h"
#include "lanematching/core/ortho_intersection/CrossingLookups.h"
#include "lanematching/core/ortho_intersection/MapIntersectionInfoFactory.h"
#include "roadfixture.h"

using namespace lmtest;
using namespace core::ortho_intersection;
using core::dlm::Segment;

namespace {

/// Crossing offsets agree with the laid ones to this, metres.
constexpr double kOffsetTolerance = 0.005;


}  // namespace

// Checks where camera lines and map lanes cross the ortho line, a line laid across the vehicle's
// heading, and how the crossings are searched. A test lays its lines into the fixture's Road
// first; wrapper() then sets up the ortho line in the shared details, and the camera calculator or
// the map factory writes crossings and their count into the same details, where the test reads
// them back. The last test needs no road and runs the lookups on a hand-made list.
class CrossingTest : public ::testing::Test {
protected:
    OrthoLineWrapper wrapper() { return orthoLineForPosition(road.params, road.frame->position, road.details->orthoLine); }

    // Returns what the factory reports. The entries land in road.details, so a second call
    // replaces those of the first.
    bool mapCrossings(double bufferDistance = 0.00001)
    {
        const OrthoLineWrapper line = wrapper();
        const MapIntersectionInfoFactory factory(road.provider, bufferDistance, road.params.maxAngle);
        return factory.calculate(*road.details, line, *road.frame);
    }

    // Keeps the list order, so the tests see the sorting from left to right as well as the values.
    std::vector<double> offsets(int32_t kind) const
    {
        std::vector<double> result;
        for (const MapIntersectionInfo& entry : mapCrossingsOf(*road.details)) {
            if (entry.kind == kind) {
                result.push_back(entry.lateralOffset);
            }
        }
        return result;
    }

    Road road;
};

TEST_F(CrossingTest, OrthoLineLiesAcrossTheHeadingJustAhead)
{
    const OrthoLineWrapper line = wrapper();
    const OrthoLine& ortho = line.orthoLine();
    const geos::geom::Coordinate left(ortho.leftLongitude, ortho.leftLatitude);
    const geos::geom::Coordinate right(ortho.rightLongitude, ortho.rightLatitude);
    EXPECT_NEAR(30.0, geodesicDistance(left, right), 0.2);
    EXPECT_LT(ortho.leftLongitude, road.vehicle.x);  // heading north: the left end lies west
    EXPECT_GT(ortho.rightLongitude, road.vehicle.x);
    // The centre of the line lies 1 m ahead of the vehicle, which is why pointAt(0.0) and
    // pointAtVehicle(0.0) are a metre apart.
    const geos::geom::Coordinate centre = line.pointAt(0.0);
    EXPECT_NEAR(1.0, geodesicDistance(road.vehicle, centre), 0.01);
    EXPECT_NEAR(0.0, initialBearingDeg(road.vehicle, centre), 1e-6);
    EXPECT_NEAR(0.0, geodesicDistance(road.vehicle, line.pointAtVehicle(0.0)), 1e-3);
    EXPECT_EQ(2u, line.lineString().getNumPoints());
    // A copy refers to the same line.
    const OrthoLineWrapper copy(line);
    EXPECT_EQ(&line.orthoLine(), &copy.orthoLine());
    EXPECT_NEAR(-4.0, copy.lateralOffsetOfProjection(destinationPoint(road.pointAt(-4.0), 0.0, 3.0)), kOffsetTolerance);
}

TEST_F(CrossingTest, CameraCrossingsNearestFirst)
{
    road.addCameraLine(-1.8);
    road.addCameraLine(1.7);
    road.addCameraLine(0.0, 4, 0.5);
    // Raising lineCount makes the stub part of the frame, so the calculator is given four lines
    // and must still report three crossings.
    BvLine& stub = road.frame->lines[static_cast<std::size_t>(road.frame->lineCount++)];
    stub.count = 1;  // fewer than two points never cross
    BvLineCalculator().calculate(*road.frame, *road.details, wrapper());
    ASSERT_EQ(3u, road.details->bvCount);
    const auto& crossings = road.details->bvCrossings;
    // The order follows the distance from the vehicle regardless of side: 0.0, then 1.7 (squared
    // 2.89), then -1.8 (squared 3.24), although -1.8 was added first.
    EXPECT_NEAR(0.0, crossings[0].lateralOffset, 1e-3);
    EXPECT_EQ(4, crossings[0].markingType);
    EXPECT_DOUBLE_EQ(0.5, crossings[0].quality);
    EXPECT_NEAR(1.7, crossings[1].lateralOffset, kOffsetTolerance);
    EXPECT_NEAR(-1.8, crossings[2].lateralOffset, kOffsetTolerance);
    EXPECT_DOUBLE_EQ(crossings[2].lateralOffset * crossings[2].lateralOffset, crossings[2].squaredOffset);
    // Folds a heading just below 360 to one near 0: 359.995 becomes 539.995, then 179.995, then
    // -0.005.
    EXPECT_NEAR(0.0, std::fmod(crossings[1].lineHeading + 180.0, 360.0) - 180.0, 0.01);

    // A frame without lines has to reset the count, not leave the three old crossings standing.
    road.frame->lineCount = 0;
    BvLineCalculator().calculate(*road.frame, *road.details, wrapper());
    EXPECT_EQ(0u, road.details->bvCount);
}

TEST_F(CrossingTest, MapLanesAcrossTheHeadingGiveNoEntry)
{
    Segment* segment = road.addSegment(100);
    road.addLane(segment, -4.0, {}, {}, 25.0);
    road.addLane(segment, 0.0, {}, {}, 170.0);
    road.addLane(segment, 4.0, {}, {}, -15.0);
    ASSERT_TRUE(mapCrossings());
    const std::vector<double> lanes = offsets(MapIntersectionInfo::kCentreLine);
    // The lane at 25 degrees is dropped and the one at -15 kept, so the limit lies between them.
    // 170 passes because it is 10 degrees off the opposite direction, and its entry keeps the
    // heading unfolded.
    ASSERT_EQ(2u, lanes.size());
    EXPECT_NEAR(0.0, lanes[0], kOffsetTolerance);
    EXPECT_NEAR(4.0, lanes[1], kOffsetTolerance);
    const MapIntersectionInfo& opposite = road.details->mapCrossings[0];
    EXPECT_NEAR(170.0, opposite.lineHeading, 0.01);
    EXPECT_EQ(segment->lanes[1]->id, opposite.laneInfo.laneId);
    EXPECT_EQ(100u, opposite.laneInfo.segmentId);
}

TEST_F(CrossingTest, DoubleMarkingsCountAsTwoBoundaries)
{
    struct Row {
        int32_t type;
        uint32_t entries;
    };
    for (const Row& row : {Row{3, 4}, Row{5, 4}, Row{6, 4}, Row{10, 4}, Row{1, 3}, Row{4, 3}}) {
        SCOPED_TRACE(row.type);
        Road fresh;
        // Starts each row without segments: the old ones move into fresh, which lives to the end
        // of the iteration, and the provider forgets them before a new one is added.
        road.segments.list.swap(fresh.segments.list);
        road.provider.clearSegments();
        road.details = std::make_unique<LaneMatchDetails>();
        Segment* segment = road.addSegment(200);
        road.addLane(segment, 1.75, {{0.0, row.type}}, {{3.5, 1}});
        ASSERT_TRUE(mapCrossings());
        const MapCrossings list = mapCrossingsOf(*road.details);
        ASSERT_EQ(static_cast<int32_t>(row.entries), list.count);
        // A doubled marking puts two boundaries left of the lane, making it entry 2 of 4; a single
        // marking makes it entry 1 of 3. The search must find it from either end, and a failed
        // search, -1, would turn into a huge number in the cast and not match.
        EXPECT_EQ(row.entries - 2, static_cast<uint32_t>(laneAtOffset(list, 0, 1, 0.5)));
        EXPECT_EQ(row.entries - 2, static_cast<uint32_t>(laneAtOffset(list, list.count - 1, -1, 3.0)));
        EXPECT_EQ(list.begin() + row.entries - 2, laneEntryAtOffset(list, 0.5));
    }
}

TEST_F(CrossingTest, RepeatedBoundariesCollapse)
{
    Segment* segment = road.addSegment(300);
    road.addLane(segment, -1.75, {{-3.5, 1}}, {{0.0, 1}});
    road.addLane(segment, 1.75, {{0.005, 1}}, {{3.5, 1}});
    road.addLane(segment, 5.25, {{3.505, 2}}, {{7.0, 1}});
    ASSERT_TRUE(mapCrossings());
    const std::vector<double> boundaries = offsets(MapIntersectionInfo::kBoundary);
    // 0.0 and 0.005 of one type collapse; 3.5 and 3.505 of two types stay.
    ASSERT_EQ(5u, boundaries.size());
    // Sorted, the kept boundaries are -3.5, about 0, 3.5, 3.505 and 7.0, so entries 2 and 3 are
    // the pair of different types.
    EXPECT_NEAR(3.505 - 3.5, boundaries[3] - boundaries[2], 1e-3);
}

TEST_F(CrossingTest, LaneEntriesAreCentredBetweenTheirBoundaries)
{
    Segment* segment = road.addSegment(400);
    road.addLane(segment, 3.0, {{-2.0, 1}}, {{2.0, 1}});  // outside its span: to the midpoint 0
    road.addLane(segment, 5.5, {{4.0, 1}}, {{7.0, 1}});   // inside: kept
    road.addLane(segment, 11.0, {{8.0, 1}}, {});           // one side only: kept
    ASSERT_TRUE(mapCrossings());
    const std::vector<double> lanes = offsets(MapIntersectionInfo::kCentreLine);
    ASSERT_EQ(3u, lanes.size());
    EXPECT_NEAR(0.0, lanes[0], kOffsetTolerance);
    EXPECT_NEAR(5.5, lanes[1], kOffsetTolerance);
    EXPECT_NEAR(11.0, lanes[2], kOffsetTolerance);
}

TEST_F(CrossingTest, NoSegmentOrNoBufferGivesAnEmptyList)
{
    // A stale count, to show that a calculation without a result clears it.
    road.details->mapCount = 5;
    EXPECT_FALSE(mapCrossings());
    EXPECT_EQ(0u, road.details->mapCount);
    road.addSegment(500);  // neither lanes nor groups
    EXPECT_FALSE(mapCrossings());
    road.addRoad(road.addSegment(501), {0.0, 3.5});
    EXPECT_FALSE(mapCrossings(-0.00001));  // a negative buffer is empty: no segment found
    EXPECT_EQ(0u, road.details->mapCount);
    EXPECT_TRUE(mapCrossings());
    // Two boundaries and the lane between them; segment 500 adds nothing.
    EXPECT_EQ(3u, road.details->mapCount);
}

TEST_F(CrossingTest, AtMost64EntriesAndManyLanesStillCount)
{
    Segment* segment = road.addSegment(600);
    std::vector<double> boundaries;
    for (int i = 0; i < 40; ++i) {
        boundaries.push_back(-14.0 + i * 0.7);
    }
    // The 40 boundaries run from -14.0 to 13.3, inside the 30 m line. With a lane between
    // neighbours that makes 40 + 39 = 79 entries, more than the list takes.
    road.addRoad(segment, boundaries);
    // 128 lanes and 128 groups in all: counted as signed bytes the reserve would go negative.
    while (segment->lanes.size() < 128) {
        auto* lane = new core::dlm::Lane();
        lane->segment = segment;
        segment->addLane(lane);
    }
    while (segment->boundaryGroups.size() < 128) {
        segment->addBoundaryGroup(new core::dlm::LaneBoundaryGroup());
    }
    ASSERT_TRUE(mapCrossings());
    EXPECT_EQ(64u, road.details->mapCount);
}

TEST(CrossingLookupsTest, NearestBoundaryAndLaneAtOffset)
{
    std::array<MapIntersectionInfo, 7> entries{};
    // Kind 2 is a boundary and kind 1 a lane. The entries are sorted by offset, and the boundary
    // at 0.0 is there twice.
    const std::array<std::pair<int32_t, double>, 7> layout = {
        {{2, -3.5}, {1, -1.75}, {2, 0.0}, {2, 0.0}, {1, 1.75}, {2, 3.5}, {1, 5.0}}};
    for (std::size_t i = 0; i < layout.size(); ++i) {
        entries[i].kind = layout[i].first;
        entries[i].lateralOffset = layout[i].second;
    }
    const MapCrossings list{entries.data(), 7};
    // A direction of 2 and a start outside 0 to 6 are both answered with -1.
    EXPECT_EQ(-1, nearestBoundary(list, 0, 2, 0.0));
    EXPECT_EQ(-1, nearestBoundary(list, 7, 1, 0.0));
    EXPECT_EQ(-1, nearestBoundary(list, -1, 1, 0.0));
    // Both boundaries at 0.0 are 0.3 away; the first one met wins.
    EXPECT_EQ(2, nearestBoundary(list, 0, 1, 0.3));
    EXPECT_EQ(5, nearestBoundary(list, 6, -1, 3.0));
    EXPECT_EQ(1, laneAtOffset(list, 0, 1, -1.0));   // boundary at 0 is right of x: step left
    EXPECT_EQ(4, laneAtOffset(list, 0, 1, 0.8));    // the doubled boundary is stepped over
    EXPECT_EQ(6, laneAtOffset(list, 0, 1, 4.0));
    EXPECT_EQ(-1, laneAtOffset(list, 0, 1, -5.0));  // nothing left of the first boundary
    EXPECT_EQ(list.end(), laneEntryAt(list, list.begin(), 1, -5.0));
    // The start is the second boundary at 0.0, nearer to 1.0 than the one at 3.5, so one step
    // right reaches the lane.
    EXPECT_EQ(list.begin() + 4, laneEntryAt(list, list.begin() + 3, 1, 1.0));
}
