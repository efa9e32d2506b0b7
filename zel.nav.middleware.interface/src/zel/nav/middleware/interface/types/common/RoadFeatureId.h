// Identifier of a road feature within a domain: six bytes and an extra byte.
#ifndef ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_COMMON_ROADFEATUREID_H
#define ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_COMMON_ROADFEATUREID_H

#include "zel/nav/middleware/interface/types/idtypes/GenericIdType.h"

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace common {

struct RoadFeatureIdTag {};
using RoadFeatureId = idtypes::GenericIdType<6, true, false, RoadFeatureIdTag>;

}  // namespace common
}}}}}  // namespace zel::nav::middleware::interface::types

#endif
