// Packed tile ids: levels, rows and columns, corners, neighbours, parents and covering tiles.
#include "zel/nav/middleware/interface/types/geo/PackedTileId.h"

#include "zel/nav/middleware/interface/types/geo/GeoBox.h"

#include "zel/common/errors/InvalidArgumentException.h"
#include "zel/common/utils/Morton.h"

#include <algorithm>
#include <utility>

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {

namespace {

using zel::common::errors::InvalidArgumentException;
using zel::common::utils::mortonDecode;
using zel::common::utils::mortonEncode;

constexpr int kLevelBitOffset = 16;
// At level 15 the level bit is bit 31 and the tile number fills bits 0 to 30, so the 32 bits are
// used up. At every allowed level the 2L + 1 tile bits stay below bit 16 + L.
constexpr int kMaxLevel = 15;
/// Bits of a 63-bit Morton code above the tile number of level L: 62 - 2L.
constexpr int kMortonBits = 62;
// At level 0 the single column bit of the tile number lands on bit 62 and the row bit on bit 61.
constexpr int kLevelZeroRowShift = 61;
constexpr std::uint32_t kLowHalfMask = 0xFFFFu;
constexpr char kParentLevelMessage[] = "parentLevel is not allowed to be bigger then the current level!";
constexpr char kNegativeParentLevelMessage[] = "parentLevel is not allowed to be negative!";
constexpr char kLevelMessage[] = "level is not allowed to be bigger than 15!";

// The shifted 1 is unsigned because level 15 reaches bit 31.
std::uint32_t levelBit(int level) { return 1u << (kLevelBitOffset + level); }

/// A level handed in from outside: levels above 15 do not fit the 32-bit value.
void checkLevel(std::uint8_t level) {
    if (level > kMaxLevel) {
        throw InvalidArgumentException(kLevelMessage);
    }
}

/// Tile side in position units at `level`: 2^(31-L).
std::int64_t tileSpan(int level) { return std::int64_t{1} << (31 - level); }

/// Non-negative remainder of `value` by `modulus`.
std::int64_t wrap(std::int64_t value, std::int64_t modulus) {
    // `%` keeps the sign of the dividend: -1 by 8 leaves -1, which becomes 7.
    const std::int64_t r = value % modulus;
    return r < 0 ? r + modulus : r;
}

/// `corner` moved by `offset` units in both coordinates: latitude clamped, longitude wrapping.
GeoPosition offsetCorner(const GeoPosition& corner, std::int64_t offset) {
    GeoPosition result = corner;
    // The sum is formed in 64 bits, so it cannot overflow before it is limited.
    result.setLatitude(static_cast<std::int32_t>(
        std::min<std::int64_t>(INT32_MAX, corner.getLatitude() + offset)));
    result.setLongitude(static_cast<std::int32_t>(
        static_cast<std::uint32_t>(corner.getLongitude()) + static_cast<std::uint32_t>(offset)));
    return result;
}

}  // namespace

int PackedTileId::getLevel() const {
    // `__builtin_clz` is undefined for 0. Values below 65536 have no level bit and give a negative
    // level, which the geometry methods treat as level 0.
    if (m_value == 0) {
        return -kLevelBitOffset;
    }
    return (31 - __builtin_clz(m_value)) - kLevelBitOffset;
}

std::uint32_t PackedTileId::getTileNumber() const {
    const int level = getLevel();
    // The value 0 has no highest bit to take away, and subtracting one would wrap around.
    return level < -kLevelBitOffset + 1 ? m_value : m_value - levelBit(level);
}

// Undoes `fromRowColumn`. Flipping the top bit of a two's-complement number turns it into a count
// from the west or south edge. At level 1, tile number 0 has column 0 ^ 2 = 2 and row 0 ^ 1 = 1,
// the tile north-east of latitude 0, longitude 0.
void PackedTileId::getRowColumn(std::int32_t& row, std::int32_t& column) const {
    const int level = std::max(getLevel(), 0);
    const std::uint32_t tile = getTileNumber();
    column = static_cast<std::int32_t>(compactEvenBits(tile) ^ (1u << level));
    // Shifting right by one moves the row bits to the even places. Level 0 has one row and no row
    // bit, and its shift by -1 would be undefined.
    row = level == 0 ? 0 : static_cast<std::int32_t>(compactEvenBits(tile >> 1) ^ (1u << (level - 1)));
}

std::int32_t PackedTileId::getRow() const {
    std::int32_t row = 0;
    std::int32_t column = 0;
    getRowColumn(row, column);
    return row;
}

std::int32_t PackedTileId::getColumn() const {
    std::int32_t row = 0;
    std::int32_t column = 0;
    getRowColumn(row, column);
    return column;
}

GeoPosition PackedTileId::getSouthWestCorner() const {
    std::uint8_t level = 0;
    return getSouthWestCorner(level);
}

// Puts the tile number at the top of a 63-bit Morton code and leaves the lower bits 0, which is
// the smallest latitude and longitude in the tile. `level` comes back as 0 for a value without a
// level bit.
GeoPosition PackedTileId::getSouthWestCorner(std::uint8_t& level) const {
    const int l = std::max(getLevel(), 0);
    level = static_cast<std::uint8_t>(l);
    const std::uint64_t tile = getTileNumber();
    // At level 0 the row bit is taken as 1, which puts the corner at the south pole.
    const std::uint64_t code = l > 0 ? tile << (kMortonBits - 2 * l) : (2 * tile + 1) << kLevelZeroRowShift;
    const std::uint32_t latitude = zel::common::utils::mortonDecodeLatitude(code);
    return GeoPosition(static_cast<std::int32_t>(latitude), static_cast<std::int32_t>(mortonDecode(code)));
}

GeoPosition PackedTileId::getCenter() const {
    std::uint8_t level = 0;
    const GeoPosition corner = getSouthWestCorner(level);
    // Half a side from the corner. At level 1 a side is 2^30 units or 90 degrees, so the centre
    // lies 45 degrees north and east.
    return offsetCorner(corner, tileSpan(level) / 2);
}

GeoPosition PackedTileId::getNorthEastCorner() const {
    std::uint8_t level = 0;
    const GeoPosition corner = getSouthWestCorner(level);
    // One unit less than a full side, so the corner still belongs to this tile and not to the next
    // one.
    return offsetCorner(corner, tileSpan(level) - 1);
}

std::uint32_t PackedTileId::getNeighbour(std::int32_t columnStep, std::int32_t rowStep) const {
    const int level = std::max(getLevel(), 0);
    std::int32_t row = 0;
    std::int32_t column = 0;
    getRowColumn(row, column);
    std::uint32_t rows = 0;
    std::uint32_t columns = 0;
    getGridSize(static_cast<std::uint8_t>(level), rows, columns);
    // The step is added in 64 bits, so extreme steps do not overflow before wrapping. At level 1,
    // one step east of column 3 is column 0.
    const auto newColumn = static_cast<std::uint32_t>(wrap(std::int64_t{column} + columnStep, columns));
    const auto newRow = static_cast<std::int32_t>(wrap(std::int64_t{row} + rowStep, rows));
    return fromRowColumn(newRow, newColumn, static_cast<std::uint8_t>(level));
}

std::uint32_t PackedTileId::getParent(std::uint8_t parentLevel) const {
    // Read as signed, so arguments from 128 up count as negative levels.
    const auto parent = static_cast<std::int8_t>(parentLevel);
    const int level = getLevel();
    if (parent > level) {
        throw InvalidArgumentException(kParentLevelMessage);
    }
    // Comes before the check for negative levels, so a value without a level bit can still return
    // itself.
    if (parent == level) {
        return m_value;
    }
    if (parent < 0) {
        throw InvalidArgumentException(kNegativeParentLevelMessage);
    }
    // Each level up drops one row bit and one column bit. Tile number 13 of level 2 becomes 13 >>
    // 2 = 3 at level 1.
    return levelBit(parent) | (getTileNumber() >> (2 * (level - parent)));
}

std::uint32_t PackedTileId::fromPosition(const GeoPosition& position, std::uint8_t level) {
    checkLevel(level);
    // The upper half of the Morton code holds 31 bits, exactly the tile number at level 15; each
    // coarser level drops two more.
    const auto upper = static_cast<std::uint32_t>(position.getMortonCode() >> 32);
    return levelBit(level) | (upper >> (2 * (kMaxLevel - level)));
}

// `tileNumber` is not checked: it must be below 2^(2L+1), so at most 7 at level 1, for the sum to
// be an id of this level.
std::uint32_t PackedTileId::fromTileNumber(std::uint32_t tileNumber, std::uint8_t level) {
    checkLevel(level);
    return tileNumber + levelBit(level);
}

// Row and column count from the south and west edges and must lie within the grid of `level`. At
// level 1, row 1 and column 2 flip to 0 and 0, so the id is 131072, the level bit alone.
std::uint32_t PackedTileId::fromRowColumn(std::int32_t row, std::uint32_t column, std::uint8_t level) {
    checkLevel(level);
    column ^= 1u << level;
    auto r = static_cast<std::uint32_t>(row);
    if (level > 0) {
        r ^= 1u << (level - 1);
    }
    // Sixteen bits each suffice for the 2^16 columns of level 15 and keep the interleaved result
    // within 32 bits.
    const auto tile = static_cast<std::uint32_t>(mortonEncode(r & kLowHalfMask, column & kLowHalfMask));
    return tile + levelBit(level);
}

std::int32_t PackedTileId::getLevelRange(std::uint8_t level, std::int32_t& first, std::int32_t& last) {
    checkLevel(level);
    first = static_cast<std::int32_t>(levelBit(level));
    // Level 1 runs from 131072 to 131079. At level 15 bit 31 is set, so both ends are negative as
    // signed numbers, from -2147483648 to -1; cast to unsigned they are the ids again.
    last = static_cast<std::int32_t>(levelBit(level) + (1u << (2 * level + 1)) - 1);
    return 2 * level + 1;
}

std::uint32_t PackedTileId::getGridSize(std::uint8_t level, std::uint32_t& rows, std::uint32_t& columns) {
    checkLevel(level);
    rows = 1u << level;
    columns = 1u << (level + 1);
    return rows;
}

std::set<std::uint32_t> PackedTileId::getTilesInBox(const GeoBox& box, std::uint8_t level,
                                                    std::int32_t margin) {
    checkLevel(level);
    std::int32_t row1 = 0;
    std::int32_t column1 = 0;
    std::int32_t row2 = 0;
    std::int32_t column2 = 0;
    // Both corner tiles belong to the result. A north-east corner exactly on a tile edge lies in
    // the next tile, which is then included.
    PackedTileId(fromPosition(box.getSouthWest(), level)).getRowColumn(row1, column1);
    PackedTileId(fromPosition(box.getNorthEast(), level)).getRowColumn(row2, column2);
    if (row2 < row1) {
        std::swap(row1, row2);
    }
    if (column2 < column1) {
        std::swap(column1, column2);
    }
    if (margin != 0) {
        std::uint32_t rows = 0;
        std::uint32_t columns = 0;
        getGridSize(level, rows, columns);
        // The margin stops at the grid edges instead of wrapping as `getNeighbour` does. At level
        // 2, rows 1 to 1 and columns 2 to 3 with margin 1 become rows 0 to 2 and columns 1 to 4,
        // 12 tiles.
        row1 = static_cast<std::int32_t>(std::max<std::int64_t>(std::int64_t{row1} - margin, 0));
        row2 = static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{row2} + margin, rows - 1));
        column1 = static_cast<std::int32_t>(std::max<std::int64_t>(std::int64_t{column1} - margin, 0));
        column2 = static_cast<std::int32_t>(
            std::min<std::int64_t>(std::int64_t{column2} + margin, std::int64_t{columns} - 1));
    }
    std::set<std::uint32_t> tiles;
    for (std::int32_t column = column1; column <= column2; ++column) {
        for (std::int32_t row = row1; row <= row2; ++row) {
            tiles.insert(fromRowColumn(row, static_cast<std::uint32_t>(column), level));
        }
    }
    return tiles;
}

std::uint32_t PackedTileId::compactEvenBits(std::uint32_t value) {
    // Decoding keeps the even bits and ignores the odd ones: binary 1101 gives 11, and shifted
    // right by one first, it gives 10.
    return mortonDecode(value);
}

}}}}}  // namespace zel::nav::middleware::interface::types
