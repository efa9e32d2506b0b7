// Geodesy of lane matching: WGS-84 distances, spherical destination points, bearings and the
// angle kinds with their conversion and normalisation. Longitude is x, latitude y, in degrees.
#pragma once

#include <cstdint>

#include <geos/geom/Coordinate.h>
#include <geos/geom/CoordinateSequence.h>

#include "geo/GeoConstants.h"

namespace zel::nav::sdk::positioning::lanematching {

using ::pos::geo::kPi;
using ::pos::geo::kRadiansPerDegree;
/// Degrees of a radian: 180 / π.
inline const double kRadToDeg = 180.0 / kPi;

/// Angle kinds: how a heading value is measured.
enum AngleKind : int32_t {
    kCompassDeg = 0,  ///< clockwise from north, degrees
    kCompassRad = 1,  ///< clockwise from north, radians
    kMathDeg = 2,     ///< counter-clockwise from east, degrees
    kMathRad = 3,     ///< counter-clockwise from east, radians
};

/// Metres between two points on the WGS-84 ellipsoid (Vincenty); 0 for coincident points and
/// when the iteration does not converge.
double geodesicDistance(double lon1, double lat1, double lon2, double lat2);
double geodesicDistance(const geos::geom::Coordinate& p1, const geos::geom::Coordinate& p2);
/// Sum of the distances between consecutive points; 0 for fewer than two.
double lineGeodesicLength(const geos::geom::CoordinateSequence& sequence);

/// The point at `distance` metres from (lon, lat) along the compass bearing in radians, on a
/// sphere of 6371000 m; the longitude is not wrapped.
geos::geom::Coordinate sphericalDestination(double lon, double lat, double bearing, double distance);
/// sphericalDestination with the heading given in `kind`.
geos::geom::Coordinate destinationFrom(const geos::geom::Coordinate& point, int32_t kind, double heading,
                                       double distance);
/// destinationFrom with a compass heading in degrees; a negative distance goes backwards.
geos::geom::Coordinate destinationPoint(const geos::geom::Coordinate& point, double heading, double distance);

/// Initial great-circle bearing from p1 to p2, compass radians in [0, 2 pi).
double initialBearing(const geos::geom::Coordinate& p1, const geos::geom::Coordinate& p2);
double initialBearingDeg(const geos::geom::Coordinate& p1, const geos::geom::Coordinate& p2);

/// The angle in `toKind`; a signalling NaN for kinds outside 0 to 3.
double convertAngle(int32_t fromKind, int32_t toKind, double angle);
/// The quarter turn clockwise in a kind; the largest finite double for an unknown kind.
double quarterTurn(int32_t kind);

double normalizeDeg360(double angle);  ///< to [0, 360)
double normalizeDeg180(double angle);  ///< to (-180, 180]
double normalizeRad2Pi(double angle);  ///< to [0, 2 pi)
double normalizeRadPi(double angle);   ///< to (-pi, pi]
/// 90 - angle normalised to [0, 360).
double compassFromMathDeg(double angle);
/// b - a after moving b by whole turns until a - b lies in [-180, 180].
double angleDifferenceDeg(double a, double b);
/// The direction halfway between two compass headings in degrees, along the shorter way between
/// them, in [0, 360): 0 for 350 and 10, where the mean of the two numbers would point the other
/// way. For opposite headings (a hairpin) it is the mean of the two numbers in [0, 360): 90 for 0
/// and 180, 260 for 350 and 170, in either order.
double meanHeadingDeg(double a, double b);

/// A directed pair of points.
class GeoSegment {
public:
    GeoSegment(const geos::geom::Coordinate& start, const geos::geom::Coordinate& end) : m_start(start), m_end(end) {}

    /// Bearing from start to end in `kind`.
    double bearing(int32_t kind) const;
    /// The point `distance` metres from the start towards the end.
    geos::geom::Coordinate pointAtDistance(double distance) const;
    /// The point at `fraction` of the way from the start to the end.
    geos::geom::Coordinate pointAtFraction(double fraction) const;

private:
    geos::geom::Coordinate m_start;
    const geos::geom::Coordinate& m_end;
};

}  // namespace zel::nav::sdk::positioning::lanematching
