/*
 * Builds the map information record of one candidate, the link part first and the on-road state
 * after it. That order matters, because the off-road branch looks at the link status that the
 * attribute flags have left. Lane codes go through small tables with a fallback, ids are split
 * into upper and lower numbers, and centimetres become metres.
 */
#include "output/MapInfoConversion.h"

#include "timeutils/timeutils.h"
#include "xog/services/positioning/datatypes/PreciseLocalTime.h"

#include <array>

namespace pos::output {

namespace {

using namespace xog::services::positioning::datatypes;

// The lane code is the index, so the order of the entries is the mapping; a code past the end,
// such as 6, takes the fallback 1.
constexpr std::array<std::uint32_t, 6> kStatus22{6, 4, 5, 8, 9, 2};
constexpr std::uint32_t kStatus22Other = 1;
constexpr std::array<std::uint32_t, 3> kStatus25{3, 2, 4};
constexpr std::uint32_t kStatus25Other = 1;

/// Link states of `mapInfoStatus21`.
constexpr std::uint32_t kLinkFlagged = 1;
constexpr std::uint32_t kLinkPlain = 2;
constexpr std::uint32_t kOffRoad = 3;
constexpr std::uint32_t kLinkUnknown = 4;

/// The bits of the stored attribute flag word that the record carries.
constexpr unsigned kStatus21Bit = 27;
constexpr unsigned kFlag15Bit = 3;
constexpr unsigned kFlag23Bit = 8;
constexpr unsigned kFlag24Bit = 16;

constexpr std::uint32_t kOnRoad = 1;
constexpr std::uint32_t kNotOnRoad = 2;

bool bit(std::uint64_t flags, unsigned n) { return ((flags >> n) & 1u) != 0; }

template <std::size_t N>
std::uint32_t lookUp(const std::array<std::uint32_t, N>& table, std::uint32_t code, std::uint32_t other)
{
    return code < table.size() ? table[code] : other;
}

// Starts from the last byte, the most significant: the bytes 0x34, 0x12 give 0x1234. `count` may
// be at most 4, as more would shift the upper bytes out of the result.
std::uint32_t littleEndian(const std::uint8_t* bytes, std::size_t count)
{
    std::uint32_t value = 0;
    for (std::size_t i = count; i > 0; --i) {
        value = (value << 8) | bytes[i - 1];
    }
    return value;
}

/// Whole metres of a distance in centimetres, truncated toward zero.
float wholeMetres(std::int64_t centimetres)
{
    return static_cast<float>(centimetres / 100);
}

}  // namespace

std::uint32_t toMapInfoStatus22(std::uint32_t laneCode) { return lookUp(kStatus22, laneCode, kStatus22Other); }
std::uint32_t toMapInfoStatus25(std::uint32_t laneCode) { return lookUp(kStatus25, laneCode, kStatus25Other); }

void convertLinkAttributes(DT_posMapInfo_struct& record, const std::optional<std::uint64_t>& attributeFlags)
{
    // Without stored flags the three link flags are not written, which keeps unknown apart from
    // false.
    if (!attributeFlags) {
        record.mapInfoStatus21 = MapInfoStatus21{kLinkUnknown};
        return;
    }
    const std::uint64_t flags = *attributeFlags;
    record.mapInfoStatus21 = MapInfoStatus21{bit(flags, kStatus21Bit) ? kLinkFlagged : kLinkPlain};
    record.mapInfoFlag15 = bit(flags, kFlag15Bit);
    record.mapInfoFlag23 = bit(flags, kFlag23Bit);
    record.mapInfoFlag24 = bit(flags, kFlag24Bit);
}

void convertLaneInfo(DT_posMapInfo_struct& record, const MapMatchedLane& lane)
{
    record.mapInfoFlag1 = true;
    record.mapInfoValue2 = std::uint32_t{lane.laneIndex};
    record.mapInfoValue3 = std::uint32_t{lane.numberOfLanes};
    record.mapInfoValue6 = static_cast<float>(lane.probability);
    record.mapInfoValue8 = std::uint32_t{lane.laneGroupId};
    record.mapInfoValue7 = std::uint32_t{lane.laneGroupId} | std::uint32_t{lane.numberOfLanes};
    record.mapInfoValue12 = wholeMetres(lane.firstDistanceCm);
    record.mapInfoValue13 = wholeMetres(lane.secondDistanceCm);
    record.mapInfoStatus22 = MapInfoStatus22{toMapInfoStatus22(lane.firstElementType)};
    record.mapInfoStatus25 = MapInfoStatus25{toMapInfoStatus25(lane.secondElementType)};
}

void convertOptionalLaneInfo(DT_posMapInfo_struct& record, const std::optional<MapMatchedLane>& lane)
{
    if (lane) {
        convertLaneInfo(record, *lane);
    } else {
        // Only the flag is written here; the lane values are left as they were.
        record.mapInfoFlag1 = false;
    }
}

DT_posMapInfo_struct convertMapInfo(const MapMatchedCandidate& candidate)
{
    DT_posMapInfo_struct record;
    // Preset so that a record without lane information still carries 1; `convertLaneInfo`
    // overwrites it.
    record.mapInfoStatus25 = MapInfoStatus25{kStatus25Other};
    if (const auto& link = candidate.link) {
        // Bytes 0 to 3 of the six-byte link id make the lower part and bytes 4 and 5 the upper;
        // the four-byte domain id is split into two halves of two bytes.
        record.linkIdUpper = littleEndian(link->linkId.data() + 4, 2);
        record.linkIdLower = littleEndian(link->linkId.data(), 4);
        record.domainIdUpper = littleEndian(link->domainId.data() + 2, 2);
        record.domainIdLower = littleEndian(link->domainId.data(), 2);
        record.mapInfoStatus28 = MapInfoStatus28{link->startToEnd ? 1u : 2u};
        // Divided as float and then widened, so 1234 cm becomes the float nearest to 12.34, not
        // the double.
        record.mapInfoDistance = static_cast<double>(static_cast<float>(link->distFromStartCm) / 100.0f);
        convertLinkAttributes(record, link->attributeFlags);
    }
    if (candidate.onRoad) {
        record.roadStatus = RoadStatus{kOnRoad};
        convertOptionalLaneInfo(record, candidate.lane);
    } else {
        record.roadStatus = RoadStatus{kNotOnRoad};
        // Off the road, 3 replaces only an absent or unknown (4) link status; a 1 or 2 read from
        // stored flags is kept.
        if (!record.mapInfoStatus21.has_value() || static_cast<std::uint32_t>(*record.mapInfoStatus21) == kLinkUnknown) {
            record.mapInfoStatus21 = MapInfoStatus21{kOffRoad};
        }
        // The lane part of an off-road candidate is not used, even when there is one.
        record.mapInfoFlag1 = false;
    }
    const std::uint64_t t =
        timeutils::timeutils::getInstance()->expandTimeMs(static_cast<std::uint32_t>(candidate.timeStampMs));
    setPreciseLocalTimeUnsigned(record, t);
    return record;
}

}  // namespace pos::output
