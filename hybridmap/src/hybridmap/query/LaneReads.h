// The lane-information lookup of a link through the lifetime structure: a checked, counted read
// that copies the stored records.
#pragma once

#include "hybridmap/store/LinkDatabaseAccessor.h"

#include <optional>

namespace hybridmap {

class Lifetime;

/// Copies of the link's stored lane records in stored order, each in a shared pointer of its own;
/// nothing for a link the lifetime does not hold (after its error line) or one without lane data.
/// The lifetime counts the read as a use either way.
std::optional<LinkLaneInfoPtrs> getLinkLaneInfos(Lifetime& lifetime, const GlobalLinkId& id);

}  // namespace hybridmap
