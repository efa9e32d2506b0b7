// The conversion of map-data links: tables of flag bits and types, lengths, lanes, slopes, angles.
#include "hybridmap/convert/LinkAttributes.h"
#include "hybridmap/test/HybridMapFixture.h"

#include "zel/common/errors/InvalidArgumentException.h"
#include "zel/common/units/CommonUnitRangeError.h"

#include <string>

namespace hybridmap::testing {
namespace {

using zel::common::units::CommonUnitRangeError;


// The cast from the raw number lets a table row pass 0 as well, the case in which neither way is
// open.
lvm2::DT_direction_struct directionOf(std::uint32_t value)
{
    lvm2::DT_direction_struct d;
    d.value = lvm2::DT_direction_struct::Enum(value);
    return d;
}

TEST(LinkAttributes, LinkTypeTable)
{
    // Values 0 to 6 stay as they are and 8 to 13 move up by one, for example 8 to 9. The gap at 7
    // and the values from 14 on take the fallback 15.
    const std::vector<std::pair<std::uint32_t, std::int32_t>> cases{
        {0, 0},  {1, 1},   {2, 2},   {3, 3},   {4, 4},   {5, 5},   {6, 6},  {7, 15},
        {8, 9},  {9, 10},  {10, 11}, {11, 12}, {12, 13}, {13, 14}, {14, 15}, {99, 15}};
    for (const auto& [enum3, type] : cases) {
        EXPECT_EQ(mapLinkType(enum3), type) << enum3;
    }
}

// One row of the flag table. The expected value is compared with the whole flag word, so a row
// also fails on a bit that should not be set.
struct FlagCase {
    const char* name;
    std::vector<lvm2::DT_attribute_struct> attributes;
    std::uint32_t direction;
    std::uint64_t expected;
};

TEST(LinkAttributes, AttributeFlagTable)
{
    // Direction 3 sets bits 0 and 1, and direction 0 sets bit 21 instead. For 202 a later value of
    // 1 is enough. For 219 bit 3 comes with each row, while the first value that is 1 or 2 picks
    // 0x20 or 0x40: the values 0, 1, 2 give 0x20.
    const std::vector<FlagCase> cases{
        {"both ways", {}, 3, 0x3},
        {"first way", {}, 1, 0x1},
        {"second way", {}, 2, 0x2},
        {"no way", {}, 0, 0x200000},
        {"202 value 1", {lvt::attribute(202, {{0.0F, 0}, {0.5F, 1}})}, 3, 0x3 | 0x4},
        {"202 value 2", {lvt::attribute(202, {{0.0F, 2}})}, 3, 0x3},
        {"212 value 1", {lvt::attribute(212, {{0.0F, 1}})}, 3, 0x3 | 0x10},
        {"204 value 2", {lvt::attribute(204, {{0.0F, 2}})}, 3, 0x3 | 0x8000},
        {"219 first 1", {lvt::attribute(219, {{0.0F, 0}, {0.2F, 1}, {0.4F, 2}})}, 3, 0x3 | 0x8 | 0x20},
        {"219 first 2", {lvt::attribute(219, {{0.0F, 2}, {0.4F, 1}})}, 3, 0x3 | 0x8 | 0x40},
        {"219 value 5", {lvt::attribute(219, {{0.0F, 5}})}, 3, 0x3 | 0x8},
    };
    for (const FlagCase& c : cases) {
        // A new link for each row, so that no attribute or direction carries over from the row
        // before.
        lvm2::DT_link_struct link = eastLink(7, 0, 0);
        link.attributes = lvt::listOf<lvm2::DT_attributeList_struct>(c.attributes);
        link.direction = directionOf(c.direction);
        const auto basic = convertBasicLink(link, lvt::layerInfo(kBases), getLinkId(link, kBases));
        ASSERT_TRUE(basic) << c.name;
        EXPECT_EQ(basic->attributeFlags, c.expected) << c.name;
    }
}

TEST(LinkAttributes, Flag5LayerEntryAndOtherBasicLinkMembers)
{
    lvm2::DT_link_struct link = eastLink(7, 0, 0);
    link.flag5 = true;
    // The enum members are optional: emplace engages them, and decltype names the enum type for
    // the cast. Value 8 becomes type 9 by the type table, and 0x0D comes out as class 5, which is
    // what its low three bits hold.
    link.enum3.emplace().value = decltype(link.enum3->value)::value_type(8);
    link.enum7.emplace().value = decltype(link.enum7->value)::value_type(0x0D);
    link.value16 = 42;
    const auto basic = convertBasicLink(link, lvt::layerInfo(kBases, 1), getLinkId(link, kBases));
    ASSERT_TRUE(basic);
    EXPECT_EQ(basic->attributeFlags, 0x3U | 0x400U | 0x8000000U | 0x200000U);  // type 9 sets bit 21
    EXPECT_EQ(basic->linkTypeCode, 9);
    EXPECT_EQ(basic->linkClass, 5);
    EXPECT_EQ(basic->auxByte0, 42);
    EXPECT_EQ(basic->length.getCount(), 10000);

    // An entry index past the end of the list costs the link bit 27 but does not fail the
    // conversion.
    link.layerInfoEntryIndex = 1;  // past the one entry
    const auto noEntry = convertBasicLink(link, lvt::layerInfo(kBases, 1), getLinkId(link, kBases));
    EXPECT_EQ(noEntry->attributeFlags & 0x8000000U, 0U);
}

TEST(LinkAttributes, LengthsInCentimetres)
{
    lvm2::DT_link_struct link = eastLink(7, 0, 0);
    // The lambda changes the one shared link, so each call differs from the last in its length
    // alone. It dereferences the result directly, which needs a link that is otherwise complete.
    const auto lengthOf = [&](float metres) {
        link.length = metres;
        return convertBasicLink(link, lvt::layerInfo(kBases), getLinkId(link, kBases))->length.getCount();
    };
    // 20000000 m is exactly the upper limit of 2000000000 cm and still passes. 12.345 m is 1234.5
    // cm and is cut to 1234, not rounded up.
    EXPECT_EQ(lengthOf(20000000.0F), 2000000000);
    EXPECT_EQ(lengthOf(12.345F), 1234);
    try {
        // 2500000000 cm would not fit a signed 32-bit count, so the range check has to come before
        // the narrowing.
        lengthOf(25000000.0F);
        FAIL() << "no range error";
    } catch (const CommonUnitRangeError& error) {
        EXPECT_EQ(error.getMessage(), "CommonUnit: Min:-2e+09 Max: 2e+09 Value:  2.5e+07m");
    }
}

TEST(LinkAttributes, IncompleteElementWritesOnlyTheId)
{
    // The unary plus turns each captureless lambda into a plain function pointer; without it the
    // three would have different types and could not share one initializer list.
    for (auto strip : {+[](lvm2::DT_link_struct& l) { l.endNodeLinks.reset(); },
                       +[](lvm2::DT_link_struct& l) { l.endNodeLinks->arrayMember.reset(); },
                       +[](lvm2::DT_link_struct& l) { l.attributes.reset(); }}) {
        lvm2::DT_link_struct link = eastLink(7, 0, 0);
        strip(link);
        LinkObject object;
        GlobalLinkId id;
        EndIntersections ends;
        // The id is written before the completeness check, so a caller can still name the link
        // that failed. The object keeps its default state.
        EXPECT_FALSE(convertLinkAttributes(link, lvt::layerInfo(kBases), kBases, id, object, ends));
        EXPECT_EQ(id, getLinkId(link, kBases));
        EXPECT_TRUE(object.shapePoints.empty());
        EXPECT_FALSE(object.basicLink.linkId().isValid());
    }
}

// Inside this fixture the plain name Lanes means the fixture itself, so the result type has to be
// fully qualified.
class Lanes : public ::testing::Test {
protected:
    lvm2::DT_link_struct link = eastLink(7, 0, 0);

    LinkIdAttributeList<mw::routing::extended::Lanes> lanes(std::vector<lvm2::DT_attribute_struct> attributes)
    {
        // The given attributes replace those of the link. The result is dereferenced unchecked, so
        // the link must still have its length when a test calls this.
        link.attributes = lvt::listOf<lvm2::DT_attributeList_struct>(std::move(attributes));
        return *convertLanes(link, getLinkId(link, kBases));
    }
};

TEST_F(Lanes, TotalsAtTwoPositionsGiveTwoRanges)
{
    // A position is a fraction of the link length: 0.5 of 10000 cm is 5000. Each range ends where
    // the next one starts, and the last one ends at the link length.
    const auto list = lanes({lvt::attribute(217, {{0.0F, 3}, {0.5F, 2}})});
    ASSERT_EQ(list.entries.size(), 2U);
    EXPECT_EQ(list.entries[0].range.from.getCount(), 0);
    EXPECT_EQ(list.entries[0].range.to.getCount(), 5000);
    EXPECT_EQ(list.entries[0].value.code, 3);
    EXPECT_EQ(list.entries[1].range.from.getCount(), 5000);
    EXPECT_EQ(list.entries[1].range.to.getCount(), 10000);
    EXPECT_EQ(list.entries[1].value.code, 2);
    EXPECT_EQ(list.entries[0].direction, 3);
    EXPECT_EQ(list.linkLength.getCount(), 10000);
    EXPECT_EQ(list.linkId, getLinkId(link, kBases));
}

TEST_F(Lanes, SpecialCountsAndTooLargeTotals)
{
    // A total of 3 alone gives code 3; a value of attribute 218 beside it changes the code.
    EXPECT_EQ(lanes({lvt::attribute(217, {{0.0F, 3}}), lvt::attribute(218, {{0.0F, 14}})}).entries[0].value.code,
              129);
    EXPECT_EQ(lanes({lvt::attribute(217, {{0.0F, 4}}), lvt::attribute(218, {{0.0F, 20}})}).entries[0].value.code,
              2 + 16 * 2);
    // 300 does not fit a byte. The result is 0 and not 44, which would be its low byte.
    EXPECT_EQ(lanes({lvt::attribute(217, {{0.0F, 300}})}).entries[0].value.code, 0);
}

TEST_F(Lanes, WithoutDirectionNoEntriesButIdAndLength)
{
    // A missing direction empties the entries but still gives a list; a missing length gives no
    // list at all.
    link.direction.reset();
    const auto list = lanes({lvt::attribute(217, {{0.0F, 3}})});
    EXPECT_TRUE(list.entries.empty());
    EXPECT_EQ(list.linkLength.getCount(), 10000);
    link.length.reset();
    EXPECT_FALSE(convertLanes(link, getLinkId(link, kBases)));
}

TEST_F(Lanes, PositionBeyondTheRangeThrows)
{
    // The length itself is just within the limit; the fraction 2.0 doubles it to 4000000000 cm.
    // The message shows that full number, so it is computed in a type wider than 32 bits before
    // the check.
    link.length = 20000000.0F;
    try {
        lanes({lvt::attribute(217, {{2.0F, 3}})});
        FAIL() << "no range error";
    } catch (const CommonUnitRangeError& error) {
        EXPECT_EQ(error.getMessage(), "CommonUnit: Min:-2000000000 Max: 2000000000 Value:  4000000000cm");
    }
}

TEST(LinkAttributes, SlopeCodes)
{
    // Up to 24.8 the code is five times the slope, cut towards zero: 12.3 gives 61.5 and so 61.
    // Above that it is no longer a product: 27.5 gives 125 and 35 gives 126. A negative slope
    // mirrors the positive one, and even 1e30 ends at 126 instead of overflowing.
    const std::vector<std::pair<float, int>> cases{{12.3F, 61},  {-12.3F, -61}, {27.5F, 125}, {-27.5F, -125},
                                                   {-35.0F, -126}, {35.0F, 126}, {24.8F, 124}, {0.0F, 0},
                                                   {30.0F, 124}, {-30.0F, -124}, {40.0F, 126}, {1e30F, 126}};
    for (const auto& [slope, code] : cases) {
        EXPECT_EQ(encodeSlope(slope), code) << slope;
    }
}

// Slopes are read from the floating-point member of the value, so this builds the attribute by
// hand.
lvm2::DT_attribute_struct slopeAttribute(float fraction, float slope)
{
    lvm2::DT_attributeValue_struct value;
    value.positionFraction = fraction;
    value.data.emplace().valueFloat = slope;
    lvm2::DT_attribute_struct attribute;
    attribute.attributeType = 1;
    attribute.values = lvt::listOf<lvm2::DT_attributeValueList_struct>({value});
    return attribute;
}

TEST(LinkAttributes, SlopesAtTheirPositionsAndOnAShortLine)
{
    // The line runs from longitude 0 to 200000, so the fraction 0.5 falls at 100000. The tolerance
    // of 2 units allows for the way through distances and back.
    lvm2::DT_link_struct link = eastLink(7, 0, 0, 3, 100000);
    link.attributes->arrayMember->push_back(slopeAttribute(0.5F, 12.3F));
    const ConvertedShape shape = convertShape(link);
    const ConvertedSlopes slopes = convertSlopes(link, shape.line);
    ASSERT_EQ(slopes.codes.size(), 1U);
    EXPECT_EQ(slopes.codes[0], 61);
    ASSERT_EQ(slopes.positions.size(), 1U);
    EXPECT_NEAR(slopes.positions[0].getLongitude(), 100000, 2);

    // One point without latitude discards the whole shape. The height levels accept the empty line
    // and give a range of length 0, but a slope needs a position on the line and throws.
    link.shapePoints->arrayMember->back().latitude.reset();
    const ConvertedShape broken = convertShape(link);
    EXPECT_TRUE(broken.positions.empty());
    EXPECT_EQ(convertZLevels(GlobalLinkId{}, broken.line).entries[0].range.to.getCount(), 0);
    try {
        convertSlopes(link, broken.line);
        FAIL() << "no error";
    } catch (const zel::common::errors::InvalidArgumentException& error) {
        EXPECT_NE(std::string(error.what()).find("There's no Line to analyse yet."), std::string::npos);
    }
}

/// Points along a meridian or a parallel with the given gaps in metres.
std::vector<lvm2::DT_coordinate_struct> pointsWithGaps(const std::vector<double>& gaps, bool east)
{
    // About 1.11 cm per unit along a meridian; the gaps are met within the 15 m threshold's margin.
    const double unitsPerMetre = 4294967296.0 / 360.0 / 111195.0;
    // Longitude is the first argument of coordinate. 2^32 units make a full circle and a degree is
    // about 111195 m, which gives about 107 units per metre.
    std::vector<lvm2::DT_coordinate_struct> points{lvt::coordinate(0, 0)};
    double at = 0.0;
    for (double gap : gaps) {
        at += gap * unitsPerMetre;
        // The sum stays a double and is cut only for the point itself, so the rounding errors of
        // the gaps do not add up.
        const auto units = static_cast<std::int32_t>(at);
        points.push_back(east ? lvt::coordinate(units, 0) : lvt::coordinate(0, units));
    }
    return points;
}

TEST(LinkAttributes, FarPointIsTheOneAfterTheFirstLongPair)
{
    // Pairs (P0, P1) 5 m and (P2, P3) 20 m apart; P1 to P2 10 m. Taking P4 makes a bend visible.
    for (std::size_t n : {5U, 4U, 3U}) {
        // Pairs are taken two points at a time, so the 10 m from P1 to P2 plays no part. With five
        // points the far point is P4, after the long pair; with four there is nothing after it and
        // P3 is taken; with three no pair is long and the last point P2 is taken.
        std::vector<lvm2::DT_coordinate_struct> points = pointsWithGaps({5, 10, 20, 10}, false);
        points.resize(n);
        // Move the candidate far point east so each choice gives its own angle.
        points[n - 1].longitude = *points[n - 1].latitude;
        const auto angle = computeStartAngle(points);
        ASSERT_TRUE(angle);
        EXPECT_EQ(angle->getValue(zel::common::units::eAngleUnit::MilliDegree), 45000) << n;
    }
    // With the far point left north, P2 of a three-point line gives 0.
    EXPECT_EQ(computeStartAngle(pointsWithGaps({5, 10}, false))->getValue(zel::common::units::eAngleUnit::MilliDegree),
              0);
}

TEST(LinkAttributes, AnglesOfTheMainDirections)
{
    using zel::common::units::eAngleUnit;
    const auto east = pointsWithGaps({30}, true);
    // The reversed lines show that opposite directions share one angle: west gives 90 degrees like
    // east, and south gives 0 like north.
    std::vector<lvm2::DT_coordinate_struct> west(east.rbegin(), east.rend());
    const auto north = pointsWithGaps({30}, false);
    std::vector<lvm2::DT_coordinate_struct> south(north.rbegin(), north.rend());
    EXPECT_EQ(computeStartAngle(east)->getValue(eAngleUnit::MilliDegree), 90000);
    EXPECT_EQ(computeStartAngle(west)->getValue(eAngleUnit::MilliDegree), 90000);
    EXPECT_EQ(computeEndAngle(east)->getValue(eAngleUnit::MilliDegree), 90000);
    EXPECT_EQ(computeStartAngle(north)->getValue(eAngleUnit::MilliDegree), 0);
    EXPECT_EQ(computeStartAngle(south)->getValue(eAngleUnit::MilliDegree), 0);
    // A single point has no direction and gives 0, while an empty list gives no angle at all.
    EXPECT_EQ(computeStartAngle({lvt::coordinate(5, 5)})->getValue(eAngleUnit::MilliDegree), 0);
    EXPECT_FALSE(computeStartAngle({}));
}

}  // namespace
}  // namespace hybridmap::testing
