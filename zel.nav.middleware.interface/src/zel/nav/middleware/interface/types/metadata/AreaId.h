// Identifier of an administrative area: two bytes and an extra byte.
#ifndef ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_METADATA_AREAID_H
#define ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_METADATA_AREAID_H

#include "zel/nav/middleware/interface/types/idtypes/GenericIdType.h"

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace metadata {

struct AreaIdTag {};
using AreaId = idtypes::GenericIdType<2, true, false, AreaIdTag>;

}  // namespace metadata
}}}}}  // namespace zel::nav::middleware::interface::types

#endif
