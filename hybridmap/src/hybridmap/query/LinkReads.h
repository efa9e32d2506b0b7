// The gated read of a stored link: the lifetime structure counts the use, then the link database
// copies what the caller needs under its lock. Shared by the routing query and the lane conversion.
#pragma once

#include "hybridmap/lifetime/Lifetime.h"
#include "hybridmap/store/LinkDatabaseAccessor.h"

#include <optional>
#include <utility>

namespace hybridmap {

/// Nothing when the lifetime structure does not hold the link (logged there) or the database no
/// longer does (a purge in between, not logged); otherwise what `read` copies from the link.
template <typename Read>
auto readTouchedLink(Lifetime& lifetime, const GlobalLinkId& id, Read&& read)
    -> std::optional<decltype(read(std::declval<const LinkObject&>()))>
{
    if (!lifetime.touch(id)) {
        return std::nullopt;
    }
    return lifetime.accessor()->database()->readLink(id, std::forward<Read>(read));
}

/// The shape points of a link in stored order, from its start intersection to its end
/// intersection; the domain flag is not looked at.
std::optional<GeoPositionList> getLinkShapePoints(Lifetime& lifetime, const GlobalLinkId& id);

}  // namespace hybridmap
