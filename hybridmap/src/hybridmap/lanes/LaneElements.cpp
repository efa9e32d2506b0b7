// The lanes and boundary groups of a link group: lane numbers, enumerations, attributes with HOV
// ranges, coordinates and the fraction ranges of boundary elements.
#include "hybridmap/convert/Lvm2Lists.h"
#include "hybridmap/lanes/LaneConverter.h"

#include <cmath>
#include <limits>

namespace hybridmap {

namespace {

/// Where an enumeration goes: values up to `keptUpTo` unchanged, the listed ones changed, any
/// other value to `other`, an absent one to `absent`.
struct EnumMapping {
    // Inclusive and tested first, so it wins wherever it overlaps the changed range.
    std::uint32_t keptUpTo;
    // First code of the changed range; both of its ends are inclusive.
    std::uint32_t changedFrom;
    std::uint32_t changedTo;
    std::uint8_t changedValue;
    std::uint8_t other;
    // Covers a missing box as well as a box without a value.
    std::uint8_t absent;
};

// Used for both ends of the changed range, it keeps every code below the 32-bit maximum out of
// that range.
constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// A kind of 4 stays 4, while a kind of 7 and an absent one both become 5.
constexpr EnumMapping kLaneKind{4, kNone, kNone, 0, 5, 5};
constexpr EnumMapping kLaneType{5, kNone, kNone, 0, 6, 6};
// 23 stays 23, 24 to 29 become 25, 31 becomes 25 as well, and an absent type is 0. Code 30 would
// also end as 25 here, so `boundaryTypeOf` has to take it out first.
constexpr EnumMapping kBoundaryType{23, 24, 29, 25, 25, 0};
// Unknown and absent stay distinguishable here: 10 is kept, 20 becomes 11 and a missing value
// becomes 12.
constexpr EnumMapping kSecondaryType{10, kNone, kNone, 0, 11, 12};
constexpr std::uint32_t kBoundaryTypeOfCode30 = 30;
constexpr std::uint8_t kBoundaryTypeForCode30 = 24;

// A template, so that one set of rules serves the different box types; a box only needs an
// optional `value` that casts to a 32-bit number.
template <typename Box>
std::uint8_t mapEnum(const lvm2::Opt<Box>& box, const EnumMapping& mapping)
{
    if (!box || !box->value) {
        return mapping.absent;
    }
    const auto value = static_cast<std::uint32_t>(*box->value);
    if (value <= mapping.keptUpTo) {
        return static_cast<std::uint8_t>(value);
    }
    if (value >= mapping.changedFrom && value <= mapping.changedTo) {
        return mapping.changedValue;
    }
    return mapping.other;
}

// Result 24 comes from source code 30 alone, because a source code of 24 is itself changed to 25
// by the table. The two numberings therefore differ from 24 on.
std::uint8_t boundaryTypeOf(const decltype(lvm2::DT_boundaryElement_struct::enum0)& box)
{
    if (box && box->value && static_cast<std::uint32_t>(*box->value) == kBoundaryTypeOfCode30) {
        return kBoundaryTypeForCode30;
    }
    return mapEnum(box, kBoundaryType);
}

// Top bit of a 16-bit lane number; flipping it gives the number of the opposite lane.
constexpr std::uint16_t kDirectionBit = 0x8000;

// Lane attribute type codes and the flags they set.
constexpr std::uint16_t kAttributeNothing = 14;
constexpr std::uint16_t kAttributeRestrictionA = 206;
constexpr std::uint16_t kAttributeRestrictionB = 207;
constexpr std::uint16_t kAttributeRestrictionC = 208;
constexpr std::uint16_t kAttributeHov = 209;
// Set exactly when neither of the two restriction flags below is set.
constexpr std::uint64_t kFlagNoRestriction = 1;
constexpr std::uint64_t kFlagRestrictionAC = 4;
constexpr std::uint64_t kFlagRestrictionB = 8;
constexpr std::uint16_t kMarked = 1;

// Each optional is tested before it is read, so an absent number counts as not marked, and so does
// any number other than 1.
bool isMarked(const lvm2::DT_attributeValue_struct& value)
{
    return value.data && value.data->value16 && *value.data->value16 == kMarked;
}

bool anyMarked(const std::vector<lvm2::DT_attributeValue_struct>& values)
{
    for (const auto& value : values) {
        if (isMarked(value)) {
            return true;
        }
    }
    return false;
}

// Accepts only magnitudes below the smallest normal float: -0.0 and denormal values count as zero,
// 0.0001 does not.
bool isZero(float value) { return std::fabs(value) < std::numeric_limits<float>::min(); }

bool isOne(float value)
{
    // The tolerance grows with the value and is about 4.8e-7 near 1, so 0.9999999 counts as one
    // and 0.99999 does not.
    const float difference = std::fabs(value - 1.0f);
    return difference <= 2.0f * std::numeric_limits<float>::epsilon() * (value + 1.0f) ||
           difference < std::numeric_limits<float>::min();
}

// NaN is rejected too, since comparisons with it are false.
bool isFraction(float value) { return value >= 0.0f && value <= 1.0f; }

}  // namespace

// Gives nothing when the lane has no number to be known by; `convertLinkGroup` then adds its own
// code and goes on with the next lane. Problems in coordinates or attributes set codes but keep
// the lane.
std::optional<mwlane::LaneInfo> LaneConverter::convertLane(const lvm2::DT_lane_struct& lane, const LaneIndexRange& range)
{
    if (!lane.laneReference) {
        setError(LaneConversionError::MissingLaneGroupReference);
        return std::nullopt;
    }
    if (!lane.laneReference->featureNumber) {
        setError(LaneConversionError::MissingMetadata);
        return std::nullopt;
    }
    mwlane::LaneInfo info;
    std::uint16_t number = lowNumber(*lane.laneReference->featureNumber);
    // Number 3 with the direction set becomes 0x8003 and its opposite number 0x0003; without the
    // direction the two are the other way round.
    if (lane.laneReference->direction && *lane.laneReference->direction) {
        number ^= kDirectionBit;
    }
    info.laneNumber = number;
    info.oppositeLaneNumber = static_cast<std::uint16_t>(number ^ kDirectionBit);
    info.laneKind = mapEnum(lane.enum6, kLaneKind);
    info.laneType = mapEnum(lane.enum5, kLaneType);
    // Taken from the link ranges of the group, so the lanes of one group all carry the same
    // indices.
    info.laneGroupRangeStart = range.from;
    info.laneGroupRangeEnd = range.to;
    if (hasArray(lane.geometry)) {
        info.geometry = convertCoordinates(elementsOf(lane.geometry));
    }
    if (lane.float2) {
        // Saturating, so that a value outside the 32-bit range cannot make the cast undefined.
        const float value = std::trunc(*lane.float2);
        // The largest float below 2^31; the next one up no longer fits the cast. 12.7 gives 12 and
        // 3e9 gives 2147483520. NaN would slip through both comparisons, hence its own test.
        constexpr float kLimit = 2147483520.0f;
        info.float2Value = std::isnan(value) ? 0
                                             : static_cast<std::int32_t>(value > kLimit    ? kLimit
                                                                         : value < -kLimit ? -kLimit
                                                                                           : value);
    }
    if (hasArray(lane.attributes)) {
        convertLaneAttributes(*lane.attributes, info);
    }
    return info;
}

// Folds the attribute list into one flag word and one HOV range. The list's array is read without
// a test, so it must be present; `convertLane` checks that before the call. A malformed or unknown
// attribute sets a code and leaves the flags alone.
void LaneConverter::convertLaneAttributes(const lvm2::DT_attributeList_struct& attributes, mwlane::LaneInfo& lane)
{
    bool noRestriction = true;
    std::uint64_t flags = 0;
    FractionRange hov;
    for (const auto& attribute : *attributes.arrayMember) {
        if (!attribute.attributeType || !hasArray(attribute.values)) {
            setError(LaneConversionError::InvalidLaneAttribute);
            continue;
        }
        const auto& values = elementsOf(attribute.values);
        switch (*attribute.attributeType) {
        case kAttributeNothing:
            break;
        case kAttributeRestrictionA:
        case kAttributeRestrictionC:
            if (anyMarked(values)) {
                flags |= kFlagRestrictionAC;
                noRestriction = false;
            }
            break;
        case kAttributeRestrictionB:
            if (anyMarked(values)) {
                flags |= kFlagRestrictionB;
                noRestriction = false;
            }
            break;
        case kAttributeHov:
            // Assigned rather than merged, so the last HOV attribute in the list decides the
            // range.
            hov = convertHovRangePoints(values);
            break;
        default:
            setError(LaneConversionError::InvalidLaneAttribute);
            break;
        }
    }
    // Types 206 and 207, both marked, give 4 + 8 = 12. A list in which no restriction is marked
    // gives 1.
    lane.laneAttributeFlags = flags | (noRestriction ? kFlagNoRestriction : 0);
    lane.hovRangeKind = hov.kind;
    lane.hovStartFraction = hov.start;
    lane.hovEndFraction = hov.end;
    lane.hovStartIndex = 0;
    lane.hovEndIndex = 0;
    // Both indices are 0 at this point, so the fractions decide: 0.25 to 1 gives 1, the default of
    // 0 to 0 gives 0.
    lane.hasHovRange = lane.hovStartIndex < lane.hovEndIndex || lane.hovEndFraction > lane.hovStartFraction ? 1 : 0;
}

FractionRange LaneConverter::convertHovRangePoints(const std::vector<lvm2::DT_attributeValue_struct>& values)
{
    if (values.size() == 1 && values[0].positionFraction) {
        // A lone point bounds the range on one side. Marked, the range runs from the point to the
        // end, unmarked from the start to the point: at 0.25 that is 0.25 to 1 or 0 to 0.25.
        const float fraction = *values[0].positionFraction;
        return isMarked(values[0]) ? FractionRange{mwlane::kLaneRangeFraction, fraction, 1.0f}
                                   : FractionRange{mwlane::kLaneRangeFraction, 0.0f, fraction};
    }
    // A pair must be a marked point followed by one with an explicit 0; an absent second number
    // does not pass for 0. Points at 0.2 and 0.6 then give 0.2 to 0.6.
    if (values.size() == 2 && isMarked(values[0]) && values[1].data && values[1].data->value16 &&
        *values[1].data->value16 == 0 && values[0].positionFraction && values[1].positionFraction) {
        return {mwlane::kLaneRangeFraction, *values[0].positionFraction, *values[1].positionFraction};
    }
    // The default range returned here has kind none and zero fractions, so the lane ends up
    // without a HOV range.
    setError(LaneConversionError::InvalidHovRangePoints);
    return {};
}

std::vector<mwlane::ShapePoint> LaneConverter::convertCoordinates(const std::vector<lvm2::DT_coordinate_struct>& points)
{
    std::vector<mwlane::ShapePoint> shape;
    shape.reserve(points.size());
    for (const auto& point : points) {
        // An incomplete point is dropped and the rest are kept, so the shape can be shorter than
        // the input: 5 points with one lacking `value2` give 4.
        if (!point.longitude || !point.latitude || !point.value2) {
            setError(LaneConversionError::InvalidCoordinate);
            continue;
        }
        shape.push_back({GeoPosition(*point.latitude, *point.longitude), *point.value2});
    }
    return shape;
}

mwlane::BoundaryGroupInfo LaneConverter::convertBoundaryGroup(const lvm2::DT_boundaryGroup_struct& group)
{
    mwlane::BoundaryGroupInfo info;
    info.kind = mwlane::BoundaryGroupInfo::kSourceOther;
    // The caller appends the returned group even when it is empty, which keeps the boundary groups
    // at the same positions as in the source.
    if (!hasArray(group.boundaries)) {
        setError(LaneConversionError::InvalidBoundaryGroup);
        return info;
    }
    for (const auto& boundary : elementsOf(group.boundaries)) {
        mwlane::BoundaryInfo converted;
        converted.hasGeometry = 0;
        // A boundary without elements cannot be read on: the optional's access error ends the write.
        for (const auto& element : boundary.elements.value().arrayMember.value()) {
            converted.elements.push_back(convertBoundaryElement(element));
            if (hasArray(element.geometry)) {
                converted.geometry = convertCoordinates(elementsOf(element.geometry));
                converted.hasGeometry = 1;
            }
        }
        info.boundaries.push_back(std::move(converted));
    }
    return info;
}

mwlane::BoundaryElementInfo LaneConverter::convertBoundaryElement(const lvm2::DT_boundaryElement_struct& element)
{
    mwlane::BoundaryElementInfo info;
    info.boundaryType = boundaryTypeOf(element.enum0);
    // An absent flag and a false one both give 0.
    info.flag1 = element.flag1 && *element.flag1 ? 1 : 0;
    info.flag2 = element.flag2 && *element.flag2 ? 1 : 0;
    info.secondaryType = mapEnum(element.enum6, kSecondaryType);
    // Without a range the three range fields stay as constructed and no code is set. An unusable
    // range sets a code and stores kind none with zero fractions.
    if (element.range) {
        const FractionRange range = convertFractionRange(element.range->startFraction, element.range->endFraction);
        info.rangeKind = range.kind;
        info.rangeStart = range.start;
        info.rangeEnd = range.end;
    }
    return info;
}

FractionRange LaneConverter::convertFractionRange(const lvm2::Opt<float>& startFraction,
                                                  const lvm2::Opt<float>& endFraction)
{
    if (startFraction && endFraction) {
        // Has to come before the fraction test, which 0 and 1 would pass too, filing the whole
        // element as a partial range. An end of 1.0000001 is still accepted by the tolerance and
        // is stored as exactly 1.
        if (isZero(*startFraction) && isOne(*endFraction)) {
            return {mwlane::kLaneRangeWhole, 0.0f, 1.0f};
        }
        // 0.25 to 0.75 is kept as it is; a value such as -0.1, 1.5 or NaN at either end leads to
        // the code below.
        if (isFraction(*startFraction) && isFraction(*endFraction)) {
            return {mwlane::kLaneRangeFraction, *startFraction, *endFraction};
        }
    }
    setError(LaneConversionError::InvalidAttributeRange);
    return {};
}

}  // namespace hybridmap
