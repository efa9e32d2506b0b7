#include "hybridmap/convert/LinkAttributes.h"
#include "hybridmap/convert/Lvm2Lists.h"

#include "hybridmap/convert/LengthConversion.h"

#include "geo/GeoConstants.h"
#include "geo/Haversine.h"

#include <array>
#include <cmath>

namespace hybridmap {

namespace {

using pos::geo::kPi;
using zel::common::units::Angle;

/// `enum3` 0 to 13; every other value maps to 15.
constexpr std::array<std::int32_t, 14> kLinkTypes{{0, 1, 2, 3, 4, 5, 6, 15, 9, 10, 11, 12, 13, 14}};
constexpr std::int32_t kOtherLinkType = 15;
constexpr std::int32_t kLinkType9 = 9;

constexpr std::uint64_t kBit(unsigned n) { return std::uint64_t{1} << n; }
constexpr std::uint64_t kBothWaysAbsent = kBit(21);
constexpr std::uint64_t kFlag5 = kBit(10);
constexpr std::uint64_t kLayerEntryFlag = kBit(27);
constexpr std::uint64_t kAttribute219 = kBit(3);
constexpr std::uint64_t kAttribute219Is1 = kBit(5);
constexpr std::uint64_t kAttribute219Is2 = kBit(6);
constexpr std::uint8_t kClassMask = 0x07;
constexpr std::uint32_t kLayerEntryFlagValue = 1;

/// The directions whose travel bits they set: 1 the first, 2 the second, 3 both.
constexpr std::array<std::uint64_t, 4> kDirectionBits{{0, 0x1, 0x2, 0x3}};

/// Attribute types whose value sets one flag bit.
struct AttributeFlag {
    std::uint16_t type;
    std::uint16_t value;
    std::uint64_t mask;
};
constexpr std::array<AttributeFlag, 3> kAttributeFlags{{{202, 1, kBit(2)}, {212, 1, kBit(4)}, {204, 2, kBit(15)}}};
constexpr std::uint16_t kAttributeType219 = 219;

/// Far points are taken after the first pair of points at least this far apart.
constexpr double kFarPointDistance = 15.0;
/// The sphere of the link conversion's distances: a radius of 6371 km, not the earth's mean radius.
constexpr double kLinkSphereRadiusM = 6371000.0;
constexpr double kDegreesPerUnit = 360.0 / 4294967296.0;
constexpr double kMilliDegreesPerDegree = 1000.0;

bool hasCoordinates(const lvm2::DT_coordinate_struct& point) { return point.latitude && point.longitude; }

double distanceOf(const lvm2::DT_coordinate_struct& a, const lvm2::DT_coordinate_struct& b)
{
    return pos::geo::haversineM(*a.longitude * kDegreesPerUnit, *a.latitude * kDegreesPerUnit,
                                *b.longitude * kDegreesPerUnit, *b.latitude * kDegreesPerUnit, kLinkSphereRadiusM);
}

/// The walk over the points in the order `at` gives them.
template <typename At>
std::optional<Angle> walkAngle(std::size_t count, At at)
{
    if (count == 0) {
        return std::nullopt;
    }
    const lvm2::DT_coordinate_struct& start = at(0);
    double distance = 0.0;
    std::size_t i = 0;
    std::size_t far = count - 1;
    for (;;) {
        if (i + 1 < count && hasCoordinates(at(i)) && hasCoordinates(at(i + 1))) {
            distance = distanceOf(at(i), at(i + 1));
        }
        if (i + 2 >= count) {
            far = count - 1;
            break;
        }
        if (distance >= kFarPointDistance) {
            far = i + 2;
            break;
        }
        i += 2;
    }
    const lvm2::DT_coordinate_struct& end = at(far);
    if (!hasCoordinates(start) || !hasCoordinates(end)) {
        return std::nullopt;
    }
    const double dLon = static_cast<double>(*start.longitude) - static_cast<double>(*end.longitude);
    const double dLat = static_cast<double>(*start.latitude) - static_cast<double>(*end.latitude);
    const double degrees = std::atan2(dLon * dLon, dLat * dLat) * 180.0 / kPi;
    return Angle(static_cast<std::int32_t>(std::trunc(degrees * kMilliDegreesPerDegree)));
}

/// The values of the attribute's 16-bit data, in order; attributes without type or values give none.
template <typename Visit>
void forEachValue16(const lvm2::DT_attribute_struct& attribute, Visit visit)
{
    for (const auto& value : *attribute.values->arrayMember) {
        if (value.data && value.data->value16) {
            visit(*value.data->value16);
        }
    }
}

bool takesPart(const lvm2::DT_attribute_struct& attribute)
{
    return attribute.attributeType && hasArray(attribute.values);
}

std::uint64_t attributeFlags(const lvm2::DT_link_struct& link)
{
    std::uint64_t flags = 0;
    for (const auto& attribute : *link.attributes->arrayMember) {
        if (!takesPart(attribute)) {
            continue;
        }
        const std::uint16_t type = *attribute.attributeType;
        for (const AttributeFlag& flag : kAttributeFlags) {
            if (flag.type == type) {
                forEachValue16(attribute, [&](std::uint16_t v) {
                    if (v == flag.value) {
                        flags |= flag.mask;
                    }
                });
            }
        }
        if (type == kAttributeType219) {
            forEachValue16(attribute, [&](std::uint16_t v) {
                if (v == 0 || (flags & kAttribute219) != 0) {
                    return;
                }
                flags |= kAttribute219;
                flags |= v == 1 ? kAttribute219Is1 : 0;
                flags |= v == 2 ? kAttribute219Is2 : 0;
            });
        }
    }
    return flags;
}

bool layerEntryFlag(const lvm2::DT_link_struct& link, const lvm2::DT_layerInfo_struct& layerInfo)
{
    if (!layerInfo.referenceBaseList || !hasArray(layerInfo.layerInfoEntryList) || !link.layerInfoEntryIndex) {
        return false;
    }
    const auto& entries = *layerInfo.layerInfoEntryList->arrayMember;
    if (*link.layerInfoEntryIndex >= entries.size()) {
        return false;
    }
    const auto& entry = entries[*link.layerInfoEntryIndex];
    return entry.enum4 && entry.enum4->value && static_cast<std::uint32_t>(*entry.enum4->value) == kLayerEntryFlagValue;
}

/// The node id (into the object and its BasicLink) and intersection of one end, when the element
/// describes that end.
void convertNode(const lvm2::DT_link_struct& link, const lvm2::DT_layerInfo_struct& layerInfo, LinkEnd end,
                 LinkObject& object, BasicLink& basic, Intersection& intersection)
{
    const auto& nodeLinks = end == LinkEnd::Start ? link.startNodeLinks : link.endNodeLinks;
    if (!hasArray(nodeLinks)) {
        return;
    }
    std::optional<lvm2::DT_coordinate_struct> point;
    if (hasArray(link.shapePoints) && !link.shapePoints->arrayMember->empty()) {
        const auto& points = *link.shapePoints->arrayMember;
        point = end == LinkEnd::Start ? points.front() : points.back();
    }
    const GlobalIntersectionId nodeId = makeIntersectionId(link, nodeLinks, layerInfo, point);
    if (!nodeId.domainId.isValid()) {
        return;
    }
    CompactIntersectionId& objectId = end == LinkEnd::Start ? object.startIntersectionId : object.endIntersectionId;
    GlobalIntersectionId& basicId = end == LinkEnd::Start ? basic.startIntersectionId : basic.endIntersectionId;
    objectId = CompactIntersectionId(nodeId);
    basicId = nodeId;
    if (auto converted = convertIntersection(link, nodeId, layerInfo, end)) {
        intersection = std::move(*converted);
    }
}

}  // namespace

std::optional<Angle> computeStartAngle(const std::vector<lvm2::DT_coordinate_struct>& points)
{
    return walkAngle(points.size(), [&](std::size_t i) -> const lvm2::DT_coordinate_struct& { return points[i]; });
}

std::optional<Angle> computeEndAngle(const std::vector<lvm2::DT_coordinate_struct>& points)
{
    const std::size_t n = points.size();
    return walkAngle(n, [&](std::size_t i) -> const lvm2::DT_coordinate_struct& { return points[n - 1 - i]; });
}

bool isCompleteLink(const lvm2::DT_link_struct& link)
{
    return hasArray(link.startNodeLinks) && hasArray(link.endNodeLinks) && hasArray(link.shapePoints) &&
           hasArray(link.attributes);
}

std::int32_t mapLinkType(std::uint32_t enum3)
{
    return enum3 < kLinkTypes.size() ? kLinkTypes[enum3] : kOtherLinkType;
}

std::optional<BasicLink> convertBasicLink(const lvm2::DT_link_struct& link, const lvm2::DT_layerInfo_struct& layerInfo,
                                          const GlobalLinkId& id)
{
    if (!isCompleteLink(link)) {
        return std::nullopt;
    }
    BasicLink basic;
    basic.linkId = id;
    const auto& points = *link.shapePoints->arrayMember;
    const auto startAngle = computeStartAngle(points);
    const auto endAngle = computeEndAngle(points);
    if (!startAngle || !endAngle) {
        return std::nullopt;
    }
    basic.startAngle = *startAngle;
    basic.endAngle = *endAngle;

    std::uint64_t flags = attributeFlags(link);
    if (link.direction && link.direction->value) {
        const auto direction = static_cast<std::uint32_t>(*link.direction->value);
        flags |= direction < kDirectionBits.size() ? kDirectionBits[direction] : 0;
    }
    if (link.flag5) {
        flags = *link.flag5 ? (flags | kFlag5) : (flags & ~kFlag5);
    }
    if (layerEntryFlag(link, layerInfo)) {
        flags |= kLayerEntryFlag;
    }
    if (link.length) {
        basic.length = lengthInCentimetres(*link.length);
    }
    if (link.enum7 && link.enum7->value) {
        basic.linkClass = static_cast<std::uint8_t>(static_cast<std::uint32_t>(*link.enum7->value) & kClassMask);
    }
    if (link.enum3 && link.enum3->value) {
        basic.linkTypeCode = mapLinkType(static_cast<std::uint32_t>(*link.enum3->value));
    }
    if ((flags & (BasicLink::kTravelStartToEnd | BasicLink::kTravelEndToStart)) == 0 ||
        basic.linkTypeCode == kLinkType9) {
        flags |= kBothWaysAbsent;
    }
    basic.attributeFlags = flags;
    if (link.value16) {
        basic.auxByte0 = *link.value16;
    }
    return basic;
}

bool convertLinkAttributes(const lvm2::DT_link_struct& link, const lvm2::DT_layerInfo_struct& layerInfo,
                           const ReferenceBases& bases, GlobalLinkId& id, LinkObject& object,
                           EndIntersections& intersections)
{
    id = getLinkId(link, bases);
    auto basic = convertBasicLink(link, layerInfo, id);
    if (!basic) {
        return false;
    }
    ConvertedShape shape = convertShape(link);
    object.shapePoints = std::move(shape.positions);
    ConvertedSlopes slopes = convertSlopes(link, shape.line);
    object.slopeCodes = std::move(slopes.codes);
    object.slopePositions = std::move(slopes.positions);
    if (auto lanes = convertLanes(link, id)) {
        object.lanes = StoredAttributeList<Lanes>(*lanes);
    }
    object.zLevels = StoredAttributeList<unsigned char>(convertZLevels(id, shape.line));
    convertNode(link, layerInfo, LinkEnd::Start, object, *basic, intersections.first);
    convertNode(link, layerInfo, LinkEnd::End, object, *basic, intersections.second);
    object.basicLink = StoredBasicLink(*basic);
    return true;
}

}  // namespace hybridmap
