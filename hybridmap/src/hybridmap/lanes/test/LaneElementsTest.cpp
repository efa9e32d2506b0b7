// Lanes and boundary elements: lane numbers, enumerations, fixed members, attributes with HOV
// ranges, fraction ranges and coordinates.
#include "hybridmap/lanes/LaneConverter.h"
#include "hybridmap/lanes/LaneLayerBuilders.h"

#include <gtest/gtest.h>

#include <cmath>

namespace hybridmap {
namespace {

using namespace lanebuild;
using Error = LaneConversionError;

// The enumerator's value is the bit position, so masks of several errors can be joined with | and
// compared with errors() as a whole.
std::uint64_t bit(Error error) { return 1ULL << static_cast<unsigned>(error); }

// Builds the enumeration wrapper from a raw number, which lets a test pass values that have no
// named enumerator.
template <typename Box>
Box enumOf(std::uint32_t value)
{
    Box box;
    box.value = typename decltype(box.value)::value_type(value);
    return box;
}

// Without v the data member stays absent, which is a different input from a present value of 0.
lvm2::DT_attributeValue_struct value(float fraction, std::optional<std::uint16_t> v)
{
    lvm2::DT_attributeValue_struct item;
    item.positionFraction = fraction;
    if (v) {
        item.data.emplace().value16 = *v;
    }
    return item;
}

// The value list is present even when values is empty; a test that needs it absent has to build
// the attribute by hand.
lvm2::DT_attribute_struct attribute(std::uint16_t type, std::vector<lvm2::DT_attributeValue_struct> values)
{
    lvm2::DT_attribute_struct a;
    a.attributeType = type;
    a.values = lvt::listOf<lvm2::DT_attributeValueList_struct>(std::move(values));
    return a;
}

// The attribute list is present even for an empty vector, unlike in a plain lane(5), and the
// converted flags differ: 1 here against 0 there.
lvm2::DT_lane_struct withAttributes(std::vector<lvm2::DT_attribute_struct> attributes)
{
    lvm2::DT_lane_struct l = lane(5);
    l.attributes = lvt::listOf<lvm2::DT_attributeList_struct>(std::move(attributes));
    return l;
}

// GoogleTest makes a new fixture for each test, so error bits start at zero there but add up over
// the calls within one test. The range 2 to 7 is arbitrary and should reappear in the converted
// lane.
class LaneElementsTest : public ::testing::Test {
protected:
    LaneConverter converter;
    LaneIndexRange range{2, 7};
};

// Bit 15 is 32768, so lane 5 becomes 5 + 32768 = 32773 in the true direction, and the opposite
// number is the one with that bit flipped. An absent direction counts as false.
TEST_F(LaneElementsTest, LaneNumbersFlipBitFifteenForTheTrueDirection)
{
    struct Case {
        std::optional<bool> direction;
        std::uint16_t number;
        std::uint16_t opposite;
    };
    for (const Case& c : {Case{true, 32773, 5}, Case{false, 5, 32773}, Case{std::nullopt, 5, 32773}}) {
        lvm2::DT_lane_struct l = lane(5);
        // The builder writes a direction of false, so it must be removed first for the absent case
        // to be tested at all.
        l.laneReference->direction.reset();
        if (c.direction) {
            l.laneReference->direction = *c.direction;
        }
        const auto info = converter.convertLane(l, range);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->laneNumber, c.number);
        EXPECT_EQ(info->oppositeLaneNumber, c.opposite);
    }
    EXPECT_EQ(converter.errors(), 0U);
}

// Truncation goes toward zero, so 3.9 gives 3 and -0.5 gives 0. The value 1e20 does not fit and is
// limited to 2147483520, which is 2^31 - 128, the largest float below 2^31. NaN gives 0. A plain
// cast would be undefined behaviour for these last two inputs.
TEST_F(LaneElementsTest, Float2IsTruncatedAndAbsentGives65535)
{
    struct Case {
        std::optional<float> float2;
        std::int32_t expected;
    };
    for (const Case& c : {Case{std::nullopt, 65535}, Case{3.9f, 3}, Case{-0.5f, 0}, Case{1e20f, 2147483520},
                          Case{std::nanf(""), 0}}) {
        lvm2::DT_lane_struct l = lane(5);
        if (c.float2) {
            l.float2 = *c.float2;
        }
        EXPECT_EQ(converter.convertLane(l, range)->float2Value, c.expected);
    }
}

// Numbers outside a table fall back to a fixed result: 9 gives lane type 6 and lane kind 5, while
// 5 and 4 pass through unchanged. No error bit is set for them, so a caller cannot tell the
// fallback from errors().
TEST_F(LaneElementsTest, EnumerationsOutsideTheirTablesMapWithoutACode)
{
    lvm2::DT_lane_struct l = lane(5);
    l.enum5 = enumOf<std::decay_t<decltype(*l.enum5)>>(9);
    l.enum6 = enumOf<std::decay_t<decltype(*l.enum6)>>(9);
    auto info = converter.convertLane(l, range);
    EXPECT_EQ(info->laneType, 6);
    EXPECT_EQ(info->laneKind, 5);
    l.enum5 = enumOf<std::decay_t<decltype(*l.enum5)>>(5);
    l.enum6 = enumOf<std::decay_t<decltype(*l.enum6)>>(4);
    info = converter.convertLane(l, range);
    EXPECT_EQ(info->laneType, 5);
    EXPECT_EQ(info->laneKind, 4);

    using Enum0 = std::decay_t<decltype(*lvm2::DT_boundaryElement_struct{}.enum0)>;
    using Enum6 = std::decay_t<decltype(*lvm2::DT_boundaryElement_struct{}.enum6)>;
    struct Case {
        std::optional<std::uint32_t> enum0;
        std::uint8_t boundaryType;
    };
    // The mapping is not the identity near its upper end: 23 stays 23, but 24 and 27 give 25, and
    // it is 30 that gives 24. A number above the table, 31, gives 25 as well, while an absent
    // member gives 0.
    for (const Case& c : {Case{30, 24}, Case{27, 25}, Case{24, 25}, Case{23, 23}, Case{31, 25}, Case{std::nullopt, 0}}) {
        lvm2::DT_boundaryElement_struct element;
        if (c.enum0) {
            element.enum0 = enumOf<Enum0>(*c.enum0);
        }
        // The label 999 marks the case without a value in a failure message.
        EXPECT_EQ(converter.convertBoundaryElement(element).boundaryType, c.boundaryType) << c.enum0.value_or(999);
    }
    // An absent member gives 12 here, not 0 as for the boundary type.
    lvm2::DT_boundaryElement_struct element;
    EXPECT_EQ(converter.convertBoundaryElement(element).secondaryType, 12);
    element.enum6 = enumOf<Enum6>(10);
    EXPECT_EQ(converter.convertBoundaryElement(element).secondaryType, 10);
    element.enum6 = enumOf<Enum6>(11);
    EXPECT_EQ(converter.convertBoundaryElement(element).secondaryType, 11);
    EXPECT_EQ(converter.errors(), 0U);
}

// Pins the members that have a constant value when the input is a bare lane of two points and an
// element with one flag. A change to any of these defaults in the converter shows up here by name.
TEST_F(LaneElementsTest, FixedMembersOfLanesAndBoundaryElements)
{
    const auto info = *converter.convertLane(lane(5), range);
    lvm2::DT_boundaryElement_struct e;
    // With flag1 set and flag2 left absent, the table can tell a copied flag from a default.
    e.flag1 = true;
    const auto element = converter.convertBoundaryElement(e);
    struct Member {
        const char* name;
        std::uint64_t actual;
        std::uint64_t expected;
    };
    // Each value is widened to 64 bits so that members of different types fit one table. The lane
    // group range is the fixture's 2 to 7, and the spare range is the empty one, whose start 65535
    // lies above its end 0.
    const Member members[] = {
        {"laneTypeCode", info.laneTypeCode, 4},
        {"laneSubCode", info.laneSubCode, 0},
        {"typeSpare64", info.typeSpare64, 0},
        {"laneTypeFlag", info.laneTypeFlag, 4},
        {"laneGroupRangeStart", info.laneGroupRangeStart, 2},
        {"laneGroupRangeEnd", info.laneGroupRangeEnd, 7},
        {"spareList1", info.spareList1.size(), 0},
        {"spareCode1", info.spareCode1, 11},
        {"spareCode2", info.spareCode2, 0},
        {"spareList2", info.spareList2.size(), 0},
        {"geometryKind", info.geometryKind, 0},
        {"geometry", info.geometry.size(), 2},
        {"spareCode3", info.spareCode3, 0},
        {"hasHovRange", info.hasHovRange, 0},
        {"hovRangeKind", info.hovRangeKind, 0},
        {"spareCode4", info.spareCode4, 1},
        {"spare64", info.spare64, 0},
        {"spareCode5", info.spareCode5, 0},
        {"laneAttributeFlags", info.laneAttributeFlags, 0},
        {"spare32", info.spare32, 0},
        {"spareValue", static_cast<std::uint64_t>(info.spareValue), 3},
        {"spareRange.from", info.spareRange.from, 65535},
        {"spareRange.to", info.spareRange.to, 0},
        {"sparePointer", info.sparePointer ? 1U : 0U, 0},
        {"spareList3", info.spareList3.size(), 0},
        {"spareCode6", info.spareCode6, 0},
        {"element.boundaryType", element.boundaryType, 0},
        {"element.flag1", element.flag1, 1},
        {"element.flag2", element.flag2, 0},
        {"element.elementCode", element.elementCode, 8},
        {"element.rangeKind", element.rangeKind, 0},
        {"element.length", static_cast<std::uint64_t>(element.length.getCount()), 0},
    };
    for (const Member& m : members) {
        EXPECT_EQ(m.actual, m.expected) << m.name;
    }
}

// A range from 0 to 1 is reported as whole, other valid ranges as a fraction, and anything else as
// none with both ends zero and an error bit.
TEST_F(LaneElementsTest, FractionRanges)
{
    struct Case {
        std::optional<float> start;
        std::optional<float> end;
        mw::lane::LaneRangeType kind;
        float from;
        float to;
        bool error;
    };
    // The next float above 1.0 still counts as 1.0, so a small rounding excess is accepted and the
    // end is reported as exactly 1.0, whereas 1.5 is rejected. A missing or NaN start is rejected
    // even though its end is valid.
    const Case cases[] = {
        {0.0f, 1.0f, mw::lane::kLaneRangeWhole, 0.0f, 1.0f, false},
        {0.0f, std::nextafter(1.0f, 2.0f), mw::lane::kLaneRangeWhole, 0.0f, 1.0f, false},
        {0.25f, 0.75f, mw::lane::kLaneRangeFraction, 0.25f, 0.75f, false},
        {0.5f, 1.5f, mw::lane::kLaneRangeNone, 0.0f, 0.0f, true},
        {-0.1f, 0.5f, mw::lane::kLaneRangeNone, 0.0f, 0.0f, true},
        {std::nullopt, 0.5f, mw::lane::kLaneRangeNone, 0.0f, 0.0f, true},
        {std::nanf(""), 0.5f, mw::lane::kLaneRangeNone, 0.0f, 0.0f, true},
    };
    for (const Case& c : cases) {
        // Errors accumulate in a converter, so a shared one would carry the bit of a rejected case
        // into the next comparison.
        LaneConverter fresh;
        lvm2::Opt<float> start;
        lvm2::Opt<float> end;
        if (c.start) {
            start = *c.start;
        }
        if (c.end) {
            end = *c.end;
        }
        const FractionRange r = fresh.convertFractionRange(start, end);
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.start, c.from);
        EXPECT_EQ(r.end, c.to);
        EXPECT_EQ(fresh.errors(), c.error ? bit(Error::InvalidAttributeRange) : 0U);
    }
}

// Attribute 209 supplies the HOV range; 206, 207 and 208 supply restriction flags. The two results
// are independent, and a bad attribute sets an error bit without stopping the lane from
// converting.
TEST_F(LaneElementsTest, HovRangesAndAttributeFlags)
{
    struct Case {
        const char* name;
        std::vector<lvm2::DT_attribute_struct> attributes;
        std::uint8_t hasHov;
        float from;
        float to;
        std::uint64_t flags;
        std::uint64_t errors;
    };
    // One marked point at 0.4 opens a range up to the end, 0.4 to 1.0; one unmarked point closes a
    // range from the start, 0.0 to 0.4. A marked point followed by an unmarked one gives the part
    // between them, and three points give no range and an error. Flag 1 is the result when no
    // restriction applies, also for a restriction whose value is 0; a marked 206 gives 4 instead,
    // and 207 with 208 gives 12.
    const Case cases[] = {
        {"marked", {attribute(209, {value(0.4f, 1)})}, 1, 0.4f, 1.0f, 1, 0},
        {"unmarked", {attribute(209, {value(0.4f, 0)})}, 1, 0.0f, 0.4f, 1, 0},
        {"pair", {attribute(209, {value(0.2f, 1), value(0.6f, 0)})}, 1, 0.2f, 0.6f, 1, 0},
        {"three", {attribute(209, {value(0.1f, 1), value(0.2f, 0), value(0.3f, 1)})}, 0, 0, 0, 1,
         bit(Error::InvalidHovRangePoints)},
        {"empty list", {}, 0, 0, 0, 1, 0},
        {"restriction 206", {attribute(206, {value(0.0f, 1)})}, 0, 0, 0, 4, 0},
        {"restriction 207 and 208", {attribute(207, {value(0.0f, 1)}), attribute(208, {value(0.0f, 1)})}, 0, 0, 0,
         12, 0},
        {"restriction unmarked", {attribute(206, {value(0.0f, 0)})}, 0, 0, 0, 1, 0},
        {"type 14", {attribute(14, {value(0.0f, 1)})}, 0, 0, 0, 1, 0},
        {"unknown type", {attribute(300, {value(0.0f, 1)})}, 0, 0, 0, 1, bit(Error::InvalidLaneAttribute)},
    };
    for (const Case& c : cases) {
        LaneConverter fresh;
        const auto info = fresh.convertLane(withAttributes(c.attributes), range);
        EXPECT_EQ(info->hasHovRange, c.hasHov) << c.name;
        EXPECT_EQ(info->hovRangeKind, c.hasHov ? 3 : 0) << c.name;
        EXPECT_EQ(info->hovStartFraction, c.from) << c.name;
        EXPECT_EQ(info->hovEndFraction, c.to) << c.name;
        EXPECT_EQ(info->laneAttributeFlags, c.flags) << c.name;
        EXPECT_EQ(fresh.errors(), c.errors) << c.name;
    }
    // An attribute without a value list is an error, unlike an empty attribute list, but the lane
    // still gets the plain flag 1.
    lvm2::DT_attribute_struct noValues;
    noValues.attributeType = 209;
    LaneConverter fresh;
    EXPECT_EQ(fresh.convertLane(withAttributes({noValues}), range)->laneAttributeFlags, 1U);
    EXPECT_EQ(fresh.errors(), bit(Error::InvalidLaneAttribute));
}

// The second and third points each lose one member and are dropped, so the result may be shorter
// than the input and its indexes may shift. Two failures of one kind leave a single bit.
TEST_F(LaneElementsTest, IncompleteCoordinatesAreSkipped)
{
    std::vector<lvm2::DT_coordinate_struct> points{lvt::coordinate(10, 20, 3), lvt::coordinate(11, 21),
                                                   lvt::coordinate(12, 22)};
    points[1].value2.reset();
    points[2].latitude.reset();
    const auto shape = converter.convertCoordinates(points);
    ASSERT_EQ(shape.size(), 1U);
    // The builder takes longitude 10 and then latitude 20, while the expected position is built
    // with 20 first.
    EXPECT_EQ(shape[0].position, GeoPosition(20, 10));
    EXPECT_EQ(shape[0].value2, 3);
    EXPECT_EQ(converter.errors(), bit(Error::InvalidCoordinate));
}

// Both gaps yield no lane. The number is removed first, since resetting the reference takes the
// number with it; the second check therefore expects both bits.
TEST_F(LaneElementsTest, LanesWithoutReferenceOrNumberDoNotConvert)
{
    lvm2::DT_lane_struct l = lane(5);
    l.laneReference->featureNumber.reset();
    EXPECT_FALSE(converter.convertLane(l, range));
    EXPECT_EQ(converter.errors(), bit(Error::MissingMetadata));
    l.laneReference.reset();
    EXPECT_FALSE(converter.convertLane(l, range));
    EXPECT_EQ(converter.errors(), bit(Error::MissingMetadata) | bit(Error::MissingLaneGroupReference));
}

// The third element has no geometry, so the boundary takes that of the second: two points, neither
// emptied by the third element nor joined with the first into three. All three elements are still
// kept.
TEST_F(LaneElementsTest, BoundaryGroupsTakeTheLastElementGeometry)
{
    lvm2::DT_boundaryElement_struct first;
    first.geometry = lvt::listOf<lvm2::DT_coordinateList_struct>({lvt::coordinate(1, 1)});
    lvm2::DT_boundaryElement_struct second;
    second.geometry = lvt::listOf<lvm2::DT_coordinateList_struct>({lvt::coordinate(2, 2), lvt::coordinate(3, 3)});
    lvm2::DT_boundaryElement_struct third;
    const auto group = converter.convertBoundaryGroup(boundaryGroup({first, second, third}));
    EXPECT_EQ(group.kind, 3);
    ASSERT_EQ(group.boundaries.size(), 1U);
    EXPECT_EQ(group.boundaries[0].elements.size(), 3U);
    EXPECT_EQ(group.boundaries[0].hasGeometry, 1);
    EXPECT_EQ(group.boundaries[0].geometry.size(), 2U);

    // A missing boundary list sets an error bit and returns an empty group.
    const auto empty = converter.convertBoundaryGroup(lvm2::DT_boundaryGroup_struct{});
    EXPECT_TRUE(empty.boundaries.empty());
    EXPECT_EQ(converter.errors(), bit(Error::InvalidBoundaryGroup));

    // A boundary without an element list is signalled by an exception instead of a bit, so callers
    // have to be ready for both ways.
    lvm2::DT_boundaryGroup_struct withoutElements;
    withoutElements.boundaries = lvt::listOf<lvm2::DT_boundaryList_struct>({lvm2::DT_boundary_struct{}});
    EXPECT_THROW(converter.convertBoundaryGroup(withoutElements), zu::com::bad_optional_access);
}

// The joined text lists errors by ascending code, whatever the order in the mask, each with its
// number in brackets and a trailing space. The strings are compared exactly, so changing a message
// means changing it here too.
TEST(LaneConversionErrorTest, Texts)
{
    EXPECT_EQ(laneConversionErrorsText(bit(Error::MissingLaneGroupReference) | bit(Error::InvalidLaneConnectivity)),
              "Missing reference to source or destination LaneGroup.(0) Invliad Lane Connectivity.(7) ");
    EXPECT_EQ(laneConversionErrorsText(bit(Error::LaneGroupConversion) | bit(Error::MissingMetadata)),
              "Missing metadata information.(1) Error in LaneGroup Conversion.(13) ");
    // The text of a single error comes without number or trailing space.
    EXPECT_EQ(laneConversionErrorText(Error::MissingGeoLine), "Missing GeoLine for received ID or Lifetime is null.");
    // Written as try and catch because the message itself is checked, which EXPECT_THROW cannot
    // do.
    try {
        laneConversionErrorText(static_cast<Error>(16));
        FAIL() << "no exception";
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "Out of range LaneConversionError.");
    }
    LaneConverter converter;
    // The rejected code must leave no bit behind: the text below names only the error set
    // afterwards, and names it once although it was set twice.
    EXPECT_THROW(converter.setError(static_cast<Error>(16)), std::out_of_range);
    converter.setError(Error::IdConversion);
    converter.setError(Error::IdConversion);
    EXPECT_EQ(laneConversionErrorsText(converter.errors()), "Error in ID conversion.(2) ");
}

}  // namespace
}  // namespace hybridmap
