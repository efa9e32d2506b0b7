// A road feature together with the direction it is read in.
#ifndef ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_COMMON_DIRECTEDROADFEATUREID_H
#define ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_COMMON_DIRECTEDROADFEATUREID_H

#include <cstdint>

#include "zel/nav/middleware/interface/types/common/GlobalRoadFeatureId.h"

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types { namespace common {

struct DirectedRoadFeatureId {
    /// 1 along the feature's geometry, 2 against it.
    std::int32_t direction = 1;
    GlobalRoadFeatureId roadFeatureId;
};

}  // namespace common
}}}}}  // namespace zel::nav::middleware::interface::types

#endif
