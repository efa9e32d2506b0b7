// Filter of lane kinds that a lane query may be asked for.
#ifndef ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_LANE_HDLANETYPE_H
#define ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_LANE_HDLANETYPE_H

#include <cstdint>

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types { namespace lane {

/// One flag byte; its values are settled between the map provider and the map users.
enum HDLaneType : std::uint8_t {};

}  // namespace lane
}}}}}  // namespace zel::nav::middleware::interface::types

#endif
