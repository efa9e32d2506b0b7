// The record of the odometry field `velocities` with its TLV member table.
#pragma once

#include "xog/services/common/tlv/TlvLayout.h"

#include <cstdint>
#include <optional>

namespace xog::services::odometry::datatypes {

namespace tlv = xog::services::common::tlv;

enum class DT_velocities_velocityType_enum : std::uint32_t {};
enum class DT_velocities_confidence_enum : std::uint32_t {};

/// One velocity of the vehicle, by type (0: the longitudinal velocity).
struct DT_velocities_struct {
    std::optional<DT_velocities_velocityType_enum> velocityType;  // 0
    std::optional<std::uint64_t> timestamp;                       // 1
    std::optional<float> velocity;                                // 2
    std::optional<float> velocityVariance;                        // 3
    std::optional<DT_velocities_confidence_enum> confidence;      // 4
};

constexpr auto tlvLayout(tlv::Layout<DT_velocities_struct>)
{
    using tlv::member;
    using tlv::members;
    using tlv::tag;
    return members(member(&DT_velocities_struct::velocityType, tag(2, 0)),
                   member(&DT_velocities_struct::timestamp, tag(3, 1)),
                   member(&DT_velocities_struct::velocity, tag(2, 2)),
                   member(&DT_velocities_struct::velocityVariance, tag(2, 3)),
                   member(&DT_velocities_struct::confidence, tag(2, 4)));
}

/// The event index of field `velocities`.
inline constexpr std::uint16_t kVelocitiesEventIndex = 5;

}  // namespace xog::services::odometry::datatypes
