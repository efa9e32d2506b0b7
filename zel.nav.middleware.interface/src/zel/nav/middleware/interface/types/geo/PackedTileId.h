// Packed id of a tile of the NDS world grid: level and Morton tile number in one 32-bit value.
#ifndef ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_GEO_PACKEDTILEID_H
#define ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_GEO_PACKEDTILEID_H

#include "zel/nav/middleware/interface/types/geo/GeoPosition.h"

#include <cstdint>
#include <set>

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {

class GeoBox;

/// Level L (0 to 15) is the highest set bit of the value minus 16; the tile number below it
/// interleaves the two's-complement column (even bits, L + 1 of them) and row (odd bits, L).
/// The grid of level L has 2^(L+1) columns and 2^L rows of 180/2^L degrees; rows and columns are
/// counted from 0 at the south and west edges.
class PackedTileId {
public:
    explicit PackedTileId(std::uint32_t value = 0) : m_value(value) {}

    std::uint32_t getValue() const { return m_value; }
    /// -16 for the value 0.
    int getLevel() const;
    std::uint32_t getTileNumber() const;
    void getRowColumn(std::int32_t& row, std::int32_t& column) const;
    std::int32_t getRow() const;
    std::int32_t getColumn() const;

    GeoPosition getSouthWestCorner() const;
    GeoPosition getSouthWestCorner(std::uint8_t& level) const;
    GeoPosition getCenter() const;
    GeoPosition getNorthEastCorner() const;

    /// The tile `columnStep` columns east and `rowStep` rows north, wrapping around the grid.
    std::uint32_t getNeighbour(std::int32_t columnStep, std::int32_t rowStep) const;
    /// The tile of level `parentLevel` that holds this one; throws `InvalidArgumentException`
    /// for a level above the own one.
    std::uint32_t getParent(std::uint8_t parentLevel) const;

    // The operations below that take a level throw `InvalidArgumentException` for a level above 15.

    static std::uint32_t fromPosition(const GeoPosition& position, std::uint8_t level);
    static std::uint32_t fromTileNumber(std::uint32_t tileNumber, std::uint8_t level);
    static std::uint32_t fromRowColumn(std::int32_t row, std::uint32_t column, std::uint8_t level);
    /// First and last packed id of a level; returns the number of tile-number bits, 2L + 1.
    static std::int32_t getLevelRange(std::uint8_t level, std::int32_t& first, std::int32_t& last);
    /// Rows 2^L and columns 2^(L+1); returns the rows.
    static std::uint32_t getGridSize(std::uint8_t level, std::uint32_t& rows, std::uint32_t& columns);
    /// The tiles of `level` that cover the box, widened by `margin` tiles on every side (within the
    /// grid) when the margin is not 0.
    static std::set<std::uint32_t> getTilesInBox(const GeoBox& box, std::uint8_t level,
                                                 std::int32_t margin);
    /// Gathers bits 0, 2, ..., 30 into bits 0..15.
    static std::uint32_t compactEvenBits(std::uint32_t value);

    bool operator==(const PackedTileId& other) const { return m_value == other.m_value; }
    bool operator!=(const PackedTileId& other) const { return m_value != other.m_value; }

private:
    std::uint32_t m_value;
};

}}}}}  // namespace zel::nav::middleware::interface::types

#endif
