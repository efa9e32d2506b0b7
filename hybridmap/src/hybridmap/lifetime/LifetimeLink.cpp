/*
 * Reads a link only after touch() has counted the use, so an unregistered link is never looked up
 * in the store.
 */
#include "hybridmap/lifetime/LifetimeLink.h"

#include "hybridmap/store/LinkDatabaseAccessor.h"

namespace hybridmap {

std::optional<BasicLink> lookupLifetimeLink(Lifetime& lifetime, const GlobalLinkId& id)
{
    if (!lifetime.touch(id) || lifetime.accessor() == nullptr) {
        return std::nullopt;
    }
    return findBasicLink(*lifetime.accessor(), id);
}

}  // namespace hybridmap
