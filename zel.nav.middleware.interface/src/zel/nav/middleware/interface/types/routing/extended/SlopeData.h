// Slope samples of a link and the positions they apply at, as the routing query fills them.
#ifndef ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_ROUTING_EXTENDED_SLOPEDATA_H
#define ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_ROUTING_EXTENDED_SLOPEDATA_H

#include <cstdint>
#include <vector>

#include "zel/nav/middleware/interface/types/geo/GeoPosition.h"

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace routing { namespace extended {

/// Two lists of equal length: slope code i applies at position i.
struct SlopeData {
    std::vector<std::int8_t> slopeCodes;
    std::vector<GeoPosition> slopePositions;
};

}  // namespace extended
}  // namespace routing
}}}}}  // namespace zel::nav::middleware::interface::types

#endif
