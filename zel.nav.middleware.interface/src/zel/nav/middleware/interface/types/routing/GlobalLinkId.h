// Identifier of a link across databases: its domain and its link identifier.
#ifndef ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_ROUTING_GLOBALLINKID_H
#define ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_ROUTING_GLOBALLINKID_H

#include "zel/nav/middleware/interface/types/DomainId.h"
#include "zel/nav/middleware/interface/types/idtypes/GlobalIdRules.h"
#include "zel/nav/middleware/interface/types/routing/LinkId.h"

#include <iosfwd>

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace routing {

struct GlobalLinkId {
    DomainId domainId;
    LinkId linkId;

    /// The domain, then the link only when the domain is valid.
    void accept(idtypes::GenericIdTypeSerializer& visitor) const {
        idtypes::acceptGlobalId(visitor, domainId, linkId);
    }
    void accept(idtypes::GenericIdTypeDeserializer& visitor) {
        idtypes::acceptGlobalId(visitor, domainId, linkId);
    }
};

inline bool operator==(const GlobalLinkId& a, const GlobalLinkId& b) {
    return idtypes::globalIdEquals(a.domainId, a.linkId, b.domainId, b.linkId);
}
inline bool operator!=(const GlobalLinkId& a, const GlobalLinkId& b) { return !(a == b); }
inline bool operator<(const GlobalLinkId& a, const GlobalLinkId& b) {
    return idtypes::globalIdLess(a.domainId, a.linkId, b.domainId, b.linkId);
}

/// The text form: "3x" and the domain and link groups, or "[INVALID ID]".
std::ostream& operator<<(std::ostream& out, const GlobalLinkId& id);

}  // namespace routing
}}}}}  // namespace zel::nav::middleware::interface::types

#endif
