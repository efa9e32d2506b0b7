// One lane group of a link's lane information: its lanes, range, associations, boundaries and
// the road features it relates to; and the references to lane groups of other road features.
#ifndef ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_LANE_LANEGROUPINFO_H
#define ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_LANE_LANEGROUPINFO_H

#include <cstdint>
#include <vector>

#include "zel/nav/middleware/interface/types/DomainId.h"
#include "zel/nav/middleware/interface/types/common/DirectedRoadFeatureId.h"
#include "zel/nav/middleware/interface/types/common/RoadFeatureId.h"
#include "zel/nav/middleware/interface/types/lane/BoundaryInfo.h"
#include "zel/nav/middleware/interface/types/lane/LaneInfo.h"
#include "zel/nav/middleware/interface/types/routing/extended/ValidityRange.h"

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types { namespace lane {

enum LaneAssocationType : std::uint8_t {};

struct LaneGroupAssociationInfo {
    LaneAssocationType associationType{};
    std::uint16_t laneGroupNumber = 0;
    std::int32_t direction = 0;
    DomainId domainId;
    common::RoadFeatureId roadFeatureId;
};

struct LaneGroupInfo {
    std::uint16_t laneGroupNumber = 0;
    std::vector<LaneInfo> lanes;
    /// Positions along the link's shape, shape points and attribute points numbered together;
    /// start 0xFFFF and end 0 when unset.
    routing::extended::ValidityRange<unsigned short> range;
    std::vector<LaneGroupAssociationInfo> associations;
    std::vector<BoundaryGroupInfo> boundaryGroups;
    std::vector<common::DirectedRoadFeatureId> ownLinkRanges;
    std::vector<common::DirectedRoadFeatureId> otherLinkRanges;
};

/// A lane group of another directed road feature that lies on this link over a range.
struct LaneGroupLinkReference {
    std::int32_t direction = 0;
    DomainId domainId;
    common::RoadFeatureId roadFeatureId;
    std::uint16_t laneGroupNumber = 0;
    routing::extended::ValidityRange<unsigned short> range;
};

}  // namespace lane
}}}}}  // namespace zel::nav::middleware::interface::types

#endif
