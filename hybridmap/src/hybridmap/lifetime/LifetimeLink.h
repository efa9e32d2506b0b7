// The link of a map-matched candidate as the output reads it: a use counted in the lifetime
// structure, then the link read from the store.
#pragma once

#include "hybridmap/lifetime/Lifetime.h"

#include "hybridmap/store/MapTypes.h"

#include <optional>

namespace hybridmap {

/// Counts a use of the link in the lifetime structure (a miss is logged there) and reads it from
/// the link store; nothing when either does not hold it.
std::optional<BasicLink> lookupLifetimeLink(Lifetime& lifetime, const GlobalLinkId& id);

}  // namespace hybridmap
