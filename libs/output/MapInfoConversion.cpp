#include "output/MapInfoConversion.h"

#include "hybridmap/store/LinkDatabaseAccessor.h"
#include "timeutils/timeutils.h"
#include "xog/services/positioning/datatypes/PreciseLocalTime.h"

#include <array>

namespace {

using namespace xog::services::positioning::datatypes;
using zel::nav::middleware::interface::types::routing::BasicLink;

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

std::uint32_t littleEndian(const std::uint8_t* bytes, std::size_t count)
{
    std::uint32_t value = 0;
    for (std::size_t i = count; i > 0; --i) {
        value = (value << 8) | bytes[i - 1];
    }
    return value;
}

/// Whole metres of a distance in centimetres, truncated toward zero.
float wholeMetres(const zel::common::units::Distance& distance)
{
    return static_cast<float>(distance.getCount() / 100);
}

}  // namespace

std::uint32_t toMapInfoStatus22(std::uint32_t laneCode) { return lookUp(kStatus22, laneCode, kStatus22Other); }
std::uint32_t toMapInfoStatus25(std::uint32_t laneCode) { return lookUp(kStatus25, laneCode, kStatus25Other); }

std::optional<BasicLink> lookupLifetimeLink(hybridmap::Lifetime& lifetime,
                                            const zel::nav::middleware::interface::types::routing::GlobalLinkId& id)
{
    if (!lifetime.touch(id) || lifetime.accessor() == nullptr) {
        return std::nullopt;
    }
    return hybridmap::findBasicLink(*lifetime.accessor(), id);
}

void convertLinkAttributes(DT_posMapInfo_struct& record, const std::optional<BasicLink>& link)
{
    if (!link) {
        record.mapInfoStatus21 = MapInfoStatus21{kLinkUnknown};
        return;
    }
    const std::uint64_t flags = link->attributeFlags;
    record.mapInfoStatus21 = MapInfoStatus21{bit(flags, kStatus21Bit) ? kLinkFlagged : kLinkPlain};
    record.mapInfoFlag15 = bit(flags, kFlag15Bit);
    record.mapInfoFlag23 = bit(flags, kFlag23Bit);
    record.mapInfoFlag24 = bit(flags, kFlag24Bit);
}

void convertLaneInfo(DT_posMapInfo_struct& record, const CandidateLaneData& lane)
{
    record.mapInfoFlag1 = true;
    record.mapInfoValue2 = std::uint32_t{lane.LaneIndex};
    record.mapInfoValue3 = std::uint32_t{lane.NumberOfLanes};
    record.mapInfoValue6 = static_cast<float>(lane.probability);
    record.mapInfoValue8 = std::uint32_t{lane.LaneGroupId};
    record.mapInfoValue7 = std::uint32_t{lane.LaneGroupId} | std::uint32_t{lane.NumberOfLanes};
    record.mapInfoValue12 = wholeMetres(lane.firstDistance);
    record.mapInfoValue13 = wholeMetres(lane.secondDistance);
    record.mapInfoStatus22 = MapInfoStatus22{toMapInfoStatus22(lane.firstElementType)};
    record.mapInfoStatus25 = MapInfoStatus25{toMapInfoStatus25(lane.secondElementType)};
}

void convertOptionalLaneInfo(DT_posMapInfo_struct& record, const CandidateLaneData& lane)
{
    if (lane.laneDataValid != 0) {
        convertLaneInfo(record, lane);
    } else {
        record.mapInfoFlag1 = false;
    }
}

DT_posMapInfo_struct convertMapInfo(const zel::nav::sdk::positioning::PositionCandidate& candidate,
                                    hybridmap::Lifetime& lifetime)
{
    DT_posMapInfo_struct record;
    record.mapInfoStatus25 = MapInfoStatus25{kStatus25Other};
    const auto& id = candidate.linkId;
    if (id.domainId.isValid()) {
        record.linkIdUpper = littleEndian(id.linkId.data() + 4, 2);
        record.linkIdLower = littleEndian(id.linkId.data(), 4);
        record.domainIdUpper = littleEndian(id.domainId.data() + 2, 2);
        record.domainIdLower = littleEndian(id.domainId.data(), 2);
        record.mapInfoStatus28 = MapInfoStatus28{candidate.startToEnd != 0 ? 1u : 2u};
        record.mapInfoDistance =
            static_cast<double>(static_cast<float>(candidate.distFromStartOfLink.getCount()) / 100.0f);
        convertLinkAttributes(record, lookupLifetimeLink(lifetime, id));
    }
    if (candidate.onRoad != 0) {
        record.roadStatus = RoadStatus{kOnRoad};
        convertOptionalLaneInfo(record, candidate.laneData);
    } else {
        record.roadStatus = RoadStatus{kNotOnRoad};
        if (!record.mapInfoStatus21.has_value() || static_cast<std::uint32_t>(*record.mapInfoStatus21) == kLinkUnknown) {
            record.mapInfoStatus21 = MapInfoStatus21{kOffRoad};
        }
        record.mapInfoFlag1 = false;
    }
    const std::uint64_t t = timeutils::getInstance()->expandTimeMs(static_cast<std::uint32_t>(candidate.timeStamp));
    setPreciseLocalTimeUnsigned(record, t);
    return record;
}
