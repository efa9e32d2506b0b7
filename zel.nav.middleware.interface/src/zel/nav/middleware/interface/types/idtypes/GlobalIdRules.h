// Shared rules of the global identifiers (a domain paired with a local identifier): visiting,
// equality and ordering.
#ifndef ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_IDTYPES_GLOBALIDRULES_H
#define ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_IDTYPES_GLOBALIDRULES_H

#include "zel/nav/middleware/interface/types/DomainId.h"

#include <algorithm>

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace idtypes {

/// Hands the domain to the visitor, and the local part only when the domain is valid.
template <typename Visitor, typename Domain, typename Local>
void acceptGlobalId(Visitor& visitor, Domain& domain, Local& local) {
    domain.accept(visitor);
    if (domain.isValid()) {
        local.accept(visitor);
    }
}

/// Equal domains (both invalid, or both valid with equal bytes) and equal local bytes.
template <typename Local>
bool globalIdEquals(const DomainId& domainA, const Local& localA, const DomainId& domainB,
                    const Local& localB) {
    return domainA == domainB && localA.bytes() == localB.bytes();
}

/// Order for ordered containers: ids with an invalid domain first, by their local bytes; then the
/// others by their eight domain bytes and then their local bytes; bytes unsigned in memory order.
template <typename Local>
bool globalIdLess(const DomainId& domainA, const Local& localA, const DomainId& domainB,
                  const Local& localB) {
    const bool validA = domainA.isValid();
    const bool validB = domainB.isValid();
    if (validA != validB) {
        return !validA;
    }
    if (validA) {
        const std::uint8_t* a = domainA.data();
        const std::uint8_t* b = domainB.data();
        const auto end = DomainId::kIdBytes;
        const auto diff = std::mismatch(a, a + end, b);
        if (diff.first != a + end) {
            return *diff.first < *diff.second;
        }
    }
    return localA.bytes() < localB.bytes();
}

}  // namespace idtypes
}}}}}  // namespace zel::nav::middleware::interface::types

#endif
