// Vincenty's inverse formula, the spherical destination and the angle kinds.
#include "lanematching/Geodesy.h"

#include <array>
#include <cmath>
#include <limits>

namespace zel::nav::sdk::positioning::lanematching {

namespace {

// WGS-84 as the distance uses it: the shared equatorial radius and flattening, and the semi-minor
// axis as the distance's rule rounds it, to the micrometre (a (1 - f) is 0.18 um longer).
constexpr double kSemiMinor = 6356752.314245;
const double kSemiMajor = ::pos::geo::kWgs84EquatorialRadiusM;
const double kFlattening = ::pos::geo::kWgs84Flattening;
const double kOneMinusF = 1.0 - kFlattening;
const double kASqMinusBSq = kSemiMajor * kSemiMajor - kSemiMinor * kSemiMinor;
const double kBSq = kSemiMinor * kSemiMinor;
const double kFOver16 = kFlattening / 16.0;
// The spacing of doubles at 1.0. An angular distance this small counts as the same point.
constexpr double kCoincident = 2.220446049250313e-16;
// In radians of longitude difference, about 6 micrometres along the equator.
constexpr double kConvergence = 1e-12;
constexpr int kMaxIterations = 100;

/// The sphere of lane matching's destination points: a radius of its own, 6371000 m, not the
/// earth's mean radius.
constexpr double kDestinationSphereRadiusM = 6371000.0;

struct KindForm {
    bool compass;
    bool radians;
};
// Indexed by the angle kind, so the order must match the kind numbers and that of kQuarterTurns.
constexpr std::array<KindForm, 4> kKinds = {{{true, false}, {true, true}, {false, false}, {false, true}}};
// A quarter turn to the right in each kind: compass angles grow clockwise, so it is positive
// there, and mathematical angles grow the other way, so it is negative.
const std::array<double, 4> kQuarterTurns = {90.0, kPi / 2.0, -90.0, -kPi / 2.0};

bool knownKind(int32_t kind) { return kind >= 0 && kind < static_cast<int32_t>(kKinds.size()); }

/// The angle moved by whole turns into [0, turn). A tiny negative angle plus a turn rounds to the
/// turn itself: it is 0 then.
double foldIntoTurn(double angle, double turn)
{
    // Subtracting a turn from infinity leaves infinity, so the loops below would not end. NaN
    // would pass them and come out as 0, so it is returned here as well.
    if (!std::isfinite(angle)) {
        return angle;
    }
    while (angle >= turn) {
        angle -= turn;
    }
    while (angle < 0.0) {
        angle += turn;
    }
    return angle < turn ? angle : 0.0;
}

}  // namespace

// Distance in metres on the ellipsoid for points in degrees. The result is 0.0 for equal or nearly
// equal points, but also when the iteration does not settle within its 100 rounds, as can happen
// for nearly opposite points on the globe or with NaN input.
double geodesicDistance(double lon1, double lat1, double lon2, double lat2)
{
    if (lon1 == lon2 && lat1 == lat2) {
        return 0.0;
    }
    const double L = (lon2 - lon1) * kRadiansPerDegree;
    // The latitudes are reduced to the auxiliary sphere, on which the iteration works.
    const double U1 = std::atan(kOneMinusF * std::tan(lat1 * kRadiansPerDegree));
    const double U2 = std::atan(kOneMinusF * std::tan(lat2 * kRadiansPerDegree));
    const double sinU1 = std::sin(U1);
    const double cosU1 = std::cos(U1);
    const double sinU2 = std::sin(U2);
    const double cosU2 = std::cos(U2);

    // The longitude difference on the auxiliary sphere starts at the real one and is corrected in
    // each round until it stops changing.
    double lambda = L;
    double sinSigma = 0.0;
    double cosSigma = 0.0;
    double sigma = 0.0;
    double cosSqAlpha = 0.0;
    double cos2SigmaM = 0.0;
    bool converged = false;
    for (int i = 0; i < kMaxIterations && !converged; ++i) {
        const double sinLambda = std::sin(lambda);
        const double cosLambda = std::cos(lambda);
        const double t1 = cosU2 * sinLambda;
        const double t2 = cosU1 * sinU2 - sinU1 * cosU2 * cosLambda;
        sinSigma = std::sqrt(t1 * t1 + t2 * t2);
        // Leaving here also keeps sinSigma from being 0 in the division for sinAlpha below.
        if (sinSigma <= kCoincident) {
            return 0.0;
        }
        cosSigma = sinU1 * sinU2 + cosU1 * cosU2 * cosLambda;
        sigma = std::atan2(sinSigma, cosSigma);
        const double sinAlpha = cosU1 * cosU2 * sinLambda / sinSigma;
        cosSqAlpha = 1.0 - sinAlpha * sinAlpha;
        // With both points on the equator, sinU1 and cosSqAlpha are 0, so the quotient is 0 / 0
        // and gives NaN. The check below then puts 0 in its place.
        cos2SigmaM = cosSigma - 2.0 * sinU1 * sinU2 / cosSqAlpha;
        if (std::isnan(cos2SigmaM)) {
            cos2SigmaM = 0.0;  // equatorial line
        }
        const double K = kFOver16 * cosSqAlpha * (4.0 + kFlattening * (4.0 - 3.0 * cosSqAlpha));
        const double previous = lambda;
        lambda = L + (1.0 - K) * kFlattening * sinAlpha *
                         (sigma + K * sinSigma * (cos2SigmaM + K * cosSigma * (2.0 * cos2SigmaM * cos2SigmaM - 1.0)));
        converged = std::fabs(lambda - previous) <= kConvergence;
    }
    // Without convergence sigma and cosSqAlpha are not reliable, so no distance is computed from
    // them.
    if (!converged) {
        return 0.0;
    }
    // Zero for a line along the equator; A is then 1 and B is 0, and the result is simply the
    // semi-minor axis times sigma.
    const double uSq = cosSqAlpha * kASqMinusBSq / kBSq;
    const double A = 1.0 + uSq / 16384.0 * (4096.0 + uSq * (-768.0 + uSq * (320.0 - 175.0 * uSq)));
    const double B = uSq / 1024.0 * (256.0 + uSq * (-128.0 + uSq * (74.0 - 47.0 * uSq)));
    const double deltaSigma =
        B * sinSigma *
        (cos2SigmaM + B / 4.0 *
                          (cosSigma * (-1.0 + 2.0 * cos2SigmaM * cos2SigmaM) -
                           B / 6.0 * cos2SigmaM * (-3.0 + 4.0 * sinSigma * sinSigma) *
                               (-3.0 + 4.0 * cos2SigmaM * cos2SigmaM)));
    return kSemiMinor * A * (sigma - deltaSigma);
}

double geodesicDistance(const geos::geom::Coordinate& p1, const geos::geom::Coordinate& p2)
{
    return geodesicDistance(p1.x, p1.y, p2.x, p2.y);
}

// Adds up the pieces between neighbouring points. An empty sequence or a single point has none and
// gives 0.0.
double lineGeodesicLength(const geos::geom::CoordinateSequence& sequence)
{
    double total = 0.0;
    for (std::size_t i = 1; i < sequence.getSize(); ++i) {
        total += geodesicDistance(sequence.getAt(i - 1), sequence.getAt(i));
    }
    return total;
}

// Takes degrees, a compass bearing in radians and metres. On this sphere 111195 m is about one
// degree, so bearing 0 from latitude 0 ends near latitude 1. The longitude is not folded back and
// can pass 180 when the path crosses the date line.
geos::geom::Coordinate sphericalDestination(double lon, double lat, double bearing, double distance)
{
    const double delta = distance / kDestinationSphereRadiusM;
    const double lat1 = lat * kRadiansPerDegree;
    const double lon1 = lon * kRadiansPerDegree;
    const double lat2 = std::asin(std::sin(lat1) * std::cos(delta) + std::cos(lat1) * std::sin(delta) * std::cos(bearing));
    const double lon2 = lon1 + std::atan2(std::sin(bearing) * std::sin(delta) * std::cos(lat1),
                                          std::cos(delta) - std::sin(lat1) * std::sin(lat2));
    // NaN as z marks a coordinate without a height.
    return {lon2 * kRadToDeg, lat2 * kRadToDeg, std::numeric_limits<double>::quiet_NaN()};
}

// The heading may be of any known kind and is brought to compass radians first. An unknown kind
// turns into NaN there, and so the resulting point is NaN too.
geos::geom::Coordinate destinationFrom(const geos::geom::Coordinate& point, int32_t kind, double heading,
                                       double distance)
{
    return sphericalDestination(point.x, point.y, convertAngle(kind, kCompassRad, heading), distance);
}

geos::geom::Coordinate destinationPoint(const geos::geom::Coordinate& point, double heading, double distance)
{
    return destinationFrom(point, kCompassDeg, heading, distance);
}

// The direction at p1 along the great circle, clockwise from north. Due west along the equator
// atan2 gives -pi/2, which is folded to 3 pi/2. Two equal points give 0.
double initialBearing(const geos::geom::Coordinate& p1, const geos::geom::Coordinate& p2)
{
    const double lat1 = p1.y * kRadiansPerDegree;
    const double lat2 = p2.y * kRadiansPerDegree;
    const double dLon = (p2.x - p1.x) * kRadiansPerDegree;
    const double bearing = std::atan2(std::sin(dLon) * std::cos(lat2),
                                      std::cos(lat1) * std::sin(lat2) - std::sin(lat1) * std::cos(lat2) * std::cos(dLon));
    return normalizeRad2Pi(bearing);
}

double initialBearingDeg(const geos::geom::Coordinate& p1, const geos::geom::Coordinate& p2)
{
    return initialBearing(p1, p2) * kRadToDeg;
}

double convertAngle(int32_t fromKind, int32_t toKind, double angle)
{
    if (!knownKind(fromKind) || !knownKind(toKind)) {
        return std::numeric_limits<double>::signaling_NaN();
    }
    // Returned as it is, without folding: 370 compass degrees stay 370.
    if (fromKind == toKind) {
        return angle;
    }
    const KindForm from = kKinds[static_cast<std::size_t>(fromKind)];
    const KindForm to = kKinds[static_cast<std::size_t>(toKind)];
    // Same zero and sense of rotation, so only the unit differs and the source's unit alone picks
    // the factor. The angle is not folded here either.
    if (from.compass == to.compass) {
        return from.radians ? angle * kRadToDeg : angle * kRadiansPerDegree;
    }
    const double degrees = from.radians ? angle * kRadToDeg : angle;
    // The formula is its own inverse, so it serves both directions: compass 0 gives 90, and 90
    // gives 0 again. Compass 270 gives -180, folded to 180.
    const double turned = normalizeDeg360(90.0 - degrees);
    return to.radians ? turned * kRadiansPerDegree : turned;
}

double quarterTurn(int32_t kind)
{
    // An unknown kind yields the largest double here, not NaN as in convertAngle, so callers have
    // to test for it differently.
    return knownKind(kind) ? kQuarterTurns[static_cast<std::size_t>(kind)] : std::numeric_limits<double>::max();
}

double normalizeDeg360(double angle) { return foldIntoTurn(angle, 360.0); }

// Folds into (-180, 180]: 190 becomes -170, and -180 becomes 180.
double normalizeDeg180(double angle)
{
    if (!std::isfinite(angle)) {
        return angle;
    }
    while (angle > 180.0) {
        angle -= 360.0;
    }
    while (angle <= -180.0) {
        angle += 360.0;
    }
    return angle;
}

double normalizeRad2Pi(double angle) { return foldIntoTurn(angle, 2.0 * kPi); }

double normalizeRadPi(double angle)
{
    if (!std::isfinite(angle)) {
        return angle;
    }
    while (angle > kPi) {
        angle -= 2.0 * kPi;
    }
    while (angle <= -kPi) {
        angle += 2.0 * kPi;
    }
    return angle;
}

double compassFromMathDeg(double angle) { return normalizeDeg360(90.0 - angle); }

// The signed turn from a to b along the shorter way. For 350 and 10, b is raised to 370 and the
// result is 20. Opposite headings keep their sign: 0 to 180 gives 180, 180 to 0 gives -180.
double angleDifferenceDeg(double a, double b)
{
    // An infinite operand would keep the loops running forever.
    if (!std::isfinite(a) || !std::isfinite(b)) {
        return b - a;
    }
    while (a - b > 180.0) {
        b += 360.0;
    }
    while (a - b < -180.0) {
        b -= 360.0;
    }
    return b - a;
}

double meanHeadingDeg(double a, double b)
{
    // Halfway along the shorter way from a to b, in exact arithmetic; for opposite headings
    // (both ways 180) the rule of angleDifferenceDeg picks the way, so that the result is the
    // mean of the two numbers in [0, 360), whichever comes first.
    const double from = normalizeDeg360(a);
    // For 350 and 10 this is 350 + 20 / 2 = 360, folded to 0. For 270 and 90 it is 270 - 90 = 180,
    // the same as for 90 and 270.
    return normalizeDeg360(from + angleDifferenceDeg(from, normalizeDeg360(b)) / 2.0);
}

double GeoSegment::bearing(int32_t kind) const { return convertAngle(kCompassRad, kind, initialBearing(m_start, m_end)); }

// Starts at m_start with the bearing valid there. The distance is not limited to the segment, so a
// larger one goes past the end and a negative one goes backwards.
geos::geom::Coordinate GeoSegment::pointAtDistance(double distance) const
{
    return destinationPoint(m_start, bearing(kCompassDeg), distance);
}

geos::geom::Coordinate GeoSegment::pointAtFraction(double fraction) const
{
    // The length is measured on the ellipsoid but laid off on the destination sphere, so fraction
    // 1 lands close to m_end, not necessarily exactly on it.
    return pointAtDistance(fraction * geodesicDistance(m_start, m_end));
}

}  // namespace zel::nav::sdk::positioning::lanematching
