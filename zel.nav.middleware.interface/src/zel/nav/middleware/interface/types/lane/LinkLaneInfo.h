// Lane information of one directed road feature, as the lane query hands it out.
#ifndef ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_LANE_LINKLANEINFO_H
#define ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_LANE_LINKLANEINFO_H

#include <cstdint>
#include <memory>
#include <vector>

#include "zel/nav/middleware/interface/types/DomainId.h"
#include "zel/nav/middleware/interface/types/common/RoadFeatureId.h"

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types { namespace lane {

/// The road feature it describes and its direction; the lane groups, references and attribute
/// points are added by the lane conversion of the map provider and read by the map users.
struct LinkLaneInfo {
    using SharedPtr = std::shared_ptr<LinkLaneInfo>;
    using PtrVector = std::vector<SharedPtr>;

    /// 1 along the geometry's order, 2 against it.
    std::int32_t direction = 1;
    DomainId domainId;
    common::RoadFeatureId roadFeatureId;
};

}  // namespace lane
}}}}}  // namespace zel::nav::middleware::interface::types

#endif
