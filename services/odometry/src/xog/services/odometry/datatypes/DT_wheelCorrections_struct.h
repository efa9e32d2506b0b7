// The record of the odometry field `wheelCorrections` with its TLV member table.
#pragma once

#include "xog/services/common/tlv/TlvLayout.h"

#include <cstdint>
#include <optional>

namespace xog::services::odometry::datatypes {

namespace tlv = xog::services::common::tlv;

// Each qualifier has its own type although all six share the same underlying type, so the compiler
// rejects assigning one qualifier to another. None lists enumerators, so every 32-bit value is
// representable.
enum class DT_wheelCorrections_qualifier1_enum : std::uint32_t {};
enum class DT_wheelCorrections_qualifier2_enum : std::uint32_t {};
enum class DT_wheelCorrections_qualifier3_enum : std::uint32_t {};
enum class DT_wheelCorrections_qualifier4_enum : std::uint32_t {};
enum class DT_wheelCorrections_qualifier5_enum : std::uint32_t {};
enum class DT_wheelCorrections_qualifier6_enum : std::uint32_t {};

/// The wheel corrections and their qualifiers.
struct DT_wheelCorrections_struct {
    std::optional<std::uint64_t> timestamp;                         // 0
    std::optional<float> correction1;                               // 1
    std::optional<float> correction2;                               // 2
    std::optional<float> correction3;                               // 3
    std::optional<float> correction4;                               // 4
    // A single byte, unlike the four float corrections before it, so its tag has wire type 0 and
    // its values run from 0 to 255.
    std::optional<std::uint8_t> correction5;                        // 5
    // The qualifiers start after all of the first five corrections, so a qualifier's data ID is
    // not its number: qualifier1 has ID 6 and qualifier5 has ID 10.
    std::optional<DT_wheelCorrections_qualifier1_enum> qualifier1;  // 6
    std::optional<DT_wheelCorrections_qualifier2_enum> qualifier2;  // 7
    std::optional<DT_wheelCorrections_qualifier3_enum> qualifier3;  // 8
    std::optional<DT_wheelCorrections_qualifier4_enum> qualifier4;  // 9
    std::optional<DT_wheelCorrections_qualifier5_enum> qualifier5;  // 10
    // Two bytes wide, hence wire type 1. It sits between qualifier5 and qualifier6, which breaks
    // the grouping above; moving it beside the other corrections would not change its data ID,
    // which stays 11.
    std::optional<std::uint16_t> correction6;                       // 11
    std::optional<DT_wheelCorrections_qualifier6_enum> qualifier6;  // 12
};

// Pairs every member with its tag at compile time. A member added to the struct but not listed
// here has no tag, so the table gives the decoder nothing to match it with.
constexpr auto tlvLayout(tlv::Layout<DT_wheelCorrections_struct>)
{
    using tlv::member;
    using tlv::members;
    using tlv::tag;
    // All four fixed-width wire types occur here: 0 for one byte, 1 for two, 2 for four and 3 for
    // eight. The data ID fills the low bits, so tag(1, 11) has the value 0x100B and tag(2, 12) has
    // 0x200C.
    return members(member(&DT_wheelCorrections_struct::timestamp, tag(3, 0)),
                   member(&DT_wheelCorrections_struct::correction1, tag(2, 1)),
                   member(&DT_wheelCorrections_struct::correction2, tag(2, 2)),
                   member(&DT_wheelCorrections_struct::correction3, tag(2, 3)),
                   member(&DT_wheelCorrections_struct::correction4, tag(2, 4)),
                   member(&DT_wheelCorrections_struct::correction5, tag(0, 5)),
                   member(&DT_wheelCorrections_struct::qualifier1, tag(2, 6)),
                   member(&DT_wheelCorrections_struct::qualifier2, tag(2, 7)),
                   member(&DT_wheelCorrections_struct::qualifier3, tag(2, 8)),
                   member(&DT_wheelCorrections_struct::qualifier4, tag(2, 9)),
                   member(&DT_wheelCorrections_struct::qualifier5, tag(2, 10)),
                   member(&DT_wheelCorrections_struct::correction6, tag(1, 11)),
                   member(&DT_wheelCorrections_struct::qualifier6, tag(2, 12)));
}

/// The event index of field `wheelCorrections`.
inline constexpr std::uint16_t kWheelCorrectionsEventIndex = 6;

}  // namespace xog::services::odometry::datatypes
