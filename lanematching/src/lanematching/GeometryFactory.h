// The one geometry factory of lane matching: floating precision, SRID 4326; every line string of
// lane matching is made by it. It lives until the process exits.
#pragma once

#include <geos/geom/GeometryFactory.h>

namespace zel::nav::sdk::positioning::lanematching {

constexpr int kLaneMatchingSrid = 4326;

const geos::geom::GeometryFactory& geometryFactory();

}  // namespace zel::nav::sdk::positioning::lanematching
