// Map identifier of the engine: the domain and link of one road segment, invalid when all bytes are 0xEE.
#pragma once

#include <algorithm>

#include "zel/nav/middleware/interface/types/DomainId.h"
#include "zel/nav/middleware/interface/types/routing/GlobalLinkId.h"
#include "zel/nav/middleware/interface/types/routing/LinkId.h"

struct VPDBId {
    zel::nav::middleware::interface::types::DomainId domainId;
    zel::nav::middleware::interface::types::routing::LinkId linkId;

    /// Every byte 0xEE and the domain flag clear.
    VPDBId() = default;
    explicit VPDBId(const zel::nav::middleware::interface::types::routing::GlobalLinkId& id)
        : domainId(id.domainId), linkId(id.linkId)
    {
    }

    zel::nav::middleware::interface::types::routing::GlobalLinkId toGlobalLinkId() const
    {
        return {domainId, linkId};
    }
    bool isValid() const { return domainId.isValid(); }
};

/// Equal flags, equal domain bytes where the flag is set, equal link bytes.
inline bool operator==(const VPDBId& a, const VPDBId& b)
{
    return a.domainId == b.domainId && a.linkId.hasSameIdBytes(b.linkId);
}
inline bool operator!=(const VPDBId& a, const VPDBId& b) { return !(a == b); }

/// Byte-wise order of the identifier bytes of two ids, flag byte left out.
template <class Id>
inline bool vpIdBytesLess(const Id& a, const Id& b)
{
    return std::lexicographical_compare(a.data(), a.data() + Id::kIdBytes, b.data(), b.data() + Id::kIdBytes);
}

/// Set and map order: ids with the flag clear first (by link bytes), then by domain bytes and link bytes.
inline bool operator<(const VPDBId& a, const VPDBId& b)
{
    const bool aValid = a.domainId.isValid();
    const bool bValid = b.domainId.isValid();
    if (aValid != bValid) {
        return !aValid;
    }
    if (aValid && !a.domainId.hasSameIdBytes(b.domainId)) {
        return vpIdBytesLess(a.domainId, b.domainId);
    }
    return vpIdBytesLess(a.linkId, b.linkId);
}

