// The tag tables of the odometry record types, tag by tag, and their byte order
// in memory.
#include "xog/services/odometry/datatypes/OdometryTags.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace xog::services::odometry::datatypes {
namespace {

// The accessor is stored as a callable, so each table is fetched inside the loop that compares it.
struct TableCase {
    std::string type;
    std::function<tlv::TagList()> tags;
    std::vector<std::uint16_t> expected;
};

// Joins the two bytes of each tag into one number, so that expectations can be written as 16-bit
// values whatever the byte order in memory.
std::vector<std::uint16_t> values(tlv::TagList tags)
{
    std::vector<std::uint16_t> out;
    for (const tlv::Tag& t : tags) {
        out.push_back(tlv::tagValue(t));
    }
    return out;
}

TEST(OdometryTags, EveryTypeHasItsTableInDataIdOrder)
{
    // The top hex digit is the wire type and the lower three are the data ID: 0x200A is ID 10 with
    // a 4-byte value, 0x100B is ID 11 with a 2-byte value.
    const std::vector<TableCase> cases = {
        {"accelerations", accelerationsTags, {0x2000, 0x3001, 0x2002, 0x2003, 0x2004}},
        {"additionalVehicleMotionInformations",
         additionalVehicleMotionInformationsTags,
         {0x3000, 0x2001, 0x2002, 0x2003, 0x2004}},
        {"angularRates", angularRatesTags, {0x2000, 0x3001, 0x2002, 0x2003, 0x2004}},
        {"pose2D", pose2DTags, {0x3000, 0x3001, 0x3002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007}},
        {"speeds", speedsTags, {0x2000, 0x2001, 0x2002, 0x3003}},
        {"velocities", velocitiesTags, {0x2000, 0x3001, 0x2002, 0x2003, 0x2004}},
        {"wheelCorrections",
         wheelCorrectionsTags,
         {0x3000, 0x2001, 0x2002, 0x2003, 0x2004, 0x0005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x100B, 0x200C}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(values(c.tags()), c.expected) << c.type;
    }
}

TEST(OdometryTags, TagsAreHeldHighByteFirstAndBuiltOnce)
{
    const tlv::TagList tags = pose2DTags();
    // Entry 0 is the timestamp, 0x3000, so its first byte is 0x30. Entry 3 is heading, 0x2003,
    // which must appear as 0x20 then 0x03.
    EXPECT_EQ(tags.begin()[0][0], 0x30);
    EXPECT_EQ(tags.begin()[3][0], 0x20);
    EXPECT_EQ(tags.begin()[3][1], 0x03);
    // Compares addresses, not contents: a second call must return the same storage rather than a
    // fresh copy.
    EXPECT_EQ(pose2DTags().begin(), tags.begin());
}

TEST(OdometryTags, EventIndicesAreTheFieldsInAlphabeticalOrder)
{
    // Listed in field order, so the result must count up from 0; a changed, swapped or duplicated
    // index breaks the comparison.
    const std::vector<std::uint16_t> indices = {
        kAccelerationsEventIndex,   kAdditionalVehicleMotionInformationsEventIndex,
        kAngularRatesEventIndex,    kPose2DEventIndex,
        kSpeedsEventIndex,          kVelocitiesEventIndex,
        kWheelCorrectionsEventIndex};
    EXPECT_EQ(indices, (std::vector<std::uint16_t>{0, 1, 2, 3, 4, 5, 6}));
}

}  // namespace
}  // namespace xog::services::odometry::datatypes
