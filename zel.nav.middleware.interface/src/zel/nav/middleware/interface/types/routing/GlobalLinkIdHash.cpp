// Hashes of a GlobalLinkId.
#include "zel/nav/middleware/interface/types/routing/GlobalLinkIdHash.h"

#include "zel/nav/middleware/interface/types/idtypes/hash/Fnv1aSerializer.h"

#include <cstdint>

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace routing {

namespace {

// Computes two hashes of a link id for unordered containers. Both first bring the domain into one
// canonical form, because ids that compare equal must hash equal even when their domain bytes
// differ.
constexpr std::uint64_t kPolynomialFactor = 31;
constexpr std::uint64_t kPolynomialStart = 1;
constexpr std::uint64_t kCombineSeed = 17;

/// The domain in the form its equality sees: unset when invalid, flag byte 0x01 when valid.
DomainId canonicalDomain(const DomainId& domain) {
    DomainId canonical;
    if (domain.isValid()) {
        DomainId::Bytes bytes = domain.bytes();
        // Overwrites the whole flag byte, so 0x07 and 0x01 give the same hash.
        bytes[DomainId::kSize - 1] = DomainId::kValidMask;
        canonical.setBytes(bytes);
    }
    return canonical;
}

}  // namespace

std::size_t GlobalLinkIdFnvHash::operator()(const GlobalLinkId& id) const {
    const GlobalLinkId canonical{canonicalDomain(id.domainId), id.linkId};
    idtypes::hash::Fnv1aSerializer<unsigned long> hash;
    // Visits the link only for a valid domain, so all ids with an invalid domain share one hash
    // value.
    canonical.accept(hash);
    return hash.getHash();
}

std::size_t GlobalLinkIdCombinedHash::operator()(const GlobalLinkId& id) const {
    const DomainId domain = canonicalDomain(id.domainId);
    const std::uint64_t d = idtypes::hash::hashFnv1a64(domain.data(), DomainId::kSize);
    std::uint64_t l = kPolynomialStart;
    // Unlike the visit above, this takes in the link bytes even when the domain is invalid.
    for (std::size_t i = 0; i < LinkId::kSize; ++i) {
        l = kPolynomialFactor * l + id.linkId[i];
    }
    return kPolynomialFactor * (kCombineSeed * kPolynomialFactor + d) + l;
}

}  // namespace routing
}}}}}  // namespace zel::nav::middleware::interface::types
