// The shape-point lookup of a link through the lifetime structure: a checked, counted read.
#pragma once

#include "hybridmap/store/MapTypes.h"

#include <optional>

namespace hybridmap {

class Lifetime;

/// The stored shape points of a link registered with the lifetime, which counts the read as a use;
/// nothing (after the lifetime's error line) for an unregistered link or one not in the database.
std::optional<GeoPositionList> getLinkShapePoints(Lifetime& lifetime, const GlobalLinkId& id);

}  // namespace hybridmap
