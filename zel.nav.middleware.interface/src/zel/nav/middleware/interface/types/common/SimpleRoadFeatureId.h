// Road-feature identifier local to its tile: the feature's number and a second part.
#ifndef ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_COMMON_SIMPLEROADFEATUREID_H
#define ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_COMMON_SIMPLEROADFEATUREID_H

#include <cstdint>

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types { namespace common {

struct SimpleRoadFeatureId {
    /// The feature's 16-bit number within its tile, read by map users as a 64-bit value.
    std::uint64_t number = 0;
    std::uint32_t part = 0;
};

}  // namespace common
}}}}}  // namespace zel::nav::middleware::interface::types

#endif
