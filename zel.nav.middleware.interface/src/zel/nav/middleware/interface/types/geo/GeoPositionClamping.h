// Debug report of a clamped coordinate, on the class logger of GeoPosition.
#ifndef ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_GEO_GEOPOSITIONCLAMPING_H
#define ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_GEO_GEOPOSITIONCLAMPING_H

#include "zel/common/logging/Logger.h"

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace geo {

constexpr char kGeoPositionLoggerName[] = "zel.nav.middleware.interface.types.GeoPosition";
constexpr char kLatitudeAxis[] = "latitude";
constexpr char kLongitudeAxis[] = "longitude";

/// The class logger, made on first use.
const zel::common::logging::Logger& geoPositionLogger();

/// "<operation>: Invalid GeoPosition(longitude:<lon>, latitude:<lat>) -> clamping <axis> to
/// border(<border>)" and a newline, at Debug.
template <typename Longitude, typename Latitude, typename Border>
void logClamping(const char* operation, Longitude longitude, Latitude latitude, const char* axis,
                 Border border) {
    ZEL_LOG(geoPositionLogger(), zel::common::logging::LogLevel::Debug,
            operation << ": Invalid GeoPosition(longitude:" << longitude << ", latitude:" << latitude
                      << ") -> clamping " << axis << " to border(" << border << ")\n");
}

}  // namespace geo
}}}}}  // namespace zel::nav::middleware::interface::types

#endif
