// Lane records: the provider's fixed values of a new lane and the 20-byte type record after its kind.
#include <gtest/gtest.h>

#include "zel/nav/middleware/interface/types/lane/LinkLaneInfo.h"

namespace lane = zel::nav::middleware::interface::types::lane;

// Pins the defaults of new lane records and the layout of data packed from them. The first test
// reads a fresh type record, then changes members and compares all 20 bytes; the second covers
// attribute points, the ids derived from a link's lane information, and the unset range.
TEST(LaneInfo, TypeRecordInMemberOrder)
{
    lane::LaneInfo info;
    EXPECT_EQ(5, info.laneKind);
    EXPECT_EQ(65535, info.float2Value);
    const lane::LaneTypeRecord fresh = info.getTypeRecord();
    EXPECT_EQ(4, fresh[0]);
    // Offset 14 follows the two codes, 4 spare bytes and 8 spare bytes.
    EXPECT_EQ(6, fresh[14]);
    EXPECT_EQ(4, fresh[15]);

    info.laneTypeCode = 0;
    info.laneSubCode = 9;
    info.typeSpare = {1, 2, 3, 4};
    info.typeSpare64 = 0x0807060504030201u;
    info.laneType = 2;
    info.laneGroupRangeStart = 0x1234;
    info.laneGroupRangeEnd = 0xABCD;
    const lane::LaneTypeRecord record = info.getTypeRecord();
    // The 4 at offset 15 is the untouched default flag; 0x1234 appears as 0x34, 0x12.
    const lane::LaneTypeRecord expected = {0, 9, 1, 2, 3, 4, 1, 2, 3, 4, 5, 6, 7, 8, 2, 4, 0x34, 0x12, 0xCD, 0xAB};
    EXPECT_EQ(expected, record);
}

TEST(LinkLaneInfo, AttributePointsAndIdentity)
{
    const std::uint32_t point = lane::makeAttributePoint(3, 40);
    // Offset 40 is 0x28 in the high half, index 3 in the low half.
    EXPECT_EQ(0x00280003u, point);
    EXPECT_EQ(3, lane::attributePointShapeIndex(point));
    EXPECT_EQ(40, lane::attributePointOffset(point));

    lane::LinkLaneInfo info;
    info.direction = 2;
    info.domainId.setValid(true);
    const auto directed = info.getDirectedRoadFeatureId();
    EXPECT_EQ(2, directed.direction);
    EXPECT_TRUE(directed.roadFeatureId.domainId.isValid());
    EXPECT_TRUE(info.laneGroups.empty());
    const lane::LaneGroupInfo group;
    EXPECT_EQ(0xFFFF, group.range.from);
    EXPECT_EQ(0, group.range.to);
    const lane::BoundaryElementInfo element;
    EXPECT_EQ(12, element.secondaryType);
    EXPECT_EQ(lane::kLaneRangeNone, element.rangeKind);
}
