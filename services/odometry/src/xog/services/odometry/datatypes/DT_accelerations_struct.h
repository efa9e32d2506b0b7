// The record of the odometry field `accelerations` with its TLV member table.
#pragma once

#include "xog/services/common/tlv/TlvLayout.h"

#include <cstdint>
#include <optional>

namespace xog::services::odometry::datatypes {

namespace tlv = xog::services::common::tlv;

// No enumerators are declared, yet the fixed underlying type lets it hold any 32-bit value, so
// unknown numbers survive decoding and are judged by the user.
enum class DT_accelerations_accelerationType_enum : std::uint32_t {};
enum class DT_accelerations_confidence_enum : std::uint32_t {};

/// One acceleration of the vehicle, by type.
struct DT_accelerations_struct {
    // Each member is optional, so an absent one stays distinct from one that is 0; readers have to
    // test before dereferencing.
    std::optional<DT_accelerations_accelerationType_enum> accelerationType;  // 0
    std::optional<std::uint64_t> timestamp;                                  // 1
    std::optional<float> acceleration;                                       // 2
    std::optional<float> accelerationVariance;                               // 3
    std::optional<DT_accelerations_confidence_enum> confidence;              // 4
};

// The unnamed parameter carries no data; its type alone selects the table of this record.
constexpr auto tlvLayout(tlv::Layout<DT_accelerations_struct>)
{
    using tlv::member;
    using tlv::members;
    using tlv::tag;
    // The second argument of tag() is the member's number, the same as in the trailing comments
    // above, and has to be unique within the record.
    return members(member(&DT_accelerations_struct::accelerationType, tag(2, 0)),
                   member(&DT_accelerations_struct::timestamp, tag(3, 1)),
                   member(&DT_accelerations_struct::acceleration, tag(2, 2)),
                   member(&DT_accelerations_struct::accelerationVariance, tag(2, 3)),
                   member(&DT_accelerations_struct::confidence, tag(2, 4)));
}

/// The event index of field `accelerations`.
inline constexpr std::uint16_t kAccelerationsEventIndex = 0;

}  // namespace xog::services::odometry::datatypes
