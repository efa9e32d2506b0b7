// One lane of a lane group as the map provider converts it: kind, type record, numbers, geometry
// and attributes. Members without a documented role carry the provider's fixed values.
#ifndef ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_LANE_LANEINFO_H
#define ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_LANE_LANEINFO_H

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "zel/nav/middleware/interface/types/lane/ShapePoint.h"
#include "zel/nav/middleware/interface/types/routing/extended/ValidityRange.h"

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types { namespace lane {

/// The 20 bytes after a lane's kind, in member order: type code, sub code, 4 spare bytes, 8 spare
/// bytes, lane type, type flag, lane-group range start and end (16-bit, little-endian).
using LaneTypeRecord = std::array<std::uint8_t, 20>;

struct LaneInfo {
    std::int32_t laneKind = 5;
    // The type record.
    std::uint8_t laneTypeCode = 4;
    std::uint8_t laneSubCode = 0;
    std::array<std::uint8_t, 4> typeSpare{};
    std::uint64_t typeSpare64 = 0;
    std::uint8_t laneType = 6;
    std::uint8_t laneTypeFlag = 4;
    std::uint16_t laneGroupRangeStart = 0;
    std::uint16_t laneGroupRangeEnd = 0;
    // Members the provider fills with fixed values.
    std::array<std::uint8_t, 8> spare1{};
    std::vector<std::uint8_t> spareList1;
    std::uint8_t spareCode1 = 11;
    std::uint8_t spareCode2 = 0;
    std::array<std::uint8_t, 4> spare2{};
    std::array<std::uint8_t, 8> spare3{};
    std::vector<std::shared_ptr<void>> spareList2;
    // Identity and geometry.
    std::uint16_t laneNumber = 0;
    std::uint16_t oppositeLaneNumber = 0;
    std::uint8_t geometryKind = 0;
    std::vector<ShapePoint> geometry;
    std::int32_t float2Value = 65535;
    std::uint8_t spareCode3 = 0;
    // Attributes.
    std::uint8_t hasHovRange = 0;
    std::uint8_t hovRangeKind = 0;
    std::uint16_t hovStartIndex = 0;
    std::uint16_t hovEndIndex = 0;
    float hovStartFraction = 0.0f;
    float hovEndFraction = 0.0f;
    std::uint8_t spareCode4 = 1;
    std::uint64_t spare64 = 0;
    std::uint8_t spareCode5 = 0;
    std::uint64_t laneAttributeFlags = 0;
    std::uint32_t spare32 = 0;
    std::int32_t spareValue = 3;
    routing::extended::ValidityRange<unsigned short> spareRange;
    std::shared_ptr<void> sparePointer;
    std::vector<std::uint8_t> spareList3;
    std::uint8_t spareCode6 = 0;

    /// The 20-byte type record of the members laneTypeCode to laneGroupRangeEnd.
    LaneTypeRecord getTypeRecord() const;
};

}  // namespace lane
}}}}}  // namespace zel::nav::middleware::interface::types

#endif
