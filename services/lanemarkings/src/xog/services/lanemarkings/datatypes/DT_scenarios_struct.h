// The record of the lane-markings field `scenarios` with its TLV member table.
#pragma once

#include "xog/services/common/tlv/TlvLayout.h"

#include <cstdint>
#include <optional>

namespace xog::services::lanemarkings::datatypes {

namespace tlv = xog::services::common::tlv;

// Without named values, both enums accept any 32-bit number from the wire.
enum class DT_scenarios_category1_enum : std::uint32_t {};
enum class DT_scenarios_category2_enum : std::uint32_t {};

/// The camera's driving scenario: two categories and six flags.
struct DT_scenarios_struct {
    std::optional<DT_scenarios_category1_enum> category1;  // 0
    // Each flag has three states: empty, false and true. `if (s.flag1)` asks whether the flag was
    // sent, `*s.flag1` what it says.
    std::optional<bool> flag1;                             // 1
    std::optional<bool> flag2;                             // 2
    std::optional<bool> flag3;                             // 3
    std::optional<bool> flag4;                             // 4
    std::optional<bool> flag5;                             // 5
    std::optional<bool> flag6;                             // 6
    std::optional<DT_scenarios_category2_enum> category2;  // 7
};

// Chosen by its parameter type alone; the argument is not read.
constexpr auto tlvLayout(tlv::Layout<DT_scenarios_struct>)
{
    using tlv::member;
    using tlv::members;
    using tlv::tag;
    // Flags use wire type 0, so their tags equal their ids, 0x0001 to 0x0006, while the 32-bit
    // categories use type 2 and become 0x2000 and 0x2007. On decoding, a flag takes only the
    // lowest bit of its byte: 0x03 reads as true, 0x02 as false.
    return members(member(&DT_scenarios_struct::category1, tag(2, 0)),
                   member(&DT_scenarios_struct::flag1, tag(0, 1)),
                   member(&DT_scenarios_struct::flag2, tag(0, 2)),
                   member(&DT_scenarios_struct::flag3, tag(0, 3)),
                   member(&DT_scenarios_struct::flag4, tag(0, 4)),
                   member(&DT_scenarios_struct::flag5, tag(0, 5)),
                   member(&DT_scenarios_struct::flag6, tag(0, 6)),
                   member(&DT_scenarios_struct::category2, tag(2, 7)));
}

/// The event index of field `scenarios`.
inline constexpr std::uint16_t kScenariosEventIndex = 1;

}  // namespace xog::services::lanemarkings::datatypes
