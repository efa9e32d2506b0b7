// The record of the odometry field `additionalVehicleMotionInformations` with its TLV member table.
#pragma once

#include "xog/services/common/tlv/TlvLayout.h"

#include <cstdint>
#include <optional>

namespace xog::services::odometry::datatypes {

namespace tlv = xog::services::common::tlv;

// The enum has no enumerators: its fixed 32-bit underlying type lets it hold whatever number
// arrives, so unknown codes survive decoding. Reading the number takes a static_cast to
// std::uint32_t.
enum class DT_additionalVehicleMotionInformations_drivDirProbConfidence_enum : std::uint32_t {};
enum class DT_additionalVehicleMotionInformations_standingProbConfidence_enum : std::uint32_t {};

/// The driving-direction and standstill probabilities.
struct DT_additionalVehicleMotionInformations_struct {
    // An empty optional means the member was absent from the payload, which differs from a
    // received 0. The trailing numbers are the data IDs and must agree with the tags in tlvLayout.
    std::optional<std::uint64_t> timestamp;                                                                    // 0
    std::optional<float> drivDirProb;                                                                          // 1
    std::optional<DT_additionalVehicleMotionInformations_drivDirProbConfidence_enum> drivDirProbConfidence;    // 2
    std::optional<float> standingProb;                                                                         // 3
    std::optional<DT_additionalVehicleMotionInformations_standingProbConfidence_enum> standingProbConfidence;  // 4
};

// The parameter is unnamed because its type alone selects the overload. Argument-dependent lookup
// can find it through the record type, so it belongs in the record's namespace.
constexpr auto tlvLayout(tlv::Layout<DT_additionalVehicleMotionInformations_struct>)
{
    using tlv::member;
    using tlv::members;
    using tlv::tag;
    // The first argument of tag is the wire type and has to fit the member's width: 3 for the
    // 8-byte timestamp, 2 for 4-byte floats and enums. The second is the data ID, so tag(2, 1) has
    // the value 0x2001.
    return members(member(&DT_additionalVehicleMotionInformations_struct::timestamp, tag(3, 0)),
                   member(&DT_additionalVehicleMotionInformations_struct::drivDirProb, tag(2, 1)),
                   member(&DT_additionalVehicleMotionInformations_struct::drivDirProbConfidence, tag(2, 2)),
                   member(&DT_additionalVehicleMotionInformations_struct::standingProb, tag(2, 3)),
                   member(&DT_additionalVehicleMotionInformations_struct::standingProbConfidence, tag(2, 4)));
}

/// The event index of field `additionalVehicleMotionInformations`.
inline constexpr std::uint16_t kAdditionalVehicleMotionInformationsEventIndex = 1;

}  // namespace xog::services::odometry::datatypes
