// One point of a lane or boundary geometry: its position and the map's value beside it.
#ifndef ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_LANE_SHAPEPOINT_H
#define ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_LANE_SHAPEPOINT_H

#include <cstdint>

#include "zel/nav/middleware/interface/types/geo/GeoPosition.h"

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types { namespace lane {

struct ShapePoint {
    GeoPosition position;
    std::int32_t value2 = 0;
};

}  // namespace lane
}}}}}  // namespace zel::nav::middleware::interface::types

#endif
