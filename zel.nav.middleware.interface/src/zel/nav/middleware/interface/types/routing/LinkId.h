// Identifier of a link within a domain.
#ifndef ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_ROUTING_LINKID_H
#define ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_ROUTING_LINKID_H

#include "zel/nav/middleware/interface/types/idtypes/GenericIdType.h"

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace routing {

struct LinkIdTag {};
using LinkId = idtypes::GenericIdType<6, false, false, LinkIdTag>;

}  // namespace routing
}}}}}  // namespace zel::nav::middleware::interface::types

#endif
