// Degrees of the earth's coordinates in radians and in metres on the mean sphere, and of headings.
#pragma once

#include <cmath>

#include "geo/GeoConstants.h"

namespace hybridmap::match {

using pos::geo::kRadiansPerDegree;
/// Metres of a degree of latitude (a degree of longitude at the equator) on the sphere of the
/// earth's mean radius, the sphere of the OSM reader's way lengths.
inline const double kMetresPerDegreeOnTheMeanSphere = pos::geo::kMeanEarthRadiusM * kRadiansPerDegree;

/// The heading of a movement east and north, degrees clockwise from north in [0, 360).
inline double headingOf(double east, double north)
{
    return std::fmod(std::atan2(east, north) / kRadiansPerDegree + 360.0, 360.0);
}

/// The angle between two headings in degrees, 0 to 180.
inline double angleBetween(double a, double b)
{
    return std::fabs(std::remainder(a - b, 360.0));
}

}  // namespace hybridmap::match
