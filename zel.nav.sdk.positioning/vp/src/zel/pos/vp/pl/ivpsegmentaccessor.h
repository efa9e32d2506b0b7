// One map link as map matching sees it: the 36-slot segment accessor.
#pragma once

#include <cstdint>
#include <vector>

#include "zel/nav/middleware/interface/types/routing/GlobalIntersectionId.h"
#include "zel/nav/middleware/interface/types/routing/GlobalLinkId.h"
#include "zel/pos/vp/pl/records/vplanecountrange.h"

/// Slots in order after the destructor pair; node 1 is the western end of the link.
class IVPSegmentAccessor {
public:
    virtual ~IVPSegmentAccessor() = default;

    virtual int32_t getMatchWeight() const = 0;
    virtual int32_t getBaseMatchWeight() const = 0;
    virtual bool isLinkType2() const = 0;
    virtual bool isLinkType6Or11() const = 0;
    virtual bool hasAttribute15() const = 0;
    /// May be driven from node 2 towards node 1.
    virtual bool isPassableFromNode2() const = 0;
    /// May be driven from node 1 towards node 2.
    virtual bool isPassableFromNode1() const = 0;
    virtual bool isLinkType1() const = 0;
    virtual bool getUserFlag() const = 0;
    virtual void setUserFlag(uint8_t value) = 0;
    /// True refuses the accessor.
    virtual bool getSpareFlag1() const = 0;
    virtual uint16_t getNumLanes() const = 0;
    /// 0 = 170 km/h down to 14 = 30 km/h.
    virtual uint8_t getSpeedClass() const = 0;
    virtual uint16_t getRoadCategory() const = 0;
    virtual zel::nav::middleware::interface::types::routing::GlobalLinkId getSegmentId() const = 0;
    virtual zel::nav::middleware::interface::types::routing::GlobalIntersectionId getNode1Id() const = 0;
    virtual zel::nav::middleware::interface::types::routing::GlobalIntersectionId getNode2Id() const = 0;
    /// cm.
    virtual int32_t getRoadWidth() const = 0;
    /// cm.
    virtual int32_t getLength() const = 0;
    virtual bool isNode1LinkStart() const = 0;
    virtual bool getSpareFlag2() const = 0;
    virtual bool getSpareFlag3() const = 0;
    virtual bool hasAttribute9() const = 0;
    virtual bool hasAttribute9Or17() const = 0;
    virtual bool hasAttribute2() const = 0;
    virtual bool hasAttribute4() const = 0;
    virtual bool hasAttribute3() const = 0;
    virtual bool hasAttribute27() const = 0;
    virtual bool hasAttribute17() const = 0;
    virtual const LaneCountRangeList* getLaneCountRanges() const = 0;
    virtual const LaneGroupInfoList* getLaneGroupInfos() const = 0;
    virtual bool isElevationType3() const = 0;
    virtual int32_t getLowClassValue() const = 0;
    virtual int32_t getHighClassValue() const = 0;
};

