// The flat-earth scale of the test road network and of its drives.
#pragma once

#include "geo/GeoConstants.h"

namespace vptest {

/// Metres of 1e-5 degree of latitude (and of longitude at the equator).
constexpr double kMetresPerUnitLat = pos::geo::kMetresPerDegreeToTheCentimetre * 1e-5;

}  // namespace vptest
