// Segment accessor with plain members.
#include "zel/pos/vp/pl/vpsegmentaccessor.h"

namespace {

// Gives the accessor its values in two ways: reset() writes the defaults, and the converting
// constructor resets first, then reads another implementation through the interface's getters.
// Flags cross the interface as bool and are stored as bytes of 0 or 1. A new member has to be
// added to both functions, because the members have no initialisers of their own.
constexpr uint16_t kDefaultNumLanes = 42;
constexpr int32_t kDefaultLowClassValue = 100;

uint8_t flagOf(bool value)
{
    return value ? 1 : 0;
}

}  // namespace

VPSegmentAccessor::VPSegmentAccessor()
{
    reset();
}

VPSegmentAccessor::VPSegmentAccessor(const IVPSegmentAccessor& other)
{
    // Gives the lists a known empty state, which they keep when the source returns null for them
    // below.
    reset();
    m_NumLanes = other.getNumLanes();
    m_SpeedClass = other.getSpeedClass();
    m_RoadCategory = other.getRoadCategory();
    m_SegmentId = other.getSegmentId();
    m_Node1Id = other.getNode1Id();
    m_Node2Id = other.getNode2Id();
    m_RoadWidth = other.getRoadWidth();
    m_Length = other.getLength();
    m_Node1LinkStart = flagOf(other.isNode1LinkStart());
    m_SpareFlag2 = flagOf(other.getSpareFlag2());
    m_SpareFlag3 = flagOf(other.getSpareFlag3());
    m_Attribute9 = flagOf(other.hasAttribute9());
    m_Attribute9Or17 = flagOf(other.hasAttribute9Or17());
    m_SpareFlag1 = flagOf(other.getSpareFlag1());
    m_LinkType2 = flagOf(other.isLinkType2());
    m_LinkType6Or11 = flagOf(other.isLinkType6Or11());
    m_Attribute15 = flagOf(other.hasAttribute15());
    m_PassableFromNode2 = flagOf(other.isPassableFromNode2());
    m_PassableFromNode1 = flagOf(other.isPassableFromNode1());
    m_LinkType1 = flagOf(other.isLinkType1());
    m_Attribute2 = flagOf(other.hasAttribute2());
    m_Attribute4 = flagOf(other.hasAttribute4());
    m_Attribute3 = flagOf(other.hasAttribute3());
    m_Attribute27 = flagOf(other.hasAttribute27());
    // Normalises the flag: a source holding 7 reports true, and 1 is stored here.
    m_UserFlag = flagOf(other.getUserFlag());
    m_ElevationType3 = flagOf(other.isElevationType3());
    m_Attribute17 = flagOf(other.hasAttribute17());
    m_LowClassValue = other.getLowClassValue();
    m_HighClassValue = other.getHighClassValue();
    // Takes the base weight, not getMatchWeight(), so a weight that the source computes
    // differently in that getter is not carried over.
    m_BaseMatchWeight = other.getBaseMatchWeight();
    // A null list pointer is accepted and means no entries. Otherwise the list is assigned into
    // this object's own member, not kept as a pointer.
    if (other.getLaneCountRanges() != nullptr) {
        m_LaneCountRanges = *other.getLaneCountRanges();
    }
    if (other.getLaneGroupInfos() != nullptr) {
        m_LaneGroupInfos = *other.getLaneGroupInfos();
    }
}

void VPSegmentAccessor::reset()
{
    m_NumLanes = kDefaultNumLanes;
    m_SpeedClass = 0;
    m_RoadCategory = 0;
    // Value-initialises the id, as for the two node ids below.
    m_SegmentId = {};
    m_Node1Id = {};
    m_Node2Id = {};
    m_RoadWidth = 0;
    m_Length = 0;
    m_Node1LinkStart = 0;
    m_SpareFlag2 = 0;
    m_SpareFlag3 = 0;
    m_Attribute9 = 0;
    m_Attribute9Or17 = 0;
    m_SpareFlag1 = 0;
    m_LinkType2 = 0;
    m_LinkType6Or11 = 0;
    m_Attribute15 = 0;
    m_PassableFromNode2 = 0;
    m_PassableFromNode1 = 0;
    m_LinkType1 = 0;
    m_Attribute2 = 0;
    m_Attribute4 = 0;
    m_Attribute3 = 0;
    m_Attribute27 = 0;
    m_UserFlag = 0;
    m_ElevationType3 = 0;
    m_Attribute17 = 0;
    m_LowClassValue = kDefaultLowClassValue;
    m_HighClassValue = 0;
    m_BaseMatchWeight = 0;
    m_LaneCountRanges.clear();
    m_LaneGroupInfos.clear();
}
