// Clamping, geodesy and Morton order of GeoPosition.
#include "zel/nav/middleware/interface/types/geo/GeoPosition.h"

#include "zel/nav/middleware/interface/types/geo/GeoPositionClamping.h"

#include "zel/common/utils/Morton.h"

#include "geo/GeoConstants.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {

namespace {

using geo::kLatitudeAxis;
using geo::kLongitudeAxis;
using geo::logClamping;
using ::pos::geo::kPi;

// Turns degrees, Morton codes and raw units into clamped 32-bit coordinates and does flat-earth
// geometry on them. Integer input passes through initFromInt and degree input through
// initFromDouble; getPositionAt builds its result from degrees, so that is clamped too. Distances
// and bearings shrink the longitude difference by the cosine of a mean latitude.
// getDistanceToSegment projects in units on such a plane and leaves the conversion to centimetres
// to getDistance.
constexpr double kMaxLatitudeDegrees = 89.99999991618097;
constexpr double kMaxLongitudeDegrees = 179.99999991618097;
constexpr double kMinLatitudeDegrees = -90.0;
constexpr double kMinLongitudeDegrees = -180.0;
/// Centimetres per latitude unit and per longitude unit at the equator.
constexpr double kCmPerLatitudeUnit = 0.9315056558232755;
constexpr double kCmPerLongitudeUnit = 0.9330692188907415;
/// Centimetres per degree of latitude and of longitude at the equator.
constexpr double kCmPerLatitudeDegree = 11113295.355;
// Dividing the per-degree lengths by kUnitsPerDegree gives the per-unit lengths above, so change
// them in pairs; otherwise getPositionAt and getDistance would disagree.
constexpr double kCmPerLongitudeDegree = 11131949.389;
/// Kilometres per degree for the first estimate of the new latitude.
constexpr double kKmPerDegreeEstimate = 111.3;
constexpr double kCmPerKm = 100.0 * 1000.0;
// The 2^32 units of a full circle match the range of a 32-bit integer, which is why wrapping
// arithmetic on longitudes equals going round the globe.
constexpr double kFullTurnUnits = 4294967296.0;
constexpr double kHalfTurnUnits = 2147483648.0;
const double kRadiansPerUnit = 2.0 * kPi / kFullTurnUnits;
// Below the 32-bit maximum of 2147483647, so a capped distance fits the integer cast in
// getDistance.
constexpr double kMaxDistanceCm = 2000000000.0;
/// Beyond this mean latitude a segment counts as ending before the foot point.
constexpr double kPolarSegmentLatitude = 89.5;
constexpr double kMilliDegrees = 1000.0;
constexpr double kFullCircleDegrees = 360.0;
constexpr double kBearingRoundingLimit = -0.0005;

constexpr char kInitFromInt[] = "initFromInt";
constexpr char kInitFromDouble[] = "initFromDouble";
constexpr char kMove[] = "move";

/// Difference of two 32-bit coordinates taken as a wrapping 32-bit value.
std::int32_t wrappingDifference(std::int32_t to, std::int32_t from) {
    // Unsigned arithmetic wraps where a signed subtraction would overflow: from 2147483647 to
    // -2147483648 the result is 1, a single step across the antimeridian.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(to) - static_cast<std::uint32_t>(from));
}

std::int32_t wrappingSum(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

/// Degrees to units, truncated toward zero; the degrees are within the kept range.
std::int32_t toUnits(double degrees) {
    // One degree becomes 11930464 and minus one degree -11930464. Callers must check the range
    // first, because casting a double outside the 32-bit range is undefined.
    return static_cast<std::int32_t>(degrees * GeoPosition::kUnitsPerDegree);
}

/// Degree borders of one axis and the units they stand for.
struct AxisBounds {
    const char* axis;
    double minDegrees;
    double maxDegrees;
    std::int32_t minUnits;
    std::int32_t maxUnits;
};
constexpr AxisBounds kLatitudeBounds = {kLatitudeAxis, kMinLatitudeDegrees, kMaxLatitudeDegrees,
                                        GeoPosition::kMinLatitude, GeoPosition::kMaxLatitude};
constexpr AxisBounds kLongitudeBounds = {kLongitudeAxis, kMinLongitudeDegrees, kMaxLongitudeDegrees,
                                         GeoPosition::kMinLongitude, GeoPosition::kMaxLongitude};

/// `degrees` in units, truncated toward zero; beyond a border (or not a number) the border (or 0)
/// is taken and logged with both arguments of the conversion.
std::int32_t clampedUnits(const AxisBounds& bounds, double degrees, double latitudeArgument,
                          double longitudeArgument) {
    double border = 0.0;
    std::int32_t units = 0;
    if (degrees < bounds.minDegrees) {
        border = bounds.minDegrees;
        // The border units come from the table instead of a conversion, so truncation cannot move
        // them.
        units = bounds.minUnits;
    } else if (degrees > bounds.maxDegrees) {
        border = bounds.maxDegrees;
        units = bounds.maxUnits;
    } else if (!std::isnan(degrees)) {
        // NaN fails both comparisons above and this test too, so it falls through to the log with
        // border 0 and yields 0 units.
        return toUnits(degrees);
    }
    logClamping(kInitFromDouble, longitudeArgument, latitudeArgument, bounds.axis, border);
    return units;
}

}  // namespace

GeoPosition::GeoPosition(std::int32_t latitude, std::int32_t longitude) {
    initFromInt(latitude, longitude);
}

GeoPosition::GeoPosition(double latitudeDegrees, double longitudeDegrees) {
    initFromDouble(latitudeDegrees, longitudeDegrees);
}

GeoPosition::GeoPosition(std::uint64_t mortonCode) {
    const std::uint32_t longitude = zel::common::utils::mortonDecode(mortonCode);
    const std::uint32_t latitude = zel::common::utils::mortonDecodeLatitude(mortonCode);
    // The decoded bits are reinterpreted as signed values, and the latitude is clamped like any
    // other integer input.
    initFromInt(static_cast<std::int32_t>(latitude), static_cast<std::int32_t>(longitude));
}

GeoPosition& GeoPosition::setLatitude(std::int32_t latitude) {
    initFromInt(latitude, m_longitude);
    return *this;
}

void GeoPosition::initFromInt(std::int32_t latitude, std::int32_t longitude) {
    m_longitude = longitude;
    // The test includes the border itself, so -2^30 takes the logging branch although its value
    // stays the same; the upper border is handled likewise.
    if (latitude < kMinLatitude + 1) {
        logClamping(kInitFromInt, longitude, latitude, kLatitudeAxis, kMinLatitude);
        m_latitude = kMinLatitude;
    } else if (latitude <= kMaxLatitude - 1) {
        m_latitude = latitude;
    } else {
        logClamping(kInitFromInt, longitude, latitude, kLatitudeAxis, kMaxLatitude);
        m_latitude = kMaxLatitude;
    }
}

void GeoPosition::initFromDouble(double latitudeDegrees, double longitudeDegrees) {
    // The latitude is decided (and logged) before the longitude.
    m_latitude = clampedUnits(kLatitudeBounds, latitudeDegrees, latitudeDegrees, longitudeDegrees);
    m_longitude = clampedUnits(kLongitudeBounds, longitudeDegrees, latitudeDegrees, longitudeDegrees);
}

void GeoPosition::move(std::int32_t latitudeOffset, std::int32_t longitudeOffset) {
    // The sum is formed in 64 bits so that it can pass the border and be compared: 2147483000 +
    // 1000 gives 2147484000, which becomes 2147483647.
    std::int64_t longitude = static_cast<std::int64_t>(m_longitude) + longitudeOffset;
    if (longitude > kMaxLongitude) {
        longitude = kMaxLongitude;
    } else if (longitude < kMinLongitude) {
        logClamping(kMove, longitudeOffset, latitudeOffset, kLongitudeAxis, kMinLongitude);
        longitude = kMinLongitude;
    }
    std::int64_t latitude = static_cast<std::int64_t>(m_latitude) + latitudeOffset;
    if (latitude > kMaxLatitude) {
        latitude = kMaxLatitude;
    } else if (latitude < kMinLatitude) {
        logClamping(kMove, longitudeOffset, latitudeOffset, kLatitudeAxis, kMinLatitude);
        latitude = kMinLatitude;
    }
    m_longitude = static_cast<std::int32_t>(longitude);
    m_latitude = static_cast<std::int32_t>(latitude);
}

std::uint64_t GeoPosition::getMortonCode() const {
    return zel::common::utils::mortonEncode(static_cast<std::uint32_t>(m_latitude),
                                            static_cast<std::uint32_t>(m_longitude));
}

GeoPosition::Distance GeoPosition::getDistance(const GeoPosition& other) const {
    const double dLat = static_cast<double>(m_latitude) - static_cast<double>(other.m_latitude);
    double dLon = static_cast<double>(m_longitude) - static_cast<double>(other.m_longitude);
    // Takes the short way round: longitudes 179° and -179° differ by 358°, which becomes -2°.
    if (dLon > kHalfTurnUnits) {
        dLon -= kFullTurnUnits;
    } else if (dLon < -kHalfTurnUnits) {
        dLon += kFullTurnUnits;
    }
    // Averages the latitudes without their signs, so 10° and -10° scale the longitude by the
    // cosine of 10°, not of 0°.
    const std::int64_t halfLatitudes = (std::llabs(m_latitude) >> 1) + (std::llabs(other.m_latitude) >> 1);
    const double meanLatitude = static_cast<double>(halfLatitudes) * kRadiansPerUnit;
    const double north = dLat * kCmPerLatitudeUnit;
    const double east = std::cos(meanLatitude) * kCmPerLongitudeUnit * dLon;
    const double d = std::sqrt(north * north + east * east);
    // The cap is applied before the cast, which then drops the fraction of a centimetre.
    return Distance(static_cast<std::int32_t>(std::min(d, kMaxDistanceCm)));
}

GeoPosition::Angle GeoPosition::getBearing(const GeoPosition& other) const {
    const double latDeg = getLatitudeInDegrees();
    const double otherLatDeg = other.getLatitudeInDegrees();
    // Pi / 360 both halves the sum and converts it to radians.
    const double meanLatitude = kPi / kFullCircleDegrees * (latDeg + otherLatDeg);
    double angle = std::atan2((other.getLongitudeInDegrees() - getLongitudeInDegrees()) *
                                  std::cos(meanLatitude),
                              otherLatDeg - latDeg) *
                   180.0 / kPi;
    // Negative angles move up by a full circle, so -90° becomes 270000. Those from -0.0005° to 0
    // stay, because adding 0.5 after scaling makes them non-negative: -0.0003° gives 0.2 and
    // truncates to 0. The unsigned cast relies on this.
    if (angle < kBearingRoundingLimit) {
        angle += kFullCircleDegrees;
    }
    return Angle(static_cast<std::int32_t>(static_cast<std::uint32_t>(angle * kMilliDegrees + 0.5)));
}

GeoPosition GeoPosition::getPositionAt(const Distance& distance, const Angle& heading) const {
    const double d = static_cast<double>(distance.getCount());
    const double c = heading.cos();
    const double s = heading.sin();
    const double latDeg = getLatitudeInDegrees();
    // A rough new latitude, 1° for 11130000 cm due north, used just to find the latitude halfway
    // along the path. The cosine there scales the eastward step; the latitude returned is computed
    // separately with the finer constant.
    const double estimatedLatitude = latDeg + d / kKmPerDegreeEstimate / kCmPerKm * c;
    const double meanLatitude = (latDeg + estimatedLatitude) * 0.5;
    const double newLatitude = latDeg + d * c / kCmPerLatitudeDegree;
    const double newLongitude =
        getLongitudeInDegrees() + d * s / (std::cos(meanLatitude * kPi / 180.0) * kCmPerLongitudeDegree);
    return GeoPosition(newLatitude, newLongitude);
}

GeoPosition::Distance GeoPosition::getDistanceToSegment(const GeoPosition& start,
                                                        const GeoPosition& end,
                                                        Distance* along) const {
    const double meanLatitude = (start.getLatitudeInDegrees() + end.getLatitudeInDegrees()) * 0.5;
    const double f = std::cos(meanLatitude * kPi / 180.0);
    // The wrapping difference keeps a segment across the antimeridian short; the cosine puts
    // longitude on the same scale as latitude.
    const double sx = wrappingDifference(end.m_longitude, start.m_longitude) * f;
    const double sy = static_cast<double>(end.m_latitude) - static_cast<double>(start.m_latitude);
    const double px = wrappingDifference(m_longitude, start.m_longitude) * f;
    const double py = static_cast<double>(m_latitude) - static_cast<double>(start.m_latitude);
    const double len2 = sx * sx + sy * sy;
    const double dot = px * sx + py * sy;

    // The position lies behind the start or level with it. Equal end points also give a product of
    // 0 and leave here, so len2 is not 0 in the division below.
    if (dot <= 0.0) {
        if (along != nullptr) {
            *along = Distance(0);
        }
        return getDistance(start);
    }
    // Near the poles the cosine approaches 0 and dividing by it would magnify errors, so the end
    // point stands in for the foot point.
    if (dot > len2 || meanLatitude > kPolarSegmentLatitude || meanLatitude < -kPolarSegmentLatitude) {
        if (along != nullptr) {
            *along = start.getDistance(end);
        }
        return getDistance(end);
    }
    // Here t is above 0 and at most 1. On the equator, with a segment 1000 units east and a
    // position 400 east and 300 north, t is 400000 / 1000000 = 0.4 and the foot lies 400 units
    // east of the start.
    const double t = dot / len2;
    // Dividing by f turns the scaled offset back into longitude units, and the wrapping sum lets
    // the foot cross the antimeridian.
    const GeoPosition foot(
        static_cast<std::int32_t>(start.m_latitude + static_cast<std::int64_t>(sy * t)),
        wrappingSum(start.m_longitude, static_cast<std::int32_t>(sx * t / f)));
    if (along != nullptr) {
        *along = start.getDistance(foot);
    }
    return getDistance(foot);
}

}}}}}  // namespace zel::nav::middleware::interface::types
