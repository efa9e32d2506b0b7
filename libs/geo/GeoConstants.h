// The constants of angles and of the earth's size that every layer shares; GeographicLib's where
// it has them. A layer whose own rule fixes another value keeps that value under a name of its own.
#pragma once

#include <GeographicLib/Constants.hpp>
#include <GeographicLib/Math.hpp>

namespace pos::geo {

/// π (the double nearest to it).
inline const double kPi = GeographicLib::Math::pi();
/// Radians of a degree: π / 180.
inline const double kRadiansPerDegree = GeographicLib::Math::degree();

/// The equatorial radius (semi-major axis) of the WGS-84 ellipsoid: 6378137 m.
inline const double kWgs84EquatorialRadiusM = GeographicLib::Constants::WGS84_a();
/// The flattening of the WGS-84 ellipsoid: 1 / 298.257223563.
inline const double kWgs84Flattening = GeographicLib::Constants::WGS84_f();
/// The mean radius of the earth, (2a + b) / 3 of WGS-84 to the decimetre (the IUGG's R1): the
/// sphere of the OSM reader's way lengths and the matching tool's metres.
inline constexpr double kMeanEarthRadiusM = 6371008.8;
/// A degree of the WGS-84 equator (6378137 m x π / 180 = 111319.4908 m) to the centimetre: the
/// flat-earth scale of the engine's test roads and drives and of the drive tools, whose bundled
/// drive was made with it.
inline constexpr double kMetresPerDegreeToTheCentimetre = 111319.49;

}  // namespace pos::geo
