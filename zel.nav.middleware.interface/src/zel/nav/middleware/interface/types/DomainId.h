// Identifier of the map database (domain) that an object belongs to.
#ifndef ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_DOMAINID_H
#define ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_DOMAINID_H

#include "zel/nav/middleware/interface/types/idtypes/GenericIdType.h"

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {

struct DomainIdTag {};

/// Eight identifier bytes and a flag byte whose bit 0 means valid; a default domain is invalid.
/// Reading it from text also accepts the legacy six-byte form (header "2x"), widened on the way.
class DomainId : public idtypes::GenericIdType<8, false, true, DomainIdTag> {
public:
    using GenericIdType::GenericIdType;
    using GenericIdType::accept;

    void accept(idtypes::GenericIdTypeDeserializer& visitor) override;

    /// Both invalid (the bytes are then not compared), or both valid with equal bytes.
    bool operator==(const DomainId& other) const {
        if (isValid() != other.isValid()) {
            return false;
        }
        return !isValid() || hasSameIdBytes(other);
    }
    bool operator!=(const DomainId& other) const { return !(*this == other); }
};

}}}}}  // namespace zel::nav::middleware::interface::types

#endif
