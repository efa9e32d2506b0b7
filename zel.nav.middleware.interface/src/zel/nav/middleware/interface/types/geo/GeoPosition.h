// Geographic point of the map interface: latitude and longitude in units of 360/2^32 degree,
// with flat-earth distance, bearing, point at a distance, distance to a segment and Morton order.
#ifndef ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_GEO_GEOPOSITION_H
#define ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_GEO_GEOPOSITION_H

#include "zel/common/units/Angle.h"
#include "zel/common/units/Distance.h"

#include <cstdint>
#include <iosfwd>
#include <string>

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {

/// Two signed 32-bit fields, latitude then longitude. The latitude is kept within -2^30 (-90°) and
/// 2^30 - 1 (one unit short of +90°); out-of-range values are clamped and logged at Debug, never
/// thrown. The longitude takes the whole 32-bit range (-180° up to one unit short of +180°).
class GeoPosition {
public:
    using Distance = zel::common::units::Distance;
    using Angle = zel::common::units::Angle;

    static constexpr std::int32_t kMinLatitude = -1073741824;
    static constexpr std::int32_t kMaxLatitude = 1073741823;
    static constexpr std::int32_t kMinLongitude = INT32_MIN;
    static constexpr std::int32_t kMaxLongitude = INT32_MAX;
    static constexpr double kDegreesPerUnit = 8.381903171539307e-8;
    static constexpr double kUnitsPerDegree = 11930464.711111112;

    /// Latitude 0, longitude 0.
    GeoPosition() = default;
    /// From units, latitude clamped.
    GeoPosition(std::int32_t latitude, std::int32_t longitude);
    /// From degrees, both clamped.
    GeoPosition(double latitudeDegrees, double longitudeDegrees);
    /// From a Morton code (`getMortonCode`).
    explicit GeoPosition(std::uint64_t mortonCode);
    /// From degrees, minutes and seconds of both coordinates; the degrees carry the sign.
    GeoPosition(std::int16_t latDegrees, std::uint16_t latMinutes, double latSeconds,
                std::int16_t lonDegrees, std::uint16_t lonMinutes, double lonSeconds);
    /// Parses a pair of coordinates such as 52°31′12.5″N, 13°24′36″E; throws
    /// `InvalidArgumentException` when the text cannot be parsed.
    explicit GeoPosition(const std::string& text);

    std::int32_t getLatitude() const { return m_latitude; }
    std::int32_t getLongitude() const { return m_longitude; }
    double getLatitudeInDegrees() const { return m_latitude * kDegreesPerUnit; }
    double getLongitudeInDegrees() const { return m_longitude * kDegreesPerUnit; }

    /// Clamped and logged like `initFromInt`.
    GeoPosition& setLatitude(std::int32_t latitude);
    /// Stored unchecked.
    GeoPosition& setLongitude(std::int32_t longitude) {
        m_longitude = longitude;
        return *this;
    }

    void initFromInt(std::int32_t latitude, std::int32_t longitude);
    void initFromDouble(double latitudeDegrees, double longitudeDegrees);
    /// Adds offsets in units; sums beyond the ranges stop at the borders (no wrap-around).
    void move(std::int32_t latitudeOffset, std::int32_t longitudeOffset);

    bool operator==(const GeoPosition& other) const {
        return m_latitude == other.m_latitude && m_longitude == other.m_longitude;
    }
    bool operator!=(const GeoPosition& other) const { return !(*this == other); }
    /// Morton order.
    bool operator<(const GeoPosition& other) const { return getMortonCode() < other.getMortonCode(); }
    bool operator>(const GeoPosition& other) const { return getMortonCode() > other.getMortonCode(); }

    /// Longitude in the even bits, the low 31 latitude bits in the odd bits; bit 63 is 0.
    std::uint64_t getMortonCode() const;

    /// Equirectangular distance in centimetres, the short way across the antimeridian.
    Distance getDistance(const GeoPosition& other) const;
    /// Heading to `other` in milli-degrees, 0 (north) to 360000, clockwise.
    Angle getBearing(const GeoPosition& other) const;
    /// The position `distance` away along `heading`.
    GeoPosition getPositionAt(const Distance& distance, const Angle& heading) const;
    /// Distance to the segment from `start` to `end`; `along` (when given) receives the distance
    /// from `start` to the nearest point.
    Distance getDistanceToSegment(const GeoPosition& start, const GeoPosition& end,
                                  Distance* along = nullptr) const;

    // Text forms.

    /// Splits degrees into degrees (carrying the sign), minutes and seconds.
    static void toDegMinSec(double value, std::int16_t& degrees, std::uint16_t& minutes,
                            double& seconds);
    void getLatitudeDegMinSec(std::int16_t& degrees, std::uint16_t& minutes, double& seconds) const;
    void getLongitudeDegMinSec(std::int16_t& degrees, std::uint16_t& minutes, double& seconds) const;
    /// Fixed-width degrees, minutes and seconds with `precision` decimals; `letters` (two
    /// characters such as "NS", or null) names the hemisphere by the sign.
    static std::string formatDegMinSec(const char* letters, std::uint16_t precision, double value);
    std::string getLatitudeString(std::uint16_t precision) const;
    std::string getLongitudeString(std::uint16_t precision) const;

    /// The web-map link prefix followed by latitude "," longitude in degrees.
    std::string getWebMapLink() const;
    /// The prefix of every web-map link, a setting of the application ("geo:" by default).
    static void setWebMapLinkPrefix(const std::string& prefix);
    static std::string getWebMapLinkPrefix();

private:
    std::int32_t m_latitude = 0;
    std::int32_t m_longitude = 0;
};

/// "GeoPosition [Lat:52^31'12", Lon:13^24'18"]".
std::ostream& operator<<(std::ostream& out, const GeoPosition& position);
/// Reads the printed form back (seconds to the whole second); throws `InvalidArgumentException`.
std::istream& operator>>(std::istream& in, GeoPosition& position);

}}}}}  // namespace zel::nav::middleware::interface::types

#endif
