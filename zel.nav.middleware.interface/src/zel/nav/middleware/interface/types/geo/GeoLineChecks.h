// Argument errors of the line operations.
#ifndef ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_GEO_GEOLINECHECKS_H
#define ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_GEO_GEOLINECHECKS_H

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace geo {

/// `InvalidArgumentException` with `message`.
[[noreturn]] void throwInvalidArgument(const char* message);

/// `InvalidArgumentException` "There's no Line to analyse yet.".
[[noreturn]] void throwNoLine();

}  // namespace geo
}}}}}  // namespace zel::nav::middleware::interface::types

#endif
