// Segment accessor with one plain member per slot, set to the defaults of an unread link.
#pragma once

#include "zel/pos/vp/pl/ivpsegmentaccessor.h"

// Implements the segment interface as a plain value holder: each getter returns a stored member,
// and nothing is computed from other members or fetched on demand. Values come from the defaults,
// from another accessor at construction, or from a derived class writing the protected members.
// The user flag is the one value that can be set singly through the public functions. Flag bytes
// count as true when they are not 0.
class VPSegmentAccessor : public IVPSegmentAccessor {
public:
    VPSegmentAccessor();
    /// Fills every member from the other accessor's slot of the same name; copies both lists.
    explicit VPSegmentAccessor(const IVPSegmentAccessor& other);

    /// Back to the defaults: 42 lanes, low class value 100, ids invalid, everything else 0.
    void reset();

    // Returns the same member as getBaseMatchWeight(), so no adjustment is applied at this level.
    int32_t getMatchWeight() const override { return m_BaseMatchWeight; }
    int32_t getBaseMatchWeight() const override { return m_BaseMatchWeight; }
    bool isLinkType2() const override { return m_LinkType2 != 0; }
    bool isLinkType6Or11() const override { return m_LinkType6Or11 != 0; }
    bool hasAttribute15() const override { return m_Attribute15 != 0; }
    // After reset() this flag and the one for node 1 are both 0, so an unfilled accessor reports a
    // segment that is passable from neither node.
    bool isPassableFromNode2() const override { return m_PassableFromNode2 != 0; }
    bool isPassableFromNode1() const override { return m_PassableFromNode1 != 0; }
    bool isLinkType1() const override { return m_LinkType1 != 0; }
    bool getUserFlag() const override { return m_UserFlag != 0; }
    // Stores the byte as given; after setUserFlag(7) the getter returns true, since it only tests
    // for non-zero.
    void setUserFlag(uint8_t value) override { m_UserFlag = value; }
    bool getSpareFlag1() const override { return m_SpareFlag1 != 0; }
    uint16_t getNumLanes() const override { return m_NumLanes; }
    uint8_t getSpeedClass() const override { return m_SpeedClass; }
    uint16_t getRoadCategory() const override { return m_RoadCategory; }
    zel::nav::middleware::interface::types::routing::GlobalLinkId getSegmentId() const override { return m_SegmentId; }
    zel::nav::middleware::interface::types::routing::GlobalIntersectionId getNode1Id() const override
    {
        return m_Node1Id;
    }
    zel::nav::middleware::interface::types::routing::GlobalIntersectionId getNode2Id() const override
    {
        return m_Node2Id;
    }
    int32_t getRoadWidth() const override { return m_RoadWidth; }
    int32_t getLength() const override { return m_Length; }
    bool isNode1LinkStart() const override { return m_Node1LinkStart != 0; }
    bool getSpareFlag2() const override { return m_SpareFlag2 != 0; }
    bool getSpareFlag3() const override { return m_SpareFlag3 != 0; }
    bool hasAttribute9() const override { return m_Attribute9 != 0; }
    // Reads its own byte instead of combining attributes 9 and 17, so code that fills those two
    // members must set this one as well.
    bool hasAttribute9Or17() const override { return m_Attribute9Or17 != 0; }
    bool hasAttribute2() const override { return m_Attribute2 != 0; }
    bool hasAttribute4() const override { return m_Attribute4 != 0; }
    bool hasAttribute3() const override { return m_Attribute3 != 0; }
    bool hasAttribute27() const override { return m_Attribute27 != 0; }
    bool hasAttribute17() const override { return m_Attribute17 != 0; }
    // Never null: without entries the caller gets a pointer to an empty list. The pointer refers
    // to a member, so it is valid only as long as this object, and reset() empties the list behind
    // it.
    const LaneCountRangeList* getLaneCountRanges() const override { return& m_LaneCountRanges; }
    const LaneGroupInfoList* getLaneGroupInfos() const override { return& m_LaneGroupInfos; }
    bool isElevationType3() const override { return m_ElevationType3 != 0; }
    int32_t getLowClassValue() const override { return m_LowClassValue; }
    int32_t getHighClassValue() const override { return m_HighClassValue; }

protected:
    // Derived classes may write these members directly. None has an initialiser here, so the
    // constructors rely on reset() to give the scalars a defined value.
    uint16_t m_NumLanes;
    uint8_t m_SpeedClass;
    uint16_t m_RoadCategory;
    zel::nav::middleware::interface::types::routing::GlobalLinkId m_SegmentId;
    zel::nav::middleware::interface::types::routing::GlobalIntersectionId m_Node1Id;
    zel::nav::middleware::interface::types::routing::GlobalIntersectionId m_Node2Id;
    int32_t m_RoadWidth;
    int32_t m_Length;
    uint8_t m_Node1LinkStart;
    uint8_t m_SpareFlag2;
    uint8_t m_SpareFlag3;
    uint8_t m_Attribute9;
    uint8_t m_Attribute9Or17;
    uint8_t m_SpareFlag1;
    uint8_t m_LinkType2;
    uint8_t m_LinkType6Or11;
    uint8_t m_Attribute15;
    uint8_t m_PassableFromNode2;
    uint8_t m_PassableFromNode1;
    uint8_t m_LinkType1;
    uint8_t m_Attribute2;
    uint8_t m_Attribute4;
    uint8_t m_Attribute3;
    uint8_t m_Attribute27;
    uint8_t m_UserFlag;
    uint8_t m_ElevationType3;
    uint8_t m_Attribute17;
    // With the defaults the low value is 100 and the high value 0, so low is above high until both
    // are filled.
    int32_t m_LowClassValue;
    int32_t m_HighClassValue;
    int32_t m_BaseMatchWeight;
    LaneCountRangeList m_LaneCountRanges;
    LaneGroupInfoList m_LaneGroupInfos;
};

