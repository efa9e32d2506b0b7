// SD lane-group records: keys of lane groups and lanes, lane initialisation and reset, usable
// lane types, elements of map boundary entries, and deep copies of segment lane groups.
#include <gtest/gtest.h>

#include "sdlm/lanemodel/SegmentLaneGroup.h"

namespace {

namespace lane = zel::nav::middleware::interface::types::lane;

// Checks the lane model on plain values, without a map or a controller. The key tests spell out
// the decimal places, the lane tests compare init with reset and sort type codes into usable and
// not usable, and the element test follows a boundary entry and a range into one element. The last
// test copies a whole segment lane group and changes the copy, to show that lanes and their
// elements are not shared.
TEST(LaneGroupKey, DecimalPlacesOfItsFields)
{
    // Read as 7 003 1 1 2 00: tile, number, part, direction place, count and suffix.
    EXPECT_EQ(700311200u, makeLaneGroupKey(7, 3, 1, 2, 1, 0));
    // Count 12 in direction 1 gives this same key further down, since 1000 + 1200 equals 2000 +
    // 200. Keys are unique just as long as the fields fit their places.
    EXPECT_EQ(700312200u, makeLaneGroupKey(7, 3, 1, 2, 2, 0));
    EXPECT_EQ(700312200u, makeLaneGroupKey(7, 3, 1, 2, 0, 0));  // every direction but 1 counts as 2
    EXPECT_EQ(700311205u, makeLaneGroupKey(7, 3, 1, 2, 1, 5));
    // Not range-limited: a count of 12 spills into the direction's place.
    EXPECT_EQ(700312200u, makeLaneGroupKey(7, 3, 1, 12, 1, 0));
    // The tile alone contributes 4 × 10^17, far beyond 32 bits, so this fails if the product is
    // formed before widening.
    EXPECT_EQ(uint64_t{4000000000} * 100000000 + uint64_t{65535} * 100000 + 255u * 10000 + 1000u + 6553500u,
              makeLaneGroupKey(4000000000u, 65535, 255, 65535, 1, 0));
    // The index lands in the suffix places, so lane 3 has the key that suffix 3 would give.
    EXPECT_EQ(700311203u, addLaneGroupIndex(700311200u, 3));
}

TEST(SdLaneGroup, InitAndReset)
{
    SdLaneGroup group;
    // Values other than the defaults are set first, so that a field init forgets would show.
    group.setSource(9);
    group.setId(4);
    group.addConnectedId(3);
    group.setFirstElements({SdLaneElement()});
    group.setValue(3.0);
    group.init();
    // 5 and not 0, because init ends with reset.
    EXPECT_EQ(5u, group.getNumLanes());
    EXPECT_EQ(4, group.getRangeType()[0]);
    EXPECT_EQ(0, group.getRangeType()[1]);
    EXPECT_EQ(0u, group.getSource());
    EXPECT_EQ(0, group.getId());
    EXPECT_TRUE(group.getConnectedIds().empty());
    EXPECT_TRUE(group.getFirstElements().empty());
    EXPECT_EQ(0.0, group.getValue());

    SdLaneTypeRecord record{};
    // 2 is neither the 0 of a cleared record nor the 4 that init writes, so finding it later
    // proves it was kept.
    record[0] = 2;
    group.setRangeType(record);
    group.setNumLanes(3);
    group.reset();
    EXPECT_EQ(5u, group.getNumLanes());
    EXPECT_EQ(2, group.getRangeType()[0]);  // reset keeps the type record
}

TEST(SdLaneGroup, UsableRangeTypes)
{
    for (const uint8_t first : {0, 4}) {
        SdLaneTypeRecord record{};
        record[0] = first;
        EXPECT_TRUE(isUsableRangeType(record)) << int{first};
    }
    // Includes 3 and 5, the neighbours of the usable 4, to rule out a comparison by range.
    for (const uint8_t first : {1, 2, 3, 5, 200}) {
        SdLaneTypeRecord record{};
        record[0] = first;
        EXPECT_FALSE(isUsableRangeType(record)) << int{first};
    }
}

TEST(SdLaneElement, FromABoundaryEntry)
{
    const SdLaneElement fresh;
    EXPECT_EQ(SdLaneElement::kDefaultType, fresh.getType());
    EXPECT_EQ(0, fresh.getRangeKind());

    lane::BoundaryElementInfo entry;
    entry.boundaryType = 7;
    // The two flags differ, so a mix-up shows: flag1 must arrive as code B and flag2 as code A.
    entry.flag1 = 1;
    entry.flag2 = 0;
    entry.rangeKind = lane::kLaneRangeFraction;
    entry.rangeStart = 0.25f;
    entry.rangeEnd = 0.75f;
    SdLaneRange range;
    range.startPosition = zel::nav::middleware::interface::types::GeoPosition(10, 20);
    range.endDistance = zel::common::units::Distance(500);
    range.length = zel::common::units::Distance(400);
    range.startDistance = zel::common::units::Distance(100);
    // The upper byte is not zero, to show that it is cut off.
    range.firstIndex = 0x0103;
    const SdLaneElement element = makeSdLaneElement(entry, range);
    EXPECT_EQ(7, element.getType());
    EXPECT_EQ(1, element.getCodeB());
    EXPECT_EQ(0, element.getCodeA());
    EXPECT_EQ(3, element.getRangeKind());  // the low byte of the first index
    // Equal to the range kind above by value but from another source: this 3 is the entry's
    // kLaneRangeFraction.
    EXPECT_EQ(3, element.getRangeRecord().kind);
    EXPECT_EQ(0.25f, element.getRangeRecord().start);
    EXPECT_EQ(0.75f, element.getRangeRecord().end);
    EXPECT_EQ(20, element.getStartPosition().getLongitude());
    EXPECT_EQ(100, element.getStartDistance().getCount());
    EXPECT_EQ(500, element.getEndDistance().getCount());
    EXPECT_EQ(400, element.getLength().getCount());
}

TEST(SegmentLaneGroup, DefaultsAndDeepCopies)
{
    const SegmentLaneGroup empty;
    EXPECT_FALSE(empty.roadFeature.domainId.isValid());
    EXPECT_EQ(0xEE, empty.referencedFeature.roadFeatureId[0]);
    // From lies above to, so a default validity range covers no position.
    EXPECT_EQ(0xFFFF, empty.referenceValidity.from);
    EXPECT_EQ(0, empty.referenceValidity.to);
    EXPECT_EQ(0u, empty.range.direction);

    zel::nav::middleware::interface::types::common::DirectedRoadFeatureId identity;
    identity.direction = 2;
    SegmentLaneGroup group(12, identity);
    EXPECT_EQ(2u, group.direction);
    EXPECT_EQ(12, group.laneGroupId);
    SdLaneGroup lane;
    lane.init();
    lane.setFirstElements({SdLaneElement(), SdLaneElement()});
    group.lanes.push_back(lane);
    group.mergedLanes.push_back(lane);

    // Copies the group with its vectors, including the element lists inside the lanes.
    auto copy = std::make_unique<SegmentLaneGroup>(group);
    // Has to go through the setter: getFirstElements returns a copy, and clearing that would
    // change nothing.
    copy->lanes[0].setFirstElements({});
    copy->mergedLanes.clear();
    // The copy is destroyed before the checks, so storage shared with the original would be gone
    // by then.
    copy.reset();
    ASSERT_EQ(1u, group.lanes.size());
    EXPECT_EQ(2u, group.lanes[0].getFirstElements().size());
    EXPECT_EQ(1u, group.mergedLanes.size());
}

}  // namespace
