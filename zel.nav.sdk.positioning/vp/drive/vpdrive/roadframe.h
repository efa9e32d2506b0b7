// The flat-earth scale of the engine drive's road network and of its drives.
#pragma once

#include "geo/GeoConstants.h"

namespace vpdrive {

/// Metres of 1e-5 degree of latitude (and of longitude at the equator).
constexpr double kMetresPerUnitLat = pos::geo::kMetresPerDegreeToTheCentimetre * 1e-5;

}  // namespace vpdrive
