// Axis-parallel geographic rectangle given by its south-west and north-east corners.
#ifndef ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_GEO_GEOBOX_H
#define ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_GEO_GEOBOX_H

#include "zel/nav/middleware/interface/types/geo/GeoPosition.h"

#include <cstdint>
#include <iosfwd>

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {

class GeoLine;
class PackedTileId;

/// Normalised, the south-west corner holds the smaller latitude and longitude. The invalid box
/// (each corner at the opposite extreme) is the neutral start for growing a box.
class GeoBox {
public:
    using Distance = GeoPosition::Distance;

    /// The invalid box.
    GeoBox();
    /// Two opposite corners in units, normalised.
    GeoBox(std::int32_t latitude1, std::int32_t longitude1, std::int32_t latitude2,
           std::int32_t longitude2);
    /// The corners as given; normalised when `normalise` is set.
    GeoBox(const GeoPosition& southWest, const GeoPosition& northEast, bool normalise);
    /// South-west corner and size in units, normalised.
    GeoBox(const GeoPosition& southWest, std::int32_t width, std::int32_t height);
    /// Centre and half size in units, normalised.
    GeoBox(const GeoPosition& center, std::int32_t halfSize);
    /// About `size` by `size` centimetres around the centre.
    GeoBox(const GeoPosition& center, const Distance& size);
    /// The positions of one tile, borders included.
    explicit GeoBox(const PackedTileId& tile);

    /// The process-wide invalid box.
    static const GeoBox& getInvalid();

    const GeoPosition& getSouthWest() const { return m_southWest; }
    const GeoPosition& getNorthEast() const { return m_northEast; }
    GeoPosition getSouthEast() const;
    GeoPosition getNorthWest() const;
    /// Wrapping unsigned differences of the corners.
    std::uint32_t getWidth() const;
    std::uint32_t getHeight() const;
    std::uint64_t getArea() const;
    GeoPosition getCenter() const;
    /// Moves the north-east corner to south-west + size; no normalisation.
    void setSize(std::int32_t width, std::int32_t height);

    bool operator==(const GeoBox& other) const {
        return m_southWest == other.m_southWest && m_northEast == other.m_northEast;
    }
    bool operator!=(const GeoBox& other) const { return !(*this == other); }

    /// Border included.
    bool contains(const GeoPosition& position) const;
    /// Strict overlap: boxes that only share an edge do not intersect.
    bool intersects(const GeoBox& other) const;
    bool intersectsSegment(const GeoPosition& start, const GeoPosition& end) const;
    void extendByPosition(const GeoPosition& position);
    /// Grows to hold `other`; the invalid box changes nothing.
    void extend(const GeoBox& other);
    /// 0 inside, else the distance to the nearest edge.
    Distance getDistanceTo(const GeoPosition& position) const;
    /// The largest distance to a corner.
    Distance getMaxDistanceTo(const GeoPosition& position) const;
    /// The closed outline south-west, south-east, north-east, north-west, south-west.
    GeoLine toGeoLine() const;

private:
    void normalise();

    GeoPosition m_southWest;
    GeoPosition m_northEast;
};

/// "SW: " south-west ", NE: " north-east, corners in their printed form.
std::ostream& operator<<(std::ostream& out, const GeoBox& box);

}}}}}  // namespace zel::nav::middleware::interface::types

#endif
