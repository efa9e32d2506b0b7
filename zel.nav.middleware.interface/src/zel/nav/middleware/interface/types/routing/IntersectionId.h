// Identifier of an intersection within a domain.
#ifndef ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_ROUTING_INTERSECTIONID_H
#define ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_ROUTING_INTERSECTIONID_H

#include "zel/nav/middleware/interface/types/idtypes/GenericIdType.h"

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace routing {

struct IntersectionIdTag {};
using IntersectionId = idtypes::GenericIdType<6, false, false, IntersectionIdTag>;

}  // namespace routing
}}}}}  // namespace zel::nav::middleware::interface::types

#endif
