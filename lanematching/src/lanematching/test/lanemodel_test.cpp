// The lane model's conversion from map lane data: ids, lanes and boundary groups, the marking
// ranges, and what a broken lane group does.
#include <limits>

#include <gtest/gtest.h>

#include "lanematching/Geodesy.h"
#include "lanematching/core/dlm/SegmentConverter.h"
#include "lanemodelfixture.h"

using namespace lmtest;
using core::dlm::LaneBoundary;
using core::dlm::LinePtr;
using core::dlm::Segment;
using core::dlm::SegmentConverter;

namespace {

/// The indices of the first and last point of a boundary line within a north line.
std::pair<int, int> pointRange(const LaneBoundary& boundary, const LMGeometry& geometry)
{
    // Latitude alone identifies a point, since a north line keeps its longitude. The raw value is
    // scaled back to degrees, and the 1e-9 tolerance is far below the 0.0001 degree spacing of the
    // points. A coordinate that matches none gives -1, which then shows up in the failed
    // comparison.
    const auto index = [&](const geos::geom::Coordinate& c) {
        for (std::size_t i = 0; i < geometry.points.size(); ++i) {
            if (std::fabs(geometry.points[i].position.getLatitude() * 360.0 / 4294967296.0 - c.y) < 1e-9) {
                return static_cast<int>(i);
            }
        }
        return -1;
    };
    // The boundary must have a line, so callers assert that before asking for the range.
    const geos::geom::CoordinateSequence& points = *boundary.line->getCoordinatesRO();
    return {index(points.getAt(0)), index(points.getAt(points.getSize() - 1))};
}

}  // namespace

TEST(SegmentConverterTest, SegmentAndLaneIds)
{
    SegmentConverter converter;
    Segments segments;
    LMSegment map = lmSegment(1, {laneGroup(7, 2, 10, 20)});
    EXPECT_EQ(1, converter.transformSegments({map}, segments.list, 1, 100));
    ASSERT_EQ(1u, segments.list.size());
    const Segment& segment = *segments.list[0];
    // The id is 1234 * 100000000 for the tile, 56 * 100000 for the road feature, 1000 for
    // direction 1 and 7 * 100 for the lane group. The lane index is added last, so lane 0 shares
    // its id with the segment.
    EXPECT_EQ(123405601700u, segment.id);
    ASSERT_EQ(2u, segment.lanes.size());
    EXPECT_EQ(123405601700u, segment.lanes[0]->id);
    EXPECT_EQ(123405601701u, segment.lanes[1]->id);
    // The last argument of transformSegments, 100, ends up as the time stamp.
    EXPECT_EQ(100u, segment.timeStamp);
    EXPECT_EQ(Segment::kAhead, segment.state);
    EXPECT_EQ(7, segment.laneGroupNumber);
    // The lane leads into lane k of group "to connection" of the same road feature.
    EXPECT_EQ(123405603100u + 1, segment.lanes[1]->connectedLaneIds.at(0));
    EXPECT_EQ(segment.lanes[0]->segment, &segment);
    // The map's lane type 0 becomes 1 in the model, as in the mapping table test.
    EXPECT_EQ(1, segment.lanes[0]->laneType);
    EXPECT_EQ(123405601701u, segment.lanes[1]->getLaneInfo().laneId);
    EXPECT_EQ(123405601700u, segment.lanes[1]->getLaneInfo().segmentId);

    // Direction 2 adds 2000 where direction 1 adds 1000, so the same group gets a different id in
    // each direction.
    map.direction = 2;
    EXPECT_EQ(123405602700u, SegmentConverter::segmentId(map, 7));
}

TEST(SegmentConverterTest, LanesTakeTheirBoundaryPairs)
{
    SegmentConverter converter;
    Segments segments;
    converter.transformSegments({lmSegment(1, {laneGroup(1, 2, 0, 0)})}, segments.list, 1, 0);
    ASSERT_EQ(1u, segments.list.size());
    const Segment& segment = *segments.list[0];
    // Two lanes with two items each give four boundary groups, in the order of the items.
    ASSERT_EQ(4u, segment.boundaryGroups.size());
    const core::dlm::Lane& lane = *segment.lanes[1];
    // Lane k owns items 2k and 2k + 1. The odd one, the left boundary, becomes the first group and
    // the even one the second, so lane 1 has groups 3 and 2.
    EXPECT_EQ(segment.boundaryGroups[3], lane.firstBoundaryGroup);
    EXPECT_EQ(segment.boundaryGroups[2], lane.secondBoundaryGroup);
    EXPECT_NEAR(3.58, lane.width, 0.05);
    // 4 points of 0.0001 degree of latitude.
    EXPECT_NEAR(4 * 11.13, lane.length, 0.1);
    ASSERT_TRUE(lane.centreLine);
    EXPECT_EQ(5u, lane.centreLine->getNumPoints());
}

TEST(SegmentConverterTest, ItemTypes)
{
    const LMGeometry line = northLine(10.0, 50.0, 5);
    LMLaneGroup group = laneGroup(3, 2, 0, 0);
    // The third item has type 3 and carries a line at longitude 10.0, while the item after it lies
    // at 10.1. The different longitudes reveal which geometry ends up in the third group.
    group.boundaryItems = {item(1, line), item(1, line), item(3, line), item(1, northLine(10.1, 50.0, 5))};
    SegmentConverter converter;
    Segments segments;
    converter.transformSegments({lmSegment(1, {group})}, segments.list, 1, 0);
    ASSERT_EQ(1u, segments.list.size());
    const Segment& segment = *segments.list[0];
    ASSERT_EQ(4u, segment.boundaryGroups.size());
    ASSERT_EQ(2u, segment.lanes.size());
    // The third group is filled from the fourth item.
    ASSERT_EQ(1u, segment.boundaryGroups[2]->boundaries.size());
    EXPECT_NEAR(10.1, segment.boundaryGroups[2]->boundaries[0]->line->getCoordinateN(0).x, 1e-6);
    EXPECT_EQ(segment.boundaryGroups[1], segment.lanes[0]->firstBoundaryGroup);
    EXPECT_EQ(segment.boundaryGroups[2], segment.lanes[1]->secondBoundaryGroup);

    // Items of type 2 give empty groups and lanes without width.
    group.boundaryItems = {item(1, line), item(2, line), item(2, line)};
    Segments others;
    // The converter is reused, so the map segment gets tag 2 and with it another road feature id
    // than the one converted above.
    converter.transformSegments({lmSegment(2, {group})}, others.list, 1, 0);
    ASSERT_EQ(1u, others.list.size());
    EXPECT_TRUE(others.list[0]->boundaryGroups[1]->boundaries.empty());
    // Three items hold just one full pair, so one lane results although the map group lists two.
    ASSERT_EQ(1u, others.list[0]->lanes.size());
    // The lane's first boundary group is empty, so there is nothing to measure against and the
    // width is -1.
    EXPECT_EQ(-1.0, others.list[0]->lanes[0]->width);
}

// Three reasons to drop a group: its first item has no geometry, the geometry is flagged as not
// present, or a single item is left and cannot form a pair. The result is 0 and the list stays
// empty.
TEST(SegmentConverterTest, LaneGroupsThatGiveNoSegment)
{
    SegmentConverter converter;
    Segments segments;
    LMLaneGroup noGeometry = laneGroup(1, 1, 0, 0);
    noGeometry.boundaryItems[0].geometries.clear();
    LMLaneGroup notPresent = laneGroup(2, 1, 0, 0);
    notPresent.boundaryItems[0].geometries[0].present = 0;
    LMLaneGroup oneGroup = laneGroup(3, 1, 0, 0);
    oneGroup.boundaryItems.resize(1);
    EXPECT_EQ(0, converter.transformSegments({lmSegment(1, {noGeometry, notPresent, oneGroup})}, segments.list, 1, 0));
    EXPECT_TRUE(segments.list.empty());
}

TEST(SegmentConverterTest, SamePoolTwiceMakesNoNewSegment)
{
    SegmentConverter converter;
    Segments segments;
    const std::vector<LMSegment> pool = {lmSegment(1, {laneGroup(1, 1, 0, 0), laneGroup(2, 1, 0, 0)})};
    converter.transformSegments(pool, segments.list, 1, 0);
    ASSERT_EQ(2u, segments.list.size());
    // The second run returns 1 with an unchanged list, so the result does not count new segments.
    EXPECT_EQ(1, converter.transformSegments(pool, segments.list, 1, 10));
    EXPECT_EQ(2u, segments.list.size());
    // Without the upkeep flag nothing is converted: 0.
    EXPECT_EQ(0, converter.transformSegments(pool, segments.list, 0, 10));
    EXPECT_EQ(2u, segments.list.size());
}

// A marking given in percent is turned into the indices of its first and last point. With 51
// points there are 50 steps, so 20 percent is index 10, and 99.9 percent is 49.95, expected as 49.
// Equal percentages at either end still give two points, 3 to 4 at 100 percent and 0 to 1 at 0
// percent of a five-point line, because one point makes no line.
TEST(SegmentConverterTest, MarkingRanges)
{
    struct Case {
        int points;
        float start;
        float end;
        int first;
        int last;
    };
    const Case cases[] = {
        {5, 0.0f, 100.0f, 0, 4}, {5, 100.0f, 100.0f, 3, 4}, {5, 0.0f, 0.0f, 0, 1},
        {51, 20.0f, 99.9f, 10, 49}, {5, 50.0f, 50.0f, 0, 4}, {101, 0.0f, 50.0f, 0, 99},
    };
    for (const Case& c : cases) {
        const LMGeometry line = northLine(10.0, 50.0, c.points);
        LMLaneGroup group = laneGroup(1, 1, 0, 0);
        // Only the first item gets the partial marking, which is why the check below reads
        // boundary group 0.
        group.boundaryItems[0] = item(1, line, {partMarking(c.start, c.end)});
        // Each case needs its own converter: one that already knows the group would add no
        // segment.
        SegmentConverter converter;
        Segments segments;
        converter.transformSegments({lmSegment(1, {group})}, segments.list, 1, 0);
        ASSERT_EQ(1u, segments.list.size());
        const LaneBoundary& boundary = *segments.list[0]->boundaryGroups[0]->boundaries.at(0);
        ASSERT_TRUE(boundary.line) << c.points << " " << c.start << "-" << c.end;
        EXPECT_EQ(std::make_pair(c.first, c.last), pointRange(boundary, line)) << c.start << "-" << c.end;
    }
}

TEST(SegmentConverterTest, BoundariesWithoutLine)
{
    // Has to exist before the conversion, since it captures only what is logged during its
    // lifetime.
    LmLines log;
    LMLaneGroup group = laneGroup(1, 1, 0, 0);
    const LMGeometry one = northLine(10.0, 50.0, 1);
    LMBoundaryItem absent = item(1, northLine(10.0, 50.0, 5));
    absent.geometries[0].geometry.absent = 1;
    // Two markings on a single point: each makes its own boundary, but neither can have a line.
    group.boundaryItems[0] = item(1, one, {wholeMarking(), partMarking(10.0f, 50.0f)});
    group.boundaryItems[1] = absent;
    SegmentConverter converter;
    Segments segments;
    converter.transformSegments({lmSegment(1, {group})}, segments.list, 1, 0);
    ASSERT_EQ(1u, segments.list.size());
    const auto& first = segments.list[0]->boundaryGroups[0]->boundaries;
    ASSERT_EQ(2u, first.size());
    EXPECT_FALSE(first[0]->line);
    EXPECT_FALSE(first[1]->line);
    // Geometry marked absent still yields a boundary, just without a line, although five points
    // were supplied.
    EXPECT_FALSE(segments.list[0]->boundaryGroups[1]->boundaries.at(0)->line);
    EXPECT_EQ(-1.0, segments.list[0]->lanes[0]->width);
    // One point with a partial marking: last index -1 lies before the first.
    EXPECT_EQ(std::vector<std::string>{"Fatal|convertlaneGeometryPosToLaneGeometryLM startPoint>endPoint"}, log.lines());
}

TEST(SegmentConverterTest, StartAfterEndLogsAndMakesNoLine)
{
    LmLines log;
    LinePtr line;
    SegmentConverter::convertlaneGeometryPosToLaneGeometryLM(northLine(10.0, 50.0, 5), line, 3, 1);
    EXPECT_FALSE(line);
    EXPECT_EQ(std::vector<std::string>{"Fatal|convertlaneGeometryPosToLaneGeometryLM startPoint>endPoint"}, log.lines());
    // Equal start and end select one point, which is no line. Unlike a start after the end, this
    // is not paired here with a check of the log.
    SegmentConverter::convertlaneGeometryPosToLaneGeometryLM(northLine(10.0, 50.0, 5), line, 2, 2);
    EXPECT_FALSE(line);
    // Five points have indices 0 to 4, so an end of 5 throws instead of being cut back.
    EXPECT_THROW(SegmentConverter::convertlaneGeometryPosToLaneGeometryLM(northLine(10.0, 50.0, 5), line, 2, 5),
                 std::out_of_range);
}

TEST(SegmentConverterTest, BrokenLaneGroupEndsTheConversion)
{
    // The first group converts; the second has more boundary pairs than lanes; the third would
    // convert but is never reached. The half-built segment is freed (the sanitizer checks).
    LMLaneGroup tooFewLanes = laneGroup(2, 2, 0, 0);
    // Two lanes were built with four boundary items. Dropping one lane leaves two boundary pairs
    // for one lane, and the access to the second throws.
    tooFewLanes.lanes.resize(1);
    LMLaneGroup lastIsReference = laneGroup(4, 1, 0, 0);
    // A type 3 item takes its geometry from the item after it, and the last one has none.
    lastIsReference.boundaryItems.back().type = 3;
    SegmentConverter converter;
    Segments segments;
    EXPECT_THROW(converter.transformSegments({lmSegment(1, {laneGroup(1, 1, 0, 0), tooFewLanes, laneGroup(3, 1, 0, 0)})},
                                             segments.list, 1, 0),
                 std::out_of_range);
    // The segment finished before the exception stays in the list and keeps its place there, so
    // the caller still has to free it.
    ASSERT_EQ(1u, segments.list.size());
    EXPECT_EQ(1, segments.list[0]->laneGroupNumber);
    // The flag is 0, yet the throw shows that this group, new to the converter, is still
    // processed.
    EXPECT_THROW(converter.transformSegments({lmSegment(2, {lastIsReference})}, segments.list, 0, 0), std::out_of_range);
    EXPECT_EQ(1u, segments.list.size());
}

TEST(SegmentConverterTest, MappingTables)
{
    // The mapping is a table, not an offset: 0 becomes 1, but 1 becomes 3, and 4 becomes 0.
    EXPECT_EQ(1, SegmentConverter::laneTypeOf(0));
    EXPECT_EQ(3, SegmentConverter::laneTypeOf(1));
    EXPECT_EQ(2, SegmentConverter::laneTypeOf(2));
    EXPECT_EQ(4, SegmentConverter::laneTypeOf(3));
    EXPECT_EQ(0, SegmentConverter::laneTypeOf(4));
    EXPECT_EQ(1, SegmentConverter::markingTypeOf(0));
    // Marking types shift unevenly as well: 0 becomes 1, 11 becomes 13, 25 becomes 0 and 26 stays
    // 26.
    EXPECT_EQ(13, SegmentConverter::markingTypeOf(11));
    EXPECT_EQ(0, SegmentConverter::markingTypeOf(25));
    EXPECT_EQ(26, SegmentConverter::markingTypeOf(26));
    struct Case {
        uint8_t first;
        uint8_t second;
        uint8_t orientation;
        int32_t crossing;
    };
    // When only one of the first two values is 1, the orientation decides between 1 and 2, and
    // flipping it swaps them. Both set give 3 and none gives 0. A 2 in the first value gives 4.
    const Case cases[] = {{1, 0, 1, 1}, {1, 0, 0, 2}, {0, 1, 1, 2}, {0, 1, 0, 1},
                          {1, 1, 0, 3}, {0, 0, 1, 0}, {2, 0, 0, 4}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.crossing, SegmentConverter::crossingOf(c.first, c.second, c.orientation))
            << int(c.first) << int(c.second) << int(c.orientation);
    }
    EXPECT_EQ(1, core::dlm::markingTypeTest(1, 0));
    // For marking type 3 the second argument decides: 1 gives 0, while 0 gives 1 on the next line.
    EXPECT_EQ(0, core::dlm::markingTypeTest(3, 1));
    EXPECT_EQ(1, core::dlm::markingTypeTest(3, 0));
    EXPECT_EQ(0, core::dlm::markingTypeTest(12, 0));
    EXPECT_EQ(1, core::dlm::isDrivableLaneType(3));
    // Model lane type 4, which laneTypeOf makes from map type 3, is not drivable, and neither is
    // the value 9.
    EXPECT_EQ(0, core::dlm::isDrivableLaneType(4));
    EXPECT_EQ(0, core::dlm::isDrivableLaneType(9));
    EXPECT_EQ(1, core::dlm::laneTypeTest(6, 0));
}

// The parts are summed as tile * 10000000, road feature * 10000, direction, lane group * 100 and
// lane index. For the first row that is 120000000 + 3450000 + 1000 + 700 + 2 = 123451702.
// Direction 1 adds 1000, while both 2 and 0 add 2000.
TEST(LaneIdTest, LaneIdFromPartsWithoutOverflow)
{
    struct Row {
        uint32_t tile;
        uint32_t roadFeature;
        uint16_t laneGroup;
        uint8_t laneIndex;
        int32_t direction;
        uint64_t id;
    };
    const uint32_t most = std::numeric_limits<uint32_t>::max();
    for (const Row& row : {Row{12, 345, 7, 2, 1, 123451702}, Row{12, 345, 7, 2, 2, 123452702},
                           Row{12, 345, 7, 2, 0, 123452702}, Row{0, 0, 0, 0, 1, 1000},
                           // Each part at its largest: 4.3e16, beyond what 32-bit products hold.
                           Row{most, most, 65535, 255, 2, 42992622629505755u}}) {
        // Names the row by its expected id in a failure message, since all rows share one
        // assertion.
        SCOPED_TRACE(row.id);
        EXPECT_EQ(row.id, core::dlm::laneIdFromParts(row.tile, row.roadFeature, row.laneGroup, row.laneIndex,
                                                     row.direction));
    }
}
