/*
 * Checks the map-info conversions against fixed expectations: two code tables, then the attribute
 * bits of a link written into a record.
 */
#include "output/MapInfoConversion.h"

#include "EnumCode.h"

#include <gtest/gtest.h>

using pos::output::toMapInfoStatus22;
using pos::output::toMapInfoStatus25;
using pos::output::convertLinkAttributes;

namespace {

using namespace xog::services::positioning::datatypes;

using output_test::code;

TEST(MapInfoTables, LaneCodes)
{
    // Entry i is the status of `codes22[i]`: code 0 gives 6, code 3 gives 8. Code 25 lies outside
    // the run 0 to 6 and gives 1, as code 6 does.
    const std::uint32_t status22[] = {6, 4, 5, 8, 9, 2, 1, 1};
    const std::uint32_t codes22[] = {0, 1, 2, 3, 4, 5, 6, 25};
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(toMapInfoStatus22(codes22[i]), status22[i]) << codes22[i];
    }
    const std::uint32_t status25[] = {3, 2, 4, 1, 1};
    const std::uint32_t codes25[] = {0, 1, 2, 3, 25};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(toMapInfoStatus25(codes25[i]), status25[i]) << codes25[i];
    }
}

TEST(MapInfoTables, LinkAttributeFlags)
{
    DT_posMapInfo_struct record;
    std::optional<std::uint64_t> link = (std::uint64_t{1} << 27) | (std::uint64_t{1} << 8);
    convertLinkAttributes(record, link);
    EXPECT_EQ(code(record.mapInfoStatus21), 1u);
    EXPECT_FALSE(record.mapInfoFlag15.value());
    EXPECT_TRUE(record.mapInfoFlag23.value());
    EXPECT_FALSE(record.mapInfoFlag24.value());
    // Converts into the same record again, so flags 15 and 24 must be overwritten from false to
    // true.
    link = (std::uint64_t{1} << 3) | (std::uint64_t{1} << 16);
    convertLinkAttributes(record, link);
    EXPECT_EQ(code(record.mapInfoStatus21), 2u);
    EXPECT_TRUE(record.mapInfoFlag15.value());
    EXPECT_TRUE(record.mapInfoFlag24.value());
    // A fresh record, because flags left by the conversions above would hide that an absent link
    // sets status 4 and leaves flag 15 unset.
    DT_posMapInfo_struct none;
    convertLinkAttributes(none, std::nullopt);
    EXPECT_EQ(code(none.mapInfoStatus21), 4u);
    EXPECT_FALSE(none.mapInfoFlag15.has_value());
}

}  // namespace
