// Hashes of a GlobalLinkId for unordered containers: the FNV-1a hash of its visit and a combined
// hash of the domain's FNV-1a and a polynomial over the link bytes.
#ifndef ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_ROUTING_GLOBALLINKIDHASH_H
#define ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_ROUTING_GLOBALLINKIDHASH_H

#include "zel/nav/middleware/interface/types/routing/GlobalLinkId.h"

#include <cstddef>

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace routing {

/// 64-bit FNV-1a over the nine domain bytes, carried on over the six link bytes when the domain
/// is valid. Ids that compare equal hash equal: an invalid domain is hashed in its unset form and
/// a valid one with the flag byte 0x01 (the forms every id built by the map has anyway).
struct GlobalLinkIdFnvHash {
    std::size_t operator()(const GlobalLinkId& id) const;
};

/// d = FNV-1a 64 of the nine domain bytes; l = 1, then l = 31 l + b for each link byte b;
/// hash = 31 (17 x 31 + d) + l, in 64-bit unsigned arithmetic; the domain taken as above.
struct GlobalLinkIdCombinedHash {
    std::size_t operator()(const GlobalLinkId& id) const;
};

}  // namespace routing
}}}}}  // namespace zel::nav::middleware::interface::types

#endif
