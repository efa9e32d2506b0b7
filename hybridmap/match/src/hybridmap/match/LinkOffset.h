// Where a position lies along a network link: the distance from the link's first node, in the
// way's node order, to the position's foot point on the link's shape.
#pragma once

#include "hybridmap/osm/OsmNetwork.h"

namespace hybridmap::match {

/// Metres along the link's shape from its first point to the nearest point of the shape to
/// (`lonDeg`, `latDeg`): 0 before the first point, the shape's length beyond the last.
double offsetOnLink(const osm::NetworkLink& link, double lonDeg, double latDeg);

}  // namespace hybridmap::match
