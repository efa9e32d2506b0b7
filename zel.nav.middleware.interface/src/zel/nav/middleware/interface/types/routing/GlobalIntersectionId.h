// Identifier of an intersection across databases: its domain and its intersection identifier.
#ifndef ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_ROUTING_GLOBALINTERSECTIONID_H
#define ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_ROUTING_GLOBALINTERSECTIONID_H

#include "zel/nav/middleware/interface/types/DomainId.h"
#include "zel/nav/middleware/interface/types/idtypes/GlobalIdRules.h"
#include "zel/nav/middleware/interface/types/routing/IntersectionId.h"

#include <iosfwd>

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace routing {

struct GlobalIntersectionId {
    DomainId domainId;
    IntersectionId intersectionId;

    /// The domain, then the intersection only when the domain is valid.
    void accept(idtypes::GenericIdTypeSerializer& visitor) const {
        idtypes::acceptGlobalId(visitor, domainId, intersectionId);
    }
    void accept(idtypes::GenericIdTypeDeserializer& visitor) {
        idtypes::acceptGlobalId(visitor, domainId, intersectionId);
    }
};

inline bool operator==(const GlobalIntersectionId& a, const GlobalIntersectionId& b) {
    return idtypes::globalIdEquals(a.domainId, a.intersectionId, b.domainId, b.intersectionId);
}
inline bool operator!=(const GlobalIntersectionId& a, const GlobalIntersectionId& b) { return !(a == b); }
inline bool operator<(const GlobalIntersectionId& a, const GlobalIntersectionId& b) {
    return idtypes::globalIdLess(a.domainId, a.intersectionId, b.domainId, b.intersectionId);
}

/// The text form: "3x" and the domain and intersection groups, or "[INVALID ID]".
std::ostream& operator<<(std::ostream& out, const GlobalIntersectionId& id);

}  // namespace routing
}}}}}  // namespace zel::nav::middleware::interface::types

#endif
