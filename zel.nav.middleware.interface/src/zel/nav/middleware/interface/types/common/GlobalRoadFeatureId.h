// Identifier of a road feature across databases: its domain and its road-feature identifier.
#ifndef ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_COMMON_GLOBALROADFEATUREID_H
#define ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_COMMON_GLOBALROADFEATUREID_H

#include "zel/nav/middleware/interface/types/DomainId.h"
#include "zel/nav/middleware/interface/types/common/RoadFeatureId.h"
#include "zel/nav/middleware/interface/types/idtypes/GlobalIdRules.h"

#include <iosfwd>

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace common {

struct GlobalRoadFeatureId {
    DomainId domainId;
    RoadFeatureId roadFeatureId;

    /// The domain, then the road feature only when the domain is valid.
    void accept(idtypes::GenericIdTypeSerializer& visitor) const {
        idtypes::acceptGlobalId(visitor, domainId, roadFeatureId);
    }
    void accept(idtypes::GenericIdTypeDeserializer& visitor) {
        idtypes::acceptGlobalId(visitor, domainId, roadFeatureId);
    }
};

/// Same domain (both invalid, or both valid with equal bytes), same six bytes and extra byte.
inline bool operator==(const GlobalRoadFeatureId& a, const GlobalRoadFeatureId& b) {
    return idtypes::globalIdEquals(a.domainId, a.roadFeatureId, b.domainId, b.roadFeatureId);
}
inline bool operator!=(const GlobalRoadFeatureId& a, const GlobalRoadFeatureId& b) {
    return !(a == b);
}

/// The text form: "3x" and the domain and road-feature groups, or "[INVALID ID]".
std::ostream& operator<<(std::ostream& out, const GlobalRoadFeatureId& id);

}  // namespace common
}}}}}  // namespace zel::nav::middleware::interface::types

#endif
