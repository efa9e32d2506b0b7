// Segment accessor with plain members: the defaults of an unread link, copying and the packed
// shape-point attribute word.
#include <gtest/gtest.h>

#include "zel/pos/vp/pl/ishapepointquery.h"
#include "zel/pos/vp/pl/vpsegmentaccessor.h"

namespace {

// Checks the segment accessor's plain storage and the packing of shape-point attributes into one
// 32-bit word. WideSegment writes the inherited members directly, so the copy test has a source
// whose values differ from the defaults that the first test pins down. The last test uses no
// accessor: it packs a word and reads the fields back.
class WideSegment : public VPSegmentAccessor {
public:
    WideSegment()
    {
        m_NumLanes = 3;
        m_RoadWidth = 1600;
        m_PassableFromNode1 = 1;
        m_Attribute27 = 1;
        m_HighClassValue = 4;
        m_BaseMatchWeight = 970;
        m_SegmentId.domainId.setValid(true);
        m_LaneCountRanges.push_back({0, 5000, 0, 0, 3, 0});
    }
};

TEST(SegmentAccessor, DefaultsOfAnUnreadLink)
{
    VPSegmentAccessor segment;
    // Not every default is zero: 42 lanes and a low class value of 100 also belong to an unread
    // link, so a check for zero does not detect one.
    EXPECT_EQ(42, segment.getNumLanes());
    EXPECT_EQ(0, segment.getSpeedClass());
    EXPECT_EQ(100, segment.getLowClassValue());
    EXPECT_EQ(0, segment.getHighClassValue());
    EXPECT_EQ(0, segment.getRoadWidth());
    EXPECT_FALSE(segment.getSegmentId().domainId.isValid());
    EXPECT_FALSE(segment.getNode1Id().domainId.isValid());
    EXPECT_FALSE(segment.isPassableFromNode1());
    EXPECT_FALSE(segment.isPassableFromNode2());
    EXPECT_FALSE(segment.getSpareFlag1());
    EXPECT_TRUE(segment.getLaneCountRanges()->empty());
    EXPECT_TRUE(segment.getLaneGroupInfos()->empty());
}

TEST(SegmentAccessor, CopyTakesEverySlotAndBothLists)
{
    WideSegment wide;
    wide.setUserFlag(1);
    // The cast selects the constructor that takes the interface; passing `wide` itself could bind
    // to the ordinary copy constructor and leave that path untested.
    VPSegmentAccessor copy(static_cast<const IVPSegmentAccessor&>(wide));
    EXPECT_EQ(3, copy.getNumLanes());
    EXPECT_EQ(1600, copy.getRoadWidth());
    EXPECT_TRUE(copy.isPassableFromNode1());
    EXPECT_FALSE(copy.isPassableFromNode2());
    EXPECT_TRUE(copy.hasAttribute27());
    EXPECT_TRUE(copy.getUserFlag());
    EXPECT_EQ(4, copy.getHighClassValue());
    EXPECT_EQ(970, copy.getBaseMatchWeight());
    EXPECT_TRUE(copy.getSegmentId().domainId.isValid());
    ASSERT_EQ(1u, copy.getLaneCountRanges()->size());
    EXPECT_EQ(5000, copy.getLaneCountRanges()->front().end);

    copy.reset();
    EXPECT_EQ(42, copy.getNumLanes());
    EXPECT_TRUE(copy.getLaneCountRanges()->empty());
}

TEST(ShapePointAttributes, PackedWordFields)
{
    struct Case {
        uint8_t lanes;
        int8_t zLevel;
        uint8_t elevation;
        int16_t slope;
        uint32_t word;
    };
    const Case cases[] = {
        {1, -1, 0, -5, 0x000B3F01u},
        {2, 0, 0, 0, 0x00000002u},
        {3, 1, 3, 30, 0x003CC103u},
        {0, -32, 2, -2000, 0x0FA1A000u},
    };
    for (const Case& c : cases) {
        // Lanes sit in the low byte, the level in six two's complement bits, the elevation type in
        // two bits and the slope in twelve bits with its sign lowest. For {1, -1, 0, -5} that is
        // 0x01, 0x3F << 8, 0 and (5 * 2 + 1) << 16, together 0x000B3F01.
        const uint32_t word = vpPackShapePointAttributes(c.lanes, c.zLevel, c.elevation, c.slope);
        EXPECT_EQ(c.word, word) << int(c.lanes) << " " << int(c.zLevel) << " " << c.slope;
        EXPECT_EQ(c.lanes, vpShapePointLanes(word));
        EXPECT_EQ(c.elevation, vpShapePointElevationType(word));
        EXPECT_EQ(c.slope, vpShapePointSlope(word));
    }
    // The flag bits lie directly above the slope, from bit 28 on.
    VPShapePointFlags flags;
    flags.flag1 = true;
    flags.flag3 = true;
    EXPECT_EQ(0x30000000u, vpPackShapePointAttributes(0, 0, 0, 0, flags));
}

}  // namespace
