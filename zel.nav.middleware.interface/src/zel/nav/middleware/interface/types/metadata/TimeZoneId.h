// Identifier of a time zone: one byte.
#ifndef ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_METADATA_TIMEZONEID_H
#define ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_METADATA_TIMEZONEID_H

#include "zel/nav/middleware/interface/types/idtypes/GenericIdType.h"

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace metadata {

struct TimeZoneIdTag {};
using TimeZoneId = idtypes::GenericIdType<1, false, false, TimeZoneIdTag>;

}  // namespace metadata
}}}}}  // namespace zel::nav::middleware::interface::types

#endif
