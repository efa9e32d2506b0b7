// The record of the odometry field `speeds` with its TLV member table.
#pragma once

#include "xog/services/common/tlv/TlvLayout.h"

#include <cstdint>
#include <optional>

namespace xog::services::odometry::datatypes {

namespace tlv = xog::services::common::tlv;

enum class DT_speeds_speedType_enum : std::uint32_t {};
enum class DT_speeds_confidence_enum : std::uint32_t {};

/// One speed of the vehicle, by type.
struct DT_speeds_struct {
    std::optional<DT_speeds_speedType_enum> speedType;    // 0
    std::optional<float> speed;                           // 1
    std::optional<DT_speeds_confidence_enum> confidence;  // 2
    std::optional<std::uint64_t> timestamp;               // 3
};

constexpr auto tlvLayout(tlv::Layout<DT_speeds_struct>)
{
    using tlv::member;
    using tlv::members;
    using tlv::tag;
    return members(member(&DT_speeds_struct::speedType, tag(2, 0)),
                   member(&DT_speeds_struct::speed, tag(2, 1)),
                   member(&DT_speeds_struct::confidence, tag(2, 2)),
                   member(&DT_speeds_struct::timestamp, tag(3, 3)));
}

/// The event index of field `speeds`.
inline constexpr std::uint16_t kSpeedsEventIndex = 4;

}  // namespace xog::services::odometry::datatypes
