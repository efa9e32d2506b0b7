// Degrees of the earth's coordinates in radians and in metres on the mean sphere.
#pragma once

#include "geo/GeoConstants.h"

namespace hybridmap::match {

using pos::geo::kRadiansPerDegree;
/// Metres of a degree of latitude (a degree of longitude at the equator) on the sphere of the
/// earth's mean radius, the sphere of the OSM reader's way lengths.
inline const double kMetresPerDegreeOnTheMeanSphere = pos::geo::kMeanEarthRadiusM * kRadiansPerDegree;

}  // namespace hybridmap::match
