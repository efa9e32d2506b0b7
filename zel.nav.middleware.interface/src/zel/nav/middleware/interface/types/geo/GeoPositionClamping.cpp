// Class logger of GeoPosition.
#include "zel/nav/middleware/interface/types/geo/GeoPositionClamping.h"

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace geo {

const zel::common::logging::Logger& geoPositionLogger() {
    static const zel::common::logging::Logger logger(kGeoPositionLoggerName);
    return logger;
}

}  // namespace geo
}}}}}  // namespace zel::nav::middleware::interface::types
