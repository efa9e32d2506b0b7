// Degrees of the earth's coordinates in radians and in metres on the mean sphere, and of headings.
#pragma once

#include <cmath>
#include <utility>

#include "geo/GeoConstants.h"

namespace hybridmap::match {

using pos::geo::kRadiansPerDegree;
/// Metres of a degree of latitude (a degree of longitude at the equator) on the sphere of the
/// earth's mean radius, the sphere of the OSM reader's way lengths.
inline const double kMetresPerDegreeOnTheMeanSphere = pos::geo::kMeanEarthRadiusM * kRadiansPerDegree;

/// Metres of a degree of longitude at latitude `latDeg` on the same sphere: the east axis of the
/// plane about a place, good for the few hundred metres of a link or between fixes.
inline double metresPerDegreeEast(double latDeg)
{
    return kMetresPerDegreeOnTheMeanSphere * std::cos(latDeg * kRadiansPerDegree);
}

/// The heading of a movement east and north, degrees clockwise from north in [0, 360).
inline double headingOf(double east, double north)
{
    return std::fmod(std::atan2(east, north) / kRadiansPerDegree + 360.0, 360.0);
}

/// A point of the earth: (longitude, latitude) in degrees.
using LonLat = std::pair<double, double>;

/// Metres from one point to another on the plane about their mean latitude: for the few hundred
/// metres between the points of a link or two fixes.
inline double metresBetween(const LonLat& a, const LonLat& b)
{
    const double east = metresPerDegreeEast(0.5 * (a.second + b.second));
    return std::hypot((b.first - a.first) * east, (b.second - a.second) * kMetresPerDegreeOnTheMeanSphere);
}

/// The heading from one point to another on the plane at the first one's latitude.
inline double headingFromTo(const LonLat& a, const LonLat& b)
{
    const double east = metresPerDegreeEast(a.second);
    return headingOf((b.first - a.first) * east, (b.second - a.second) * kMetresPerDegreeOnTheMeanSphere);
}

/// The heading the other way, degrees in [0, 360).
inline double oppositeOf(double headingDeg)
{
    return std::fmod(headingDeg + 180.0, 360.0);
}

/// The angle between two headings in degrees, 0 to 180.
inline double angleBetween(double a, double b)
{
    return std::fabs(std::remainder(a - b, 360.0));
}

}  // namespace hybridmap::match
