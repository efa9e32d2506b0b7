// The haversine distance of two points on a sphere whose radius the caller names.
#pragma once

#include <algorithm>
#include <cmath>

#include "geo/GeoConstants.h"

namespace pos::geo {

/// The great-circle distance in metres of two points (longitude, latitude in degrees) on a sphere
/// of `radiusM` metres, by the haversine; the root is kept at most 1, so that rounding near
/// antipodal points gives half the circumference rather than NaN.
inline double haversineM(double lon1, double lat1, double lon2, double lat2, double radiusM)
{
    const double dLat = (lat2 - lat1) * kRadiansPerDegree;
    const double dLon = (lon2 - lon1) * kRadiansPerDegree;
    const double h = std::sin(dLat / 2) * std::sin(dLat / 2) + std::cos(lat1 * kRadiansPerDegree) *
                                                                   std::cos(lat2 * kRadiansPerDegree) *
                                                                   std::sin(dLon / 2) * std::sin(dLon / 2);
    return 2 * radiusM * std::asin(std::min(1.0, std::sqrt(h)));
}

}  // namespace pos::geo
