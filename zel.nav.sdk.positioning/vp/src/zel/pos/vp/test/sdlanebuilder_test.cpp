// The lane-group builder and its ranges: attribute points, lanes between boundaries, relative
// boundary parts, filler groups, and the pairing of lane information with geolines.
#include <gtest/gtest.h>

#include "mwmap.h"
#include "zel/pos/vp/vppldatabase_nds.h"
#include "zel/pos/vp/vpplsegment.h"
#include "zel/pos/vp/vpsdlanegroupbuilder.h"

namespace {

using namespace mwtest;
namespace lane = zel::nav::middleware::interface::types::lane;
using zel::common::units::Distance;

// Log counts in these tests cover the lines written under this logger name.
const char* const kLogger = "sdk.pos.SDLaneDividing";
// Positions between points are computed in single precision: 8 units apart at these longitudes.
constexpr int32_t kFloatStep = 16;

// All points share one latitude, so an offset in longitude is also the order along the line, and a
// position can be checked by its longitude alone.
mwi::GeoLine lineOf(std::initializer_list<int32_t> longitudes)
{
    mwi::GeoLine line;
    for (const int32_t lon : longitudes) {
        line.append(mwi::GeoPosition(kLat, kLon + lon));
    }
    return line;
}

// A boundary group of source 1 whose boundaries hold one whole-group element each, of types t.
lane::BoundaryGroupInfo boundaries(std::initializer_list<uint8_t> types)
{
    lane::BoundaryGroupInfo group;
    group.kind = lane::BoundaryGroupInfo::kSourceElements;
    for (const uint8_t type : types) {
        lane::BoundaryInfo boundary;
        lane::BoundaryElementInfo element;
        element.boundaryType = type;
        element.rangeKind = lane::kLaneRangeWhole;
        boundary.elements.push_back(element);
        group.boundaries.push_back(boundary);
    }
    return group;
}

// The opposite number is the id with its top bit flipped, 7 giving 0x8007, so a test can tell
// which lane a connected id came from.
lane::LaneInfo laneWithId(uint16_t id)
{
    lane::LaneInfo info;
    info.laneKind = 2;
    info.laneNumber = id;
    info.oppositeLaneNumber = static_cast<uint16_t>(id ^ 0x8000u);
    return info;
}

// Each boundary of its own group gives one element vector: four groups of one boundary each.
lane::LaneGroupInfo groupWithLanes(std::initializer_list<uint16_t> ids, size_t boundaryCount)
{
    lane::LaneGroupInfo group;
    group.laneGroupNumber = 21;
    for (const uint16_t id : ids) {
        group.lanes.push_back(laneWithId(id));
    }
    for (size_t i = 0; i < boundaryCount; ++i) {
        // The element type 10 + i names the boundary it came from; the lane tests read it back to
        // see which boundary lies on which side.
        group.boundaryGroups.push_back(boundaries({static_cast<uint8_t>(10 + i)}));
    }
    return group;
}

// The ids are those of feature 1, the link the fixture's segment stands on. Without groups the
// element carries a direction but no lanes of its own.
lane::LinkLaneInfo infoOf(int32_t direction, std::vector<lane::LaneGroupInfo> groups = {})
{
    lane::LinkLaneInfo info;
    info.direction = direction;
    info.domainId = featureId(1).domainId;
    info.roadFeatureId = featureId(1).roadFeatureId;
    info.laneGroups = std::move(groups);
    return info;
}

// The constructor installs the test map and the destructor takes it out again, so no test leaves
// its map to the next. A test changes map and segment first and then calls build.
class LaneBuilder : public ::testing::Test {
protected:
    LaneBuilder()
    {
        segment.linkId = linkId(1);
        segment.node1IsLinkStart = 1;
        segment.length = 10000;
        map.install();
    }
    ~LaneBuilder() override { MwMap::uninstall(); }

    // The result is a reference to the segment's own list, not a copy. Tests that build again
    // after a filled result clear the list first, so that sizes and indices belong to the new
    // build.
    const SegmentLaneGroupList& build()
    {
        createLaneGroups(&segment);
        return segment.laneGroupList;
    }

    MwMap map;
    PLSegment segment;
};

// Shape points and attribute points share one numbering, with an attribute point counted after the
// shape point it follows. With five shape points and one attribute point behind shape point 0,
// number 1 is the attribute point, 2 is shape point 1 and 5 is shape point 4.
TEST(AttributePoint, NumberingOfShapeAndAttributePoints)
{
    LoggedLines log(kLogger);
    const std::vector<uint32_t> points = {lane::makeAttributePoint(0, 40)};
    struct Case {
        uint32_t number;
        uint32_t expected;
    };
    for (const Case& c : {Case{0, 0}, Case{1, lane::makeAttributePoint(0, 40)}, Case{2, 1}, Case{5, 4}}) {
        EXPECT_EQ(c.expected, findAttributePoint(c.number, 5, points)) << c.number;
    }
    EXPECT_TRUE(log.messages().empty());
    // Number 6 is one past the end: it is logged and held at the last shape point, 4. With no
    // shape points there is nothing to hold on to, and 0xFFFF comes back. The log counts add up
    // over both calls.
    EXPECT_EQ(4u, findAttributePoint(6, 5, points));
    EXPECT_EQ(1u, log.count("findAttributePoint : database error: validity is out of bounds."));
    EXPECT_EQ(0xFFFFu, findAttributePoint(3, 0, points));
    EXPECT_EQ(2u, log.count("validity is out of bounds."));

    // An attribute point on the last shape point is refused.
    EXPECT_EQ(4u, findAttributePoint(5, 5, {lane::makeAttributePoint(4, 9)}));
    EXPECT_EQ(1u, log.count("findAttributePoint : database error: found invalid attributePoint."));
}

TEST(AttributePoint, PositionsBetweenShapePoints)
{
    // The last two points coincide, which gives a part of length 0 for the calls further down.
    const mwi::GeoLine line = lineOf({0, 1000, 1000});
    const mwi::GeoPosition quarter = interpolateAttributePoint(line, lane::makeAttributePoint(0, 250));
    EXPECT_NEAR(kLon + 250, quarter.getLongitude(), kFloatStep);
    EXPECT_NEAR(kLat, quarter.getLatitude(), 2 * kFloatStep);
    // 4000 lies beyond the end of the first part, so the position stops at its end point.
    EXPECT_NEAR(kLon + 1000, interpolateAttributePoint(line, lane::makeAttributePoint(0, 4000)).getLongitude(),
                kFloatStep);
    LoggedLines log(kLogger);
    // On the part of length 0 there is no fraction to compute; the call logs and returns the
    // shared point. A part index beyond the line, 7, throws instead.
    EXPECT_EQ(kLon + 1000, interpolateAttributePoint(line, lane::makeAttributePoint(1, 5)).getLongitude());
    EXPECT_EQ(1u, log.count("out of range"));
    EXPECT_THROW(interpolateAttributePoint(line, lane::makeAttributePoint(7, 5)), std::exception);

    mwi::GeoPosition at;
    const Distance along = locateAttributePoint(lane::makeAttributePoint(1, 0), line, false, at);
    EXPECT_EQ(kLon, at.getLongitude());  // shape point 1 of the reversed order is point 0
    EXPECT_EQ(0, along.getCount());
    EXPECT_THROW(locateAttributePoint(lane::makeAttributePoint(2, 0), line, false, at), std::runtime_error);
}

// Lane k lies between boundary k, its second elements, and boundary k + 1, its first elements, so
// four boundaries give three lanes with sources 500 to 502. Neighbours with the same id then
// merge: 7, 7, 9 becomes two merged lanes.
TEST(Lanes, BetweenConsecutiveBoundariesAndMerged)
{
    SegmentLaneGroup record;
    record.key = 500;
    ASSERT_TRUE(buildLanes(groupWithLanes({7, 7, 9}, 4), record));
    ASSERT_EQ(3u, record.lanes.size());
    ASSERT_EQ(2u, record.mergedLanes.size());
    for (uint8_t k = 0; k < 3; ++k) {
        const SdLaneGroup& l = record.lanes[k];
        EXPECT_EQ(500u + k, l.getSource());
        EXPECT_EQ(10 + k, l.getSecondElements().at(0).getType());
        EXPECT_EQ(11 + k, l.getFirstElements().at(0).getType());
        EXPECT_EQ(2u, l.getNumLanes());
        EXPECT_EQ(3.0, l.getValue());
        EXPECT_EQ(4, l.getRangeType()[0]);
    }
    // The merged lane spans both lanes of id 7: second elements from boundary 0, first elements
    // from boundary 2, and one connected id for each lane joined. Merged lanes take their sources
    // from the key by their own count, hence 501 for the one with id 9.
    const SdLaneGroup& merged = record.mergedLanes[0];
    EXPECT_EQ(7, merged.getId());
    EXPECT_EQ((std::vector<uint16_t>{0x8007, 0x8007}), merged.getConnectedIds());
    EXPECT_EQ(12, merged.getFirstElements().at(0).getType());  // the third boundary
    EXPECT_EQ(10, merged.getSecondElements().at(0).getType());
    EXPECT_EQ(9, record.mergedLanes[1].getId());
    EXPECT_EQ(501u, record.mergedLanes[1].getSource());

    SegmentLaneGroup three;
    ASSERT_TRUE(buildLanes(groupWithLanes({1, 2, 3}, 3), three));
    EXPECT_EQ(2u, three.lanes.size());  // the third map lane has no boundary pair

    // One boundary encloses no lane: buildLanes returns false and leaves both lists empty.
    SegmentLaneGroup none;
    EXPECT_FALSE(buildLanes(groupWithLanes({1}, 1), none));
    EXPECT_TRUE(none.lanes.empty());
    EXPECT_TRUE(none.mergedLanes.empty());

    // 0xFFFF never merges into the lane after it.
    SegmentLaneGroup unset;
    ASSERT_TRUE(buildLanes(groupWithLanes({0xFFFF, 0xFFFF}, 3), unset));
    EXPECT_EQ(2u, unset.mergedLanes.size());
}

// A fraction is applied to the group's length of 1000: 0.25 to 0.5 becomes 250 to 500, with
// positions interpolated between the group's ends. Values outside 0 to 1 are held at the limits,
// so -3 to 7 covers the whole group.
TEST(Lanes, RelativeBoundaryPartsAreFractionsOfTheGroup)
{
    SegmentLaneGroup record;
    // The range is filled in by hand because collectBoundaryElements takes length and end
    // positions from the record, not from the lane group.
    record.range.startPosition = mwi::GeoPosition(kLat, kLon);
    record.range.endPosition = mwi::GeoPosition(kLat, kLon + 1000);
    record.range.length = Distance(1000);
    lane::LaneGroupInfo group;
    lane::BoundaryGroupInfo boundaryGroup;
    boundaryGroup.kind = lane::BoundaryGroupInfo::kSourceElements;
    lane::BoundaryInfo boundary;
    struct Case {
        float f0;
        float f1;
        int32_t start;
        int32_t end;
    };
    const Case cases[] = {{0.0f, 1.0f, 0, 1000}, {0.2f, 1.0f, 200, 1000}, {0.25f, 0.5f, 250, 500},
                          {-3.0f, 7.0f, 0, 1000}};
    for (const Case& c : cases) {
        lane::BoundaryElementInfo element;
        element.rangeKind = lane::kLaneRangeFraction;
        element.rangeStart = c.f0;
        element.rangeEnd = c.f1;
        boundary.elements.push_back(element);
    }
    lane::BoundaryElementInfo skipped;
    // An element with this range type is logged and left out, so the first boundary yields four
    // elements out of five.
    skipped.rangeKind = static_cast<lane::LaneRangeType>(2);
    boundary.elements.push_back(skipped);
    boundaryGroup.boundaries.push_back(boundary);
    group.boundaryGroups = {boundaryGroup, lane::BoundaryGroupInfo(), boundaries({1})};
    // A group of this kind adds no vector, not even an empty one. That is why three groups give
    // two results and collected[1] belongs to boundaryGroups[2].
    group.boundaryGroups[1].kind = lane::BoundaryGroupInfo::kSourceOther;

    LoggedLines log(kLogger);
    const auto collected = collectBoundaryElements(group, record);
    ASSERT_EQ(2u, collected.size());
    ASSERT_EQ(4u, collected[0].size());
    EXPECT_EQ(1u, log.count("LaneRangeType:: not implemented"));
    for (size_t i = 0; i < 4; ++i) {
        const SdLaneElement& e = collected[0][i];
        EXPECT_EQ(cases[i].start, e.getStartDistance().getCount()) << i;
        EXPECT_EQ(cases[i].end, e.getEndDistance().getCount()) << i;
        EXPECT_EQ(cases[i].end - cases[i].start, e.getLength().getCount()) << i;
        EXPECT_EQ(3, e.getRangeKind());
        EXPECT_NEAR(kLon + cases[i].start, e.getStartPosition().getLongitude(), kFloatStep) << i;
        EXPECT_NEAR(kLon + cases[i].end, e.getEndPosition().getLongitude(), kFloatStep) << i;
    }
    EXPECT_EQ(1000, collected[1].at(0).getLength().getCount());
    EXPECT_EQ(1, collected[1].at(0).getRangeKind());
}

TEST_F(LaneBuilder, WithoutLaneInformationFillersCoverTheGeoline)
{
    map.routing->geoLines[1] = {lineOf({0, 1000})};
    // With typeB 1 one filler for direction 1 is built; with 0, as further down, there is one for
    // each direction.
    segment.typeB = 1;
    ASSERT_EQ(1u, build().size());
    const SegmentLaneGroup& filler = segment.laneGroupList[0];
    EXPECT_EQ(1, filler.fillerFlag);
    EXPECT_EQ(1u, filler.range.direction);
    EXPECT_EQ(0, filler.range.startDistance.getCount());
    // The filler ends where the geoline ends: getDistance(-1) gives the distance of the last
    // point.
    EXPECT_EQ(map.routing->geoLines[1][0].getDistance(-1), filler.range.endDistance);
    EXPECT_EQ(0xFFFF, filler.range.secondIndex);
    ASSERT_EQ(1u, filler.lanes.size());
    // A filler has one lane with id 0 and the connected id 0xFFFF, bounded on both sides by a
    // single whole-range element of type 3.
    const SdLaneGroup& l = filler.lanes[0];
    EXPECT_EQ(0, l.getId());
    EXPECT_EQ((std::vector<uint16_t>{0xFFFF}), l.getConnectedIds());
    EXPECT_EQ(0u, l.getNumLanes());
    EXPECT_EQ(4, l.getRangeType()[0]);
    EXPECT_EQ(3.0, l.getValue());
    ASSERT_EQ(1u, l.getFirstElements().size());
    EXPECT_EQ(3, l.getFirstElements()[0].getType());
    EXPECT_EQ(1, l.getFirstElements()[0].getRangeKind());
    EXPECT_EQ(3, l.getSecondElements().at(0).getType());
    EXPECT_EQ(1u, filler.mergedLanes.size());

    LoggedLines log(kLogger);
    segment.laneGroupList.clear();
    segment.typeB = 0;
    ASSERT_EQ(2u, build().size());
    EXPECT_EQ(2u, segment.laneGroupList[1].range.direction);
    // The direction-2 filler on this single geoline comes out with length 0, and the log holds one
    // line about a negative length.
    EXPECT_EQ(0, segment.laneGroupList[1].range.length.getCount());
    EXPECT_EQ(1u, log.count(" has negative length: "));
}

// Direction-1 elements take the geolines in order, a then b. A direction-2 element runs against
// its line, so the first point of the line is its end position.
TEST_F(LaneBuilder, LaneInformationPairedWithGeolines)
{
    const mwi::GeoLine a = lineOf({0, 1000});
    const mwi::GeoLine b = lineOf({1000, 2000});
    map.routing->geoLines[1] = {a, b};
    segment.laneInfoList = {infoOf(1), infoOf(1), infoOf(2)};
    ASSERT_EQ(3u, build().size());
    EXPECT_EQ(a.getGeoPosition(0), segment.laneGroupList[0].range.startPosition);
    EXPECT_EQ(b.getGeoPosition(0), segment.laneGroupList[1].range.startPosition);
    // The direction-2 element restarts on the reversed list: the former geoline 1.
    EXPECT_EQ(b.getGeoPosition(0), segment.laneGroupList[2].range.endPosition);
    // The build also writes these two numbers into the segment; they are the 7 and the 3 in the
    // group key 700301000 of OwnLaneGroupsAndTheirGaps.
    EXPECT_EQ(7u, segment.tileId);
    EXPECT_EQ(3u, segment.simpleRoadFeatureId);

    segment.laneGroupList.clear();
    map.routing->geoLines[1] = {a};
    // With one geoline and one element for each direction, both elements use the same line, once
    // forwards and once backwards.
    segment.laneInfoList = {infoOf(1), infoOf(2)};
    ASSERT_EQ(2u, build().size());
    EXPECT_EQ(a.getGeoPosition(0), segment.laneGroupList[0].range.startPosition);
    EXPECT_EQ(a.getGeoPosition(0), segment.laneGroupList[1].range.endPosition);
}

TEST_F(LaneBuilder, InconsistentOrUnpairedElements)
{
    LoggedLines log(kLogger);
    map.routing->geoLines[1] = {lineOf({0, 1000}), lineOf({1000, 2000})};
    // Two geolines with one element cannot be paired, so the whole link is refused and nothing is
    // appended. Too many elements are milder: the first two are built and the third, index 2, is
    // logged.
    segment.laneInfoList = {infoOf(1)};
    EXPECT_TRUE(build().empty());
    EXPECT_EQ(1u, log.count("creating lane groups: Inconsistent number of geolines and lane information elements "
                            "for link: "));

    // A third direction-1 element has no geoline of its own: it is skipped.
    segment.laneInfoList = {infoOf(1), infoOf(1), infoOf(1)};
    EXPECT_EQ(2u, build().size());
    EXPECT_EQ(1u, log.count("no geoline for lane information element 2"));
}

TEST_F(LaneBuilder, OwnLaneGroupsAndTheirGaps)
{
    map.routing->geoLines[1] = {lineOf({0, 1000, 2000})};
    const mwi::GeoLine& line = map.routing->geoLines[1][0];
    // A group whose range is left at its default covers the whole line, so no filler is needed.
    lane::LaneGroupInfo whole = groupWithLanes({1, 2}, 3);
    segment.laneInfoList = {infoOf(1, {whole})};
    LoggedLines log(kLogger);
    ASSERT_EQ(1u, build().size());
    const SegmentLaneGroup& g = segment.laneGroupList[0];
    EXPECT_EQ(0, g.fillerFlag);
    EXPECT_EQ(21, g.laneGroupId);
    EXPECT_EQ(0, g.range.startDistance.getCount());
    EXPECT_EQ(line.getDistance(-1), g.range.endDistance);
    // The digits add up as 7 * 100000000 + 3 * 100000 + 1 * 1000 + 0.
    EXPECT_EQ(700301000u, g.key);  // tile 7, number 3, part 0, direction 1, count 0
    EXPECT_EQ(2u, g.lanes.size());
    EXPECT_EQ(0u, log.count("Managed to create"));

    // Validity from shape point 1: a filler covers the start of the line.
    segment.laneGroupList.clear();
    lane::LaneGroupInfo later = whole;
    // The range holds shape point numbers, so the group starts at 1. The filler for the stretch 0
    // to 1 is appended behind it, which means that the list is not in order of distance. The
    // filler's key is 0.
    later.range = {1, 2};
    segment.laneInfoList = {infoOf(1, {later})};
    ASSERT_EQ(2u, build().size());
    EXPECT_EQ(line.getDistance(1), segment.laneGroupList[0].range.startDistance);
    EXPECT_EQ(1, segment.laneGroupList[1].fillerFlag);
    EXPECT_EQ(0, segment.laneGroupList[1].range.startDistance.getCount());
    EXPECT_EQ(line.getDistance(1), segment.laneGroupList[1].range.endDistance);
    EXPECT_EQ(0u, segment.laneGroupList[1].key);
    EXPECT_EQ(1u, log.count("Managed to create Single Lane Info for range gaps in "));

    // Equal validity start and end: a warning, the group is built all the same.
    segment.laneGroupList.clear();
    later.range = {1, 1};
    segment.laneInfoList = {infoOf(1, {later})};
    EXPECT_FALSE(build().empty());
    EXPECT_EQ(1u, log.count(" contains invalid validity ranges."));
}

// The element has no lanes of its own but refers to group 21 of feature 5. Until the map holds
// that feature the build gives nothing: no filler and no log line.
TEST_F(LaneBuilder, ReferencedLaneGroups)
{
    map.routing->geoLines[1] = {lineOf({0, 1000, 2000})};
    lane::LinkLaneInfo element = infoOf(1);
    lane::LaneGroupLinkReference reference;
    reference.direction = 1;
    reference.domainId = featureId(5).domainId;
    reference.roadFeatureId = featureId(5).roadFeatureId;
    reference.laneGroupNumber = 21;
    reference.range = {0, 1};
    element.linkReferences = {reference};
    segment.laneInfoList = {element};

    LoggedLines log(kLogger);
    EXPECT_TRUE(build().empty());  // the referenced lane information is not in the map
    EXPECT_TRUE(log.messages().empty());

    lane::LinkLaneInfo referenced = infoOf(1, {groupWithLanes({4}, 2), groupWithLanes({5}, 2)});
    referenced.roadFeatureId = featureId(5).roadFeatureId;
    // The second group gets another number, so that lane id 4, and not 5, shows the choice by
    // laneGroupNumber.
    referenced.laneGroups[1].laneGroupNumber = 22;
    map.laneQuery->features = {referenced};
    ASSERT_EQ(1u, build().size());
    const SegmentLaneGroup& g = segment.laneGroupList[0];
    EXPECT_EQ(1, g.referenceFlag);
    EXPECT_EQ(21, g.referencedLaneGroupId);
    EXPECT_EQ(featureId(5), g.referencedFeature);
    EXPECT_EQ(1u, g.referenceDirection);
    // The validity comes from the reference, shape points 0 to 1, and not from the referenced
    // group. No filler is added for the rest of the line, so the list has one entry.
    EXPECT_EQ(map.routing->geoLines[1][0].getDistance(1), g.range.endDistance);
    ASSERT_EQ(1u, g.lanes.size());
    EXPECT_EQ(4, g.lanes[0].getId());
}

// createLaneGroups catches the exception that the line throws and logs its text; the caller sees a
// normal return and has to look at the list.
TEST_F(LaneBuilder, AnExceptionEndsTheBuildAndKeepsWhatWasAppended)
{
    map.routing->geoLines[1] = {lineOf({0})};  // one point: no distance along it
    LoggedLines log(kLogger);
    EXPECT_TRUE(build().empty());
    EXPECT_EQ(1u, log.count("exception in creating lane groups There's no Line to analyse yet."));
}

}  // namespace
