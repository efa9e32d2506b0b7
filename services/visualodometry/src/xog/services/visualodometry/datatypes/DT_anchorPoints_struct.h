// The record of the visual-odometry field `anchorPoints` with its TLV member table.
#pragma once

#include "xog/services/common/tlv/TlvLayout.h"

#include <cstdint>
#include <optional>

namespace xog::services::visualodometry::datatypes {

namespace tlv = xog::services::common::tlv;

// The enums here name no enumerators, but the fixed std::uint32_t base lets them hold any 32-bit
// value, so a number the program has no name for is kept unchanged. Read one with
// static_cast<std::uint32_t>, as the decode test does to get 59 out of value58ValueType. Each enum
// is a type of its own, so storing the ValueType of one value in the member of another does not
// compile.
enum class DT_anchorPoints_value1ValueType_enum : std::uint32_t {};
// Goes with value3, the one value with a ValueType in this record that is an integer and not a
// float.
enum class DT_anchorPoints_value3ValueType_enum : std::uint32_t {};
// Unlike the ValueType enums around it, this is the type of a member that stands alone: enum5 has
// no value beside it.
enum class DT_anchorPoints_enum5_enum : std::uint32_t {};
// From here on the number in the name rises by two, since each value takes an even data id and its
// ValueType the odd id after it: value6 has id 6 and value6ValueType id 7.
enum class DT_anchorPoints_value6ValueType_enum : std::uint32_t {};
enum class DT_anchorPoints_value8ValueType_enum : std::uint32_t {};
enum class DT_anchorPoints_value10ValueType_enum : std::uint32_t {};
enum class DT_anchorPoints_value12ValueType_enum : std::uint32_t {};
enum class DT_anchorPoints_value14ValueType_enum : std::uint32_t {};
enum class DT_anchorPoints_value16ValueType_enum : std::uint32_t {};
enum class DT_anchorPoints_value18ValueType_enum : std::uint32_t {};
enum class DT_anchorPoints_value20ValueType_enum : std::uint32_t {};
enum class DT_anchorPoints_value22ValueType_enum : std::uint32_t {};
enum class DT_anchorPoints_value24ValueType_enum : std::uint32_t {};
enum class DT_anchorPoints_value26ValueType_enum : std::uint32_t {};
enum class DT_anchorPoints_value28ValueType_enum : std::uint32_t {};
enum class DT_anchorPoints_value30ValueType_enum : std::uint32_t {};
enum class DT_anchorPoints_value32ValueType_enum : std::uint32_t {};
enum class DT_anchorPoints_value34ValueType_enum : std::uint32_t {};
enum class DT_anchorPoints_value36ValueType_enum : std::uint32_t {};
enum class DT_anchorPoints_value38ValueType_enum : std::uint32_t {};
enum class DT_anchorPoints_value40ValueType_enum : std::uint32_t {};
enum class DT_anchorPoints_value42ValueType_enum : std::uint32_t {};
enum class DT_anchorPoints_value44ValueType_enum : std::uint32_t {};
enum class DT_anchorPoints_value46ValueType_enum : std::uint32_t {};
enum class DT_anchorPoints_value48ValueType_enum : std::uint32_t {};
enum class DT_anchorPoints_value50ValueType_enum : std::uint32_t {};
enum class DT_anchorPoints_value52ValueType_enum : std::uint32_t {};
enum class DT_anchorPoints_value54ValueType_enum : std::uint32_t {};
enum class DT_anchorPoints_value56ValueType_enum : std::uint32_t {};
// The 58 in the name is the id of the value it belongs to; the ValueType member itself has id 59,
// the highest in the table.
enum class DT_anchorPoints_value58ValueType_enum : std::uint32_t {};

/// One anchor point of the camera's visual odometry.
struct DT_anchorPoints_struct {
    // Each member is an optional, so one that a payload leaves out stays empty and can be told
    // from one sent as zero. Check it before reading with *, which is undefined on an empty
    // optional. The number behind each member is its data id and has to agree with the second
    // argument of its tag in tlvLayout.
    std::optional<std::uint32_t> value0;                                    // 0
    // A value and its ValueType are two separate optionals with tags of their own, here 0x2001 and
    // 0x2002. A record can carry one without the other, so a reader has to check both.
    std::optional<float> value1;                                            // 1
    std::optional<DT_anchorPoints_value1ValueType_enum> value1ValueType;    // 2
    // An unsigned integer among floats. The wire type does not show the difference, because both
    // kinds use tag(2, ...) and four bytes. A wrong type here would decode without an error and
    // give another number: the bits 0x3F800000 are 1.0 as a float but 1065353216 as an integer.
    std::optional<std::uint32_t> value3;                                    // 3
    std::optional<DT_anchorPoints_value3ValueType_enum> value3ValueType;    // 4
    // Takes a single id and so shifts the pairs: value1 and value3 have odd ids, while the values
    // from value6 on have even ones.
    std::optional<DT_anchorPoints_enum5_enum> enum5;                        // 5
    // Ids 6 to 59 form 27 pairs, a float at the even id n and its ValueType at n + 1. Names follow
    // the ids, so putting a pair in the middle would renumber all that follow; a pair at the end
    // would take 60 and 61.
    std::optional<float> value6;                                            // 6
    std::optional<DT_anchorPoints_value6ValueType_enum> value6ValueType;    // 7
    std::optional<float> value8;                                            // 8
    std::optional<DT_anchorPoints_value8ValueType_enum> value8ValueType;    // 9
    std::optional<float> value10;                                           // 10
    std::optional<DT_anchorPoints_value10ValueType_enum> value10ValueType;  // 11
    std::optional<float> value12;                                           // 12
    std::optional<DT_anchorPoints_value12ValueType_enum> value12ValueType;  // 13
    std::optional<float> value14;                                           // 14
    std::optional<DT_anchorPoints_value14ValueType_enum> value14ValueType;  // 15
    std::optional<float> value16;                                           // 16
    std::optional<DT_anchorPoints_value16ValueType_enum> value16ValueType;  // 17
    std::optional<float> value18;                                           // 18
    std::optional<DT_anchorPoints_value18ValueType_enum> value18ValueType;  // 19
    std::optional<float> value20;                                           // 20
    std::optional<DT_anchorPoints_value20ValueType_enum> value20ValueType;  // 21
    std::optional<float> value22;                                           // 22
    std::optional<DT_anchorPoints_value22ValueType_enum> value22ValueType;  // 23
    std::optional<float> value24;                                           // 24
    std::optional<DT_anchorPoints_value24ValueType_enum> value24ValueType;  // 25
    std::optional<float> value26;                                           // 26
    std::optional<DT_anchorPoints_value26ValueType_enum> value26ValueType;  // 27
    std::optional<float> value28;                                           // 28
    std::optional<DT_anchorPoints_value28ValueType_enum> value28ValueType;  // 29
    // Tag 0x201E. In DT_visualPositions_struct data id 30 is the 64-bit timestamp with tag 0x301E,
    // so a data id has a meaning only together with its record type.
    std::optional<float> value30;                                           // 30
    std::optional<DT_anchorPoints_value30ValueType_enum> value30ValueType;  // 31
    std::optional<float> value32;                                           // 32
    std::optional<DT_anchorPoints_value32ValueType_enum> value32ValueType;  // 33
    std::optional<float> value34;                                           // 34
    std::optional<DT_anchorPoints_value34ValueType_enum> value34ValueType;  // 35
    std::optional<float> value36;                                           // 36
    std::optional<DT_anchorPoints_value36ValueType_enum> value36ValueType;  // 37
    std::optional<float> value38;                                           // 38
    std::optional<DT_anchorPoints_value38ValueType_enum> value38ValueType;  // 39
    std::optional<float> value40;                                           // 40
    std::optional<DT_anchorPoints_value40ValueType_enum> value40ValueType;  // 41
    std::optional<float> value42;                                           // 42
    std::optional<DT_anchorPoints_value42ValueType_enum> value42ValueType;  // 43
    std::optional<float> value44;                                           // 44
    std::optional<DT_anchorPoints_value44ValueType_enum> value44ValueType;  // 45
    std::optional<float> value46;                                           // 46
    std::optional<DT_anchorPoints_value46ValueType_enum> value46ValueType;  // 47
    std::optional<float> value48;                                           // 48
    std::optional<DT_anchorPoints_value48ValueType_enum> value48ValueType;  // 49
    std::optional<float> value50;                                           // 50
    std::optional<DT_anchorPoints_value50ValueType_enum> value50ValueType;  // 51
    std::optional<float> value52;                                           // 52
    std::optional<DT_anchorPoints_value52ValueType_enum> value52ValueType;  // 53
    std::optional<float> value54;                                           // 54
    std::optional<DT_anchorPoints_value54ValueType_enum> value54ValueType;  // 55
    std::optional<float> value56;                                           // 56
    std::optional<DT_anchorPoints_value56ValueType_enum> value56ValueType;  // 57
    // The decode test checks only that this member is present. It sends the integer 58 as the four
    // bytes, and read as a float those bits are a tiny number next to zero, not 58.
    std::optional<float> value58;                                           // 58
    std::optional<DT_anchorPoints_value58ValueType_enum> value58ValueType;  // 59
};

// Ties each struct member to its tag. The parameter has no name because only its type matters: it
// tells this overload from the one for DT_visualPositions_struct, which has the same name in the
// same namespace. A member added to the struct but not here has no tag, so neither the tag table
// nor the decoder knows of it.
constexpr auto tlvLayout(tlv::Layout<DT_anchorPoints_struct>)
{
    using tlv::member;
    using tlv::members;
    using tlv::tag;
    // A tag value is the wire type times 0x1000 plus the data id, so tag(2, 0) is 0x2000 and
    // tag(2, 59) is 0x203B. Wire type 2 carries four bytes, the size of each value here. Keep the
    // rows in rising id order: decoding follows it, and a member that arrives after its turn stays
    // absent. The AnchorPointsTable test expects 60 rows without a gap, so a new row at the end
    // also changes that count.
    return members(member(&DT_anchorPoints_struct::value0, tag(2, 0)),
                   member(&DT_anchorPoints_struct::value1, tag(2, 1)),
                   member(&DT_anchorPoints_struct::value1ValueType, tag(2, 2)),
                   member(&DT_anchorPoints_struct::value3, tag(2, 3)),
                   member(&DT_anchorPoints_struct::value3ValueType, tag(2, 4)),
                   member(&DT_anchorPoints_struct::enum5, tag(2, 5)),
                   member(&DT_anchorPoints_struct::value6, tag(2, 6)),
                   member(&DT_anchorPoints_struct::value6ValueType, tag(2, 7)),
                   member(&DT_anchorPoints_struct::value8, tag(2, 8)),
                   member(&DT_anchorPoints_struct::value8ValueType, tag(2, 9)),
                   member(&DT_anchorPoints_struct::value10, tag(2, 10)),
                   member(&DT_anchorPoints_struct::value10ValueType, tag(2, 11)),
                   member(&DT_anchorPoints_struct::value12, tag(2, 12)),
                   member(&DT_anchorPoints_struct::value12ValueType, tag(2, 13)),
                   member(&DT_anchorPoints_struct::value14, tag(2, 14)),
                   member(&DT_anchorPoints_struct::value14ValueType, tag(2, 15)),
                   member(&DT_anchorPoints_struct::value16, tag(2, 16)),
                   member(&DT_anchorPoints_struct::value16ValueType, tag(2, 17)),
                   member(&DT_anchorPoints_struct::value18, tag(2, 18)),
                   member(&DT_anchorPoints_struct::value18ValueType, tag(2, 19)),
                   member(&DT_anchorPoints_struct::value20, tag(2, 20)),
                   member(&DT_anchorPoints_struct::value20ValueType, tag(2, 21)),
                   member(&DT_anchorPoints_struct::value22, tag(2, 22)),
                   member(&DT_anchorPoints_struct::value22ValueType, tag(2, 23)),
                   member(&DT_anchorPoints_struct::value24, tag(2, 24)),
                   member(&DT_anchorPoints_struct::value24ValueType, tag(2, 25)),
                   member(&DT_anchorPoints_struct::value26, tag(2, 26)),
                   member(&DT_anchorPoints_struct::value26ValueType, tag(2, 27)),
                   member(&DT_anchorPoints_struct::value28, tag(2, 28)),
                   member(&DT_anchorPoints_struct::value28ValueType, tag(2, 29)),
                   member(&DT_anchorPoints_struct::value30, tag(2, 30)),
                   member(&DT_anchorPoints_struct::value30ValueType, tag(2, 31)),
                   member(&DT_anchorPoints_struct::value32, tag(2, 32)),
                   member(&DT_anchorPoints_struct::value32ValueType, tag(2, 33)),
                   member(&DT_anchorPoints_struct::value34, tag(2, 34)),
                   member(&DT_anchorPoints_struct::value34ValueType, tag(2, 35)),
                   member(&DT_anchorPoints_struct::value36, tag(2, 36)),
                   member(&DT_anchorPoints_struct::value36ValueType, tag(2, 37)),
                   member(&DT_anchorPoints_struct::value38, tag(2, 38)),
                   member(&DT_anchorPoints_struct::value38ValueType, tag(2, 39)),
                   member(&DT_anchorPoints_struct::value40, tag(2, 40)),
                   member(&DT_anchorPoints_struct::value40ValueType, tag(2, 41)),
                   member(&DT_anchorPoints_struct::value42, tag(2, 42)),
                   member(&DT_anchorPoints_struct::value42ValueType, tag(2, 43)),
                   member(&DT_anchorPoints_struct::value44, tag(2, 44)),
                   member(&DT_anchorPoints_struct::value44ValueType, tag(2, 45)),
                   member(&DT_anchorPoints_struct::value46, tag(2, 46)),
                   member(&DT_anchorPoints_struct::value46ValueType, tag(2, 47)),
                   member(&DT_anchorPoints_struct::value48, tag(2, 48)),
                   member(&DT_anchorPoints_struct::value48ValueType, tag(2, 49)),
                   member(&DT_anchorPoints_struct::value50, tag(2, 50)),
                   member(&DT_anchorPoints_struct::value50ValueType, tag(2, 51)),
                   member(&DT_anchorPoints_struct::value52, tag(2, 52)),
                   member(&DT_anchorPoints_struct::value52ValueType, tag(2, 53)),
                   member(&DT_anchorPoints_struct::value54, tag(2, 54)),
                   member(&DT_anchorPoints_struct::value54ValueType, tag(2, 55)),
                   member(&DT_anchorPoints_struct::value56, tag(2, 56)),
                   member(&DT_anchorPoints_struct::value56ValueType, tag(2, 57)),
                   member(&DT_anchorPoints_struct::value58, tag(2, 58)),
                   member(&DT_anchorPoints_struct::value58ValueType, tag(2, 59)));
}

/// The event index of field `anchorPoints`.
inline constexpr std::uint16_t kAnchorPointsEventIndex = 0;

}  // namespace xog::services::visualodometry::datatypes
