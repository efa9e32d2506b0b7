// The record of the lane-markings field `lines` (one camera lane-marking line) with its TLV member table.
#pragma once

#include "xog/services/common/tlv/TlvLayout.h"

#include <cstdint>
#include <optional>

namespace xog::services::lanemarkings::datatypes {

namespace tlv = xog::services::common::tlv;

// These enums name no values, but their fixed underlying type lets them hold any 32-bit number, so
// an unfamiliar value from the wire is kept as it is. Being separate types, they also stop one
// qualifier from being assigned to another by mistake; reading the number takes a static_cast.
enum class DT_lines_category1_enum : std::uint32_t {};
enum class DT_lines_value1Qualifier_enum : std::uint32_t {};
enum class DT_lines_value2Qualifier_enum : std::uint32_t {};
enum class DT_lines_value3Qualifier_enum : std::uint32_t {};
enum class DT_lines_value4Qualifier_enum : std::uint32_t {};
enum class DT_lines_value5Qualifier_enum : std::uint32_t {};
enum class DT_lines_category2_enum : std::uint32_t {};
enum class DT_lines_value6Qualifier_enum : std::uint32_t {};
enum class DT_lines_value7Qualifier_enum : std::uint32_t {};
enum class DT_lines_value8Qualifier_enum : std::uint32_t {};
enum class DT_lines_category3_enum : std::uint32_t {};

/// One lane-marking line seen by the camera; a value counts when its qualifier is 4.
struct DT_lines_struct {
    // The number after each member is the id in its tag. A member missing from the payload stays
    // empty, so check it before dereferencing; an empty optional is not the same as a zero value.
    std::optional<DT_lines_category1_enum> category1;              // 0
    std::optional<float> value1;                                   // 1
    // Each qualifier directly follows the value it belongs to, with the next id: value1 has id 1
    // and value1Qualifier id 2.
    std::optional<DT_lines_value1Qualifier_enum> value1Qualifier;  // 2
    std::optional<float> value2;                                   // 3
    std::optional<DT_lines_value2Qualifier_enum> value2Qualifier;  // 4
    std::optional<float> value3;                                   // 5
    std::optional<DT_lines_value3Qualifier_enum> value3Qualifier;  // 6
    std::optional<float> value4;                                   // 7
    std::optional<DT_lines_value4Qualifier_enum> value4Qualifier;  // 8
    std::optional<float> value5;                                   // 9
    std::optional<DT_lines_value5Qualifier_enum> value5Qualifier;  // 10
    std::optional<DT_lines_category2_enum> category2;              // 11
    std::optional<float> value6;                                   // 12
    std::optional<DT_lines_value6Qualifier_enum> value6Qualifier;  // 13
    // value7 and value8 are the only doubles; their eight bytes need a different wire type from
    // the four-byte members.
    std::optional<double> value7;                                  // 14
    std::optional<DT_lines_value7Qualifier_enum> value7Qualifier;  // 15
    std::optional<double> value8;                                  // 16
    std::optional<DT_lines_value8Qualifier_enum> value8Qualifier;  // 17
    // Has no qualifier of its own, and the full 32-bit range is legal, 0xFFFFFFFF included.
    std::optional<std::uint32_t> value9;                           // 18
    std::optional<DT_lines_category3_enum> category3;              // 19
};

// The unnamed parameter carries no data; its type only selects this overload for DT_lines_struct.
// A member added to the struct needs an entry here too, since the codec knows members only through
// this table.
constexpr auto tlvLayout(tlv::Layout<DT_lines_struct>)
{
    using tlv::member;
    using tlv::members;
    using tlv::tag;
    // tag() takes the wire type and then the id, and joins them with the type in the top four
    // bits: tag(2, 1) is 0x2001 and tag(3, 14) is 0x300E. Type 2 goes with the 32-bit members,
    // type 3 with the doubles. The type has to fit the member, because a payload whose type
    // differs, such as 0x200E for value7, is refused with an error. Ids and types are the wire
    // format, so changing one breaks the exchange with a sender that keeps the old one.
    return members(member(&DT_lines_struct::category1, tag(2, 0)),
                   member(&DT_lines_struct::value1, tag(2, 1)),
                   member(&DT_lines_struct::value1Qualifier, tag(2, 2)),
                   member(&DT_lines_struct::value2, tag(2, 3)),
                   member(&DT_lines_struct::value2Qualifier, tag(2, 4)),
                   member(&DT_lines_struct::value3, tag(2, 5)),
                   member(&DT_lines_struct::value3Qualifier, tag(2, 6)),
                   member(&DT_lines_struct::value4, tag(2, 7)),
                   member(&DT_lines_struct::value4Qualifier, tag(2, 8)),
                   member(&DT_lines_struct::value5, tag(2, 9)),
                   member(&DT_lines_struct::value5Qualifier, tag(2, 10)),
                   member(&DT_lines_struct::category2, tag(2, 11)),
                   member(&DT_lines_struct::value6, tag(2, 12)),
                   member(&DT_lines_struct::value6Qualifier, tag(2, 13)),
                   member(&DT_lines_struct::value7, tag(3, 14)),
                   member(&DT_lines_struct::value7Qualifier, tag(2, 15)),
                   member(&DT_lines_struct::value8, tag(3, 16)),
                   member(&DT_lines_struct::value8Qualifier, tag(2, 17)),
                   member(&DT_lines_struct::value9, tag(2, 18)),
                   member(&DT_lines_struct::category3, tag(2, 19)));
}

/// The event index of field `lines`.
inline constexpr std::uint16_t kLinesEventIndex = 0;

}  // namespace xog::services::lanemarkings::datatypes
