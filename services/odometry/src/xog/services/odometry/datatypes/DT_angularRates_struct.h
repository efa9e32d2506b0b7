// The record of the odometry field `angularRates` with its TLV member table.
#pragma once

#include "xog/services/common/tlv/TlvLayout.h"

#include <cstdint>
#include <optional>

namespace xog::services::odometry::datatypes {

namespace tlv = xog::services::common::tlv;

enum class DT_angularRates_angularRateType_enum : std::uint32_t {};
enum class DT_angularRates_confidence_enum : std::uint32_t {};

/// One angular rate of the vehicle, by type (0: the yaw rate).
struct DT_angularRates_struct {
    std::optional<DT_angularRates_angularRateType_enum> angularRateType;  // 0
    std::optional<std::uint64_t> timestamp;                               // 1
    std::optional<float> angularRate;                                     // 2
    std::optional<float> angularRateVariance;                             // 3
    std::optional<DT_angularRates_confidence_enum> confidence;            // 4
};

constexpr auto tlvLayout(tlv::Layout<DT_angularRates_struct>)
{
    using tlv::member;
    using tlv::members;
    using tlv::tag;
    return members(member(&DT_angularRates_struct::angularRateType, tag(2, 0)),
                   member(&DT_angularRates_struct::timestamp, tag(3, 1)),
                   member(&DT_angularRates_struct::angularRate, tag(2, 2)),
                   member(&DT_angularRates_struct::angularRateVariance, tag(2, 3)),
                   member(&DT_angularRates_struct::confidence, tag(2, 4)));
}

/// The event index of field `angularRates`.
inline constexpr std::uint16_t kAngularRatesEventIndex = 2;

}  // namespace xog::services::odometry::datatypes
