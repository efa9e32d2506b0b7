// Packed tile ids: levels, rows and columns, corners, parents, neighbours and tiles in a box.
#include "zel/nav/middleware/interface/types/geo/GeoBox.h"
#include "zel/nav/middleware/interface/types/geo/PackedTileId.h"
#include "zel/nav/middleware/interface/types/geo/test/GeoTestSupport.h"

#include "zel/common/errors/InvalidArgumentException.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <iterator>

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace geo { namespace test {
namespace {

using ::testing::ElementsAre;
using zel::common::errors::InvalidArgumentException;

// Checks the 32-bit packed tile id by its visible values. A marker bit at position 16 + level sits
// above a tile number of 2 * level + 1 bits, so one integer carries both. Most tests pack a
// position or a row and column, then compare the id with its corners, grid place, parent,
// neighbours or box cover. The tests share only this constant position, so they can run in any
// order.
const GeoPosition kMunich(48.137, 11.575);

// Tile number 0 is the eastern half and 1 the western, while columns count from -180 degrees, so
// here number and column run opposite ways.
TEST(PackedTileIdTest, LevelZeroHasAnEastAndAWestHalf) {
    EXPECT_EQ(PackedTileId::fromPosition(GeoPosition(10.0, 10.0), 0), 0x10000u);
    EXPECT_EQ(PackedTileId::fromPosition(GeoPosition(-10.0, -10.0), 0), 0x10001u);
    const PackedTileId east(0x10000);
    const PackedTileId west(0x10001);
    EXPECT_EQ(east.getLevel(), 0);
    EXPECT_EQ(east.getSouthWestCorner(), GeoPosition(GeoPosition::kMinLatitude, 0));
    EXPECT_EQ(west.getSouthWestCorner(), GeoPosition(GeoPosition::kMinLatitude, INT32_MIN));
    EXPECT_EQ(east.getNorthEastCorner(), GeoPosition(GeoPosition::kMaxLatitude, INT32_MAX));
    // The western half spans longitudes INT32_MIN to -1, so its centre is -2^30 units, or -90
    // degrees.
    EXPECT_EQ(west.getCenter(), GeoPosition(0, -1073741824));
    EXPECT_EQ(west.getColumn(), 0);
    EXPECT_EQ(east.getColumn(), 1);
    EXPECT_EQ(east.getRow(), 0);
}

TEST(PackedTileIdTest, LevelThirteenParentsAndRange) {
    const PackedTileId tile(PackedTileId::fromPosition(kMunich, 13));
    // The marker of level 13 is bit 29 (16 + 13); shifting the 29 bits below it away leaves
    // exactly 1.
    EXPECT_EQ(tile.getValue() >> 29, 1u);
    EXPECT_EQ(tile.getLevel(), 13);
    EXPECT_EQ(tile.getParent(13), tile.getValue());
    // Each level up drops two bits of the tile number, so three levels up gives the same id as
    // packing the position at level 10 directly.
    EXPECT_EQ(tile.getParent(10), PackedTileId::fromPosition(kMunich, 10));
    EXPECT_EQ(tile.getParent(0), 0x10000u);
    try {
        tile.getParent(14);
        // Reached only when the call returns; without it a missing exception would pass unnoticed.
        ADD_FAILURE() << "no exception";
    } catch (const InvalidArgumentException& e) {
        // rfind with position 0 tests for a prefix, so text after this sentence may change but the
        // sentence itself may not.
        EXPECT_EQ(std::string(e.what()).rfind("parentLevel is not allowed to be bigger then the current level!", 0),
                  0u);
    }
    std::int32_t first = 0;
    std::int32_t last = 0;
    // The result is the number of tile-number bits, 2 * 13 + 1 = 27; the range therefore holds
    // 2^27 ids, and last is inclusive.
    EXPECT_EQ(PackedTileId::getLevelRange(13, first, last), 27);
    EXPECT_EQ(first, 1 << 29);
    EXPECT_EQ(last, (1 << 29) + (1 << 27) - 1);
    EXPECT_EQ(PackedTileId::fromTileNumber(tile.getTileNumber(), 13), tile.getValue());
}

TEST(PackedTileIdTest, RowsAndColumnsRoundTripAndBoundTheirTile) {
    for (std::uint8_t level : {1, 5, 13, 15}) {
        // The cast makes the trace print a number; a std::uint8_t would be streamed as a
        // character.
        SCOPED_TRACE(static_cast<int>(level));
        const PackedTileId tile(PackedTileId::fromPosition(kMunich, level));
        std::int32_t row = 0;
        std::int32_t column = 0;
        tile.getRowColumn(row, column);
        EXPECT_EQ(PackedTileId::fromRowColumn(row, static_cast<std::uint32_t>(column), level), tile.getValue());
        const GeoBox box(tile);
        EXPECT_TRUE(box.contains(kMunich));
        EXPECT_TRUE(box.contains(tile.getCenter()));
        EXPECT_EQ(box.getNorthEast(), tile.getNorthEastCorner());
        // Edges are inclusive, so the width is one less than the tile's 2^(31 - level) units:
        // 262143 at level 13.
        EXPECT_EQ(box.getWidth(), (1u << (31 - level)) - 1);
        // Both corners must pack back to this tile, which fails if the north-east corner is moved
        // one unit out onto the next tile.
        EXPECT_EQ(PackedTileId::fromPosition(tile.getNorthEastCorner(), level), tile.getValue());
        EXPECT_EQ(PackedTileId::fromPosition(tile.getSouthWestCorner(), level), tile.getValue());
    }
    // Counted from the south-west: the first tile of level 2 sits at the south pole and -180.
    EXPECT_EQ(PackedTileId(PackedTileId::fromRowColumn(0, 0, 2)).getSouthWestCorner(),
              GeoPosition(GeoPosition::kMinLatitude, INT32_MIN));
}

TEST(PackedTileIdTest, NeighboursWrapAroundTheGrid) {
    std::uint32_t rows = 0;
    std::uint32_t columns = 0;
    EXPECT_EQ(PackedTileId::getGridSize(2, rows, columns), 4u);
    EXPECT_EQ(columns, 8u);
    // Level 2 has 4 rows and 8 columns, so row 3, column 7 is the last of both and a step east or
    // north must wrap.
    const PackedTileId corner(PackedTileId::fromRowColumn(3, 7, 2));
    const PackedTileId east(corner.getNeighbour(1, 0));
    EXPECT_EQ(east.getColumn(), 0);
    EXPECT_EQ(east.getRow(), 3);
    const PackedTileId north(corner.getNeighbour(0, 1));
    EXPECT_EQ(north.getRow(), 0);
    EXPECT_EQ(north.getColumn(), 7);
    // The first argument steps columns, the second rows. From column 0, -1 wraps to 7; -4 rows is
    // a full turn and leaves row 3.
    const PackedTileId back(east.getNeighbour(-1, -4));
    EXPECT_EQ(back, corner);
}

TEST(PackedTileIdTest, TilesInABoxWithAndWithoutMargin) {
    const PackedTileId tile(PackedTileId::fromPosition(kMunich, 13));
    const GeoBox inside(tile.getCenter(), 10);
    EXPECT_THAT(PackedTileId::getTilesInBox(inside, 13, 0), ElementsAre(tile.getValue()));
    // A margin of 1 adds a ring of tiles around the single one: 3 * 3 = 9.
    const auto block = PackedTileId::getTilesInBox(inside, 13, 1);
    EXPECT_EQ(block.size(), 9u);
    EXPECT_EQ(block.count(tile.getNeighbour(1, 1)), 1u);
    EXPECT_EQ(block.count(tile.getNeighbour(-1, -1)), 1u);
    // The grid edge cuts the block: the south-west tile of level 1 has only four around it.
    const GeoBox southWest(PackedTileId(PackedTileId::fromRowColumn(0, 0, 1)).getCenter(), 10);
    // Unlike getNeighbour, the margin does not wrap: rows 0 to 1 times columns 0 to 1 give 4,
    // where wrapped columns would give 6.
    EXPECT_EQ(PackedTileId::getTilesInBox(southWest, 1, 1).size(), 4u);
    // A box over four tiles of level 1.
    const GeoBox wide(GeoPosition(-45.0, -100.0), GeoPosition(45.0, -10.0), true);
    // Level 1 tiles are 90 degrees wide and high; the box crosses longitude -90 and the equator,
    // giving 2 * 2 tiles.
    EXPECT_EQ(PackedTileId::getTilesInBox(wide, 1, 0).size(), 4u);
}

// At level 16 the marker would need bit 32, which a 32-bit value lacks, so each entry point taking
// a level must throw.
TEST(PackedTileIdTest, LevelsAboveFifteenAreRefused) {
    const GeoBox box(kMunich, 10);
    std::int32_t first = 0;
    std::int32_t last = 0;
    std::uint32_t rows = 0;
    std::uint32_t columns = 0;
    const std::function<void(std::uint8_t)> operations[] = {
        [](std::uint8_t level) { PackedTileId::fromPosition(kMunich, level); },
        [](std::uint8_t level) { PackedTileId::fromTileNumber(0, level); },
        [](std::uint8_t level) { PackedTileId::fromRowColumn(0, 0, level); },
        [&](std::uint8_t level) { PackedTileId::getLevelRange(level, first, last); },
        [&](std::uint8_t level) { PackedTileId::getGridSize(level, rows, columns); },
        [&](std::uint8_t level) { PackedTileId::getTilesInBox(box, level, 1); },
    };
    for (std::size_t i = 0; i < std::size(operations); ++i) {
        SCOPED_TRACE(i);
        for (const std::uint8_t level : {16, 17, 31, 32, 33, 255}) {
            SCOPED_TRACE(static_cast<int>(level));
            EXPECT_THROW(operations[i](level), InvalidArgumentException);
        }
        EXPECT_NO_THROW(operations[i](15));
        EXPECT_NO_THROW(operations[i](0));
    }
    // The highest level takes the top bit of the value.
    EXPECT_EQ(PackedTileId::fromPosition(kMunich, 15) >> 31, 1u);
    EXPECT_EQ(PackedTileId::getGridSize(15, rows, columns), 1u << 15);
    EXPECT_EQ(columns, 1u << 16);
    EXPECT_EQ(PackedTileId::getLevelRange(15, first, last), 31);
    // Bit 31 makes these signed outputs negative, so they are compared as unsigned values.
    EXPECT_EQ(static_cast<std::uint32_t>(first), 1u << 31);
    EXPECT_EQ(static_cast<std::uint32_t>(last), 0xFFFFFFFFu);
}

TEST(PackedTileIdTest, CompactsEvenBits) {
    // Bits 0 and 2 of 0x5 move to bits 0 and 1, giving 0x3; odd bits are dropped, as the next case
    // shows.
    EXPECT_EQ(PackedTileId::compactEvenBits(0x5u), 0x3u);
    EXPECT_EQ(PackedTileId::compactEvenBits(0xAAAAAAAAu), 0u);
    EXPECT_EQ(PackedTileId::compactEvenBits(0x55555555u), 0xFFFFu);
}

}  // namespace
}}  // namespace geo::test
}}}}}  // namespace zel::nav::middleware::interface::types
