// The geometry-bound parts of the link conversion: shape, slopes, lanes and z-levels.
#include "hybridmap/convert/LengthConversion.h"
#include "hybridmap/convert/LinkAttributes.h"
#include "hybridmap/convert/Lvm2Lists.h"

#include <boost/container/flat_map.hpp>

#include <cmath>
#include <cstdlib>

namespace hybridmap {

namespace {

using zel::common::units::Distance;

constexpr std::uint16_t kSlopeType = 1;
constexpr std::uint16_t kLaneTotalType = 217;
constexpr std::uint16_t kLaneSpecialType = 218;
constexpr std::uint16_t kMaxLaneTotal = 255;

/// A 218 value in this range is a first special count of value - 12, in the second one of
/// value - 18; either is taken from the total.
struct SpecialLaneRange {
    std::uint16_t low;
    std::uint16_t high;
    std::uint16_t offset;
    bool first;
};
constexpr SpecialLaneRange kSpecialLaneRanges[] = {{13, 18, 12, true}, {19, 24, 18, false}};

constexpr float kTenthsPerUnit = 10.0F;
constexpr int kMaxPlainSlope = 248;
/// Special slopes (tenths) and their codes; other slopes above the plain ones take the nearest
/// code that readers know: 124 below the largest special slope, 126 above it.
constexpr int kSlope275 = 275;
constexpr int kSlope350 = 350;
constexpr int kCode275 = 125;
constexpr int kCode350 = 126;
constexpr int kCodeBelow350 = 124;

constexpr std::uint8_t kZLevelDirection = 1;

struct LaneCounts {
    std::uint8_t total = 0;
    std::uint8_t first = 0;
    std::uint8_t second = 0;
};

std::uint8_t laneCode(const LaneCounts& counts)
{
    return static_cast<std::uint8_t>(counts.total + 64 * counts.first + 16 * counts.second);
}

void countLaneValue(std::uint16_t type, std::uint16_t value, LaneCounts& counts)
{
    if (type == kLaneTotalType) {
        counts.total = value <= kMaxLaneTotal ? static_cast<std::uint8_t>(value) : 0;
        return;
    }
    for (const SpecialLaneRange& range : kSpecialLaneRanges) {
        if (value >= range.low && value <= range.high) {
            const auto count = static_cast<std::uint8_t>(value - range.offset);
            (range.first ? counts.first : counts.second) = count;
            counts.total = static_cast<std::uint8_t>(counts.total - count);
        }
    }
}

bool isAttributeOf(const lvm2::DT_attribute_struct& attribute, std::uint16_t type)
{
    return attribute.attributeType && *attribute.attributeType == type && hasArray(attribute.values);
}

}  // namespace

ConvertedShape convertShape(const lvm2::DT_link_struct& link)
{
    ConvertedShape shape;
    if (!hasArray(link.shapePoints)) {
        return shape;
    }
    const auto& points = *link.shapePoints->arrayMember;
    for (const auto& point : points) {
        if (!point.longitude || !point.latitude) {
            return shape;
        }
    }
    shape.positions.reserve(points.size());
    for (const auto& point : points) {
        const GeoPosition position(*point.latitude, *point.longitude);
        shape.positions.push_back(position);
        shape.line.append(position);
    }
    return shape;
}

std::int8_t encodeSlope(float slope)
{
    const float tenths = std::trunc(slope * kTenthsPerUnit);
    int s = 0;
    if (std::isnan(tenths)) {
        s = 0;
    } else if (tenths > 32767.0F) {
        s = 32767;
    } else if (tenths < -32768.0F) {
        s = -32768;
    } else {
        s = static_cast<int>(tenths);
    }
    const int magnitude = std::abs(s);
    const int sign = s < 0 ? -1 : 1;
    if (magnitude <= kMaxPlainSlope) {
        return static_cast<std::int8_t>(s / 2);
    }
    if (magnitude == kSlope275) {
        return static_cast<std::int8_t>(sign * kCode275);
    }
    if (magnitude < kSlope350) {
        return static_cast<std::int8_t>(sign * kCodeBelow350);
    }
    return static_cast<std::int8_t>(sign * kCode350);
}

ConvertedSlopes convertSlopes(const lvm2::DT_link_struct& link, const GeoLine& line)
{
    ConvertedSlopes slopes;
    if (!hasArray(link.attributes)) {
        return slopes;
    }
    const auto total = static_cast<float>(line.getDistance(-1).getCount());
    for (const auto& attribute : *link.attributes->arrayMember) {
        if (!isAttributeOf(attribute, kSlopeType)) {
            continue;
        }
        for (const auto& value : *attribute.values->arrayMember) {
            if (!value.positionFraction || !value.data || !value.data->valueFloat) {
                continue;
            }
            slopes.codes.push_back(encodeSlope(*value.data->valueFloat));
            const Distance at = positionInCentimetres(total * *value.positionFraction);
            slopes.positions.push_back(line.getGeoPositionAtDistance(at));
        }
    }
    return slopes;
}

std::optional<LinkIdAttributeList<Lanes>> convertLanes(const lvm2::DT_link_struct& link, const GlobalLinkId& id)
{
    if (!hasArray(link.attributes) || !link.length) {
        return std::nullopt;
    }
    const Distance length = lengthInCentimetres(*link.length);
    const auto lengthCm = static_cast<float>(length.getCount());
    boost::container::flat_map<std::int32_t, LaneCounts> positions;
    for (const auto& attribute : *link.attributes->arrayMember) {
        if (!isAttributeOf(attribute, kLaneTotalType) && !isAttributeOf(attribute, kLaneSpecialType)) {
            continue;
        }
        for (const auto& value : *attribute.values->arrayMember) {
            if (!value.positionFraction || !value.data || !value.data->value16) {
                continue;
            }
            const Distance at = positionInCentimetres(lengthCm * *value.positionFraction);
            countLaneValue(*attribute.attributeType, *value.data->value16, positions[at.getCount()]);
        }
    }
    LinkIdAttributeList<Lanes> lanes;
    lanes.linkId = id;
    lanes.linkLength = length;
    if (!link.direction || !link.direction->value) {
        return lanes;
    }
    const auto direction = static_cast<std::uint8_t>(static_cast<std::uint32_t>(*link.direction->value));
    lanes.entries.reserve(positions.size());
    for (auto it = positions.begin(); it != positions.end(); ++it) {
        const auto next = std::next(it);
        mw::routing::extended::LinkAttributeEntry<Lanes> entry;
        entry.range.from = Distance(it->first);
        entry.range.to = next == positions.end() ? length : Distance(next->first);
        entry.value.code = laneCode(it->second);
        entry.direction = direction;
        lanes.entries.push_back(entry);
    }
    return lanes;
}

LinkIdAttributeList<unsigned char> convertZLevels(const GlobalLinkId& id, const GeoLine& line)
{
    LinkIdAttributeList<unsigned char> zLevels;
    zLevels.linkId = id;
    mw::routing::extended::LinkAttributeEntry<unsigned char> entry;
    entry.range.from = Distance(0);
    entry.range.to = line.getDistance(-1);
    entry.value = 0;
    entry.direction = kZLevelDirection;
    zLevels.entries.push_back(entry);
    return zLevels;
}

}  // namespace hybridmap
