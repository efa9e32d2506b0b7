// Lane information of one directed road feature, as the lane query hands it out.
#ifndef ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_LANE_LINKLANEINFO_H
#define ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_LANE_LINKLANEINFO_H

#include <cstdint>
#include <memory>
#include <vector>

#include "zel/nav/middleware/interface/types/DomainId.h"
#include "zel/nav/middleware/interface/types/common/DirectedRoadFeatureId.h"
#include "zel/nav/middleware/interface/types/common/RoadFeatureId.h"
#include "zel/nav/middleware/interface/types/lane/LaneGroupInfo.h"

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types { namespace lane {

/// Attribute point: the shape point it follows in the low 16 bits, its offset towards the next
/// shape point (GeoPosition units along the larger coordinate difference) in the high 16 bits.
inline std::uint16_t attributePointShapeIndex(std::uint32_t point) { return static_cast<std::uint16_t>(point); }
inline std::uint16_t attributePointOffset(std::uint32_t point) { return static_cast<std::uint16_t>(point >> 16); }
inline std::uint32_t makeAttributePoint(std::uint16_t shapeIndex, std::uint16_t offset)
{
    return static_cast<std::uint32_t>(offset) << 16 | shapeIndex;
}

struct LinkLaneInfo {
    using SharedPtr = std::shared_ptr<LinkLaneInfo>;
    using PtrVector = std::vector<SharedPtr>;

    std::vector<LaneGroupInfo> laneGroups;
    /// 1 along the geometry's order, 2 against it.
    std::int32_t direction = 1;
    DomainId domainId;
    common::RoadFeatureId roadFeatureId;
    std::vector<LaneGroupLinkReference> linkReferences;
    /// Attribute points.
    std::vector<std::uint32_t> values;

    common::GlobalRoadFeatureId getGlobalRoadFeatureId() const { return {domainId, roadFeatureId}; }
    common::DirectedRoadFeatureId getDirectedRoadFeatureId() const
    {
        return {direction, getGlobalRoadFeatureId()};
    }
};

}  // namespace lane
}}}}}  // namespace zel::nav::middleware::interface::types

#endif
