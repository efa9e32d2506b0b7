// A link together with the direction it is travelled in.
#ifndef ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_ROUTING_DIRECTEDLINKID_H
#define ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_ROUTING_DIRECTEDLINKID_H

#include "zel/nav/middleware/interface/types/routing/GlobalLinkId.h"

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace routing {

struct DirectedLinkId {
    /// True when the link is travelled in its own direction, from its start node to its end node.
    bool direction = true;
    GlobalLinkId linkId;
};

}  // namespace routing
}}}}}  // namespace zel::nav::middleware::interface::types

#endif
