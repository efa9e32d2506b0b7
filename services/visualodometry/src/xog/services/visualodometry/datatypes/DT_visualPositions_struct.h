// The record of the visual-odometry field `visualPositions` with its TLV member table.
#pragma once

#include "xog/services/common/tlv/TlvLayout.h"

#include <cstdint>
#include <optional>

namespace xog::services::visualodometry::datatypes {

namespace tlv = xog::services::common::tlv;

// A scoped enum does not turn into an integer by itself, so comparing a ValueType with 4 takes a
// cast, as in static_cast<std::uint32_t>(*p.latitudeValueType) == 4.
enum class DT_visualPositions_enum0_enum : std::uint32_t {};
enum class DT_visualPositions_value1ValueType_enum : std::uint32_t {};
enum class DT_visualPositions_value3ValueType_enum : std::uint32_t {};
enum class DT_visualPositions_headingValueType_enum : std::uint32_t {};
enum class DT_visualPositions_latitudeValueType_enum : std::uint32_t {};
enum class DT_visualPositions_value9ValueType_enum : std::uint32_t {};
enum class DT_visualPositions_value11ValueType_enum : std::uint32_t {};
enum class DT_visualPositions_value13ValueType_enum : std::uint32_t {};
enum class DT_visualPositions_value15ValueType_enum : std::uint32_t {};
enum class DT_visualPositions_value17ValueType_enum : std::uint32_t {};
enum class DT_visualPositions_value19ValueType_enum : std::uint32_t {};
enum class DT_visualPositions_longitudeValueType_enum : std::uint32_t {};
// Belongs to id 25, which follows longitudeValueType with id 22; ids 23 and 24 have neither a type
// nor a member.
enum class DT_visualPositions_enum25_enum : std::uint32_t {};
enum class DT_visualPositions_value26ValueType_enum : std::uint32_t {};
enum class DT_visualPositions_value28ValueType_enum : std::uint32_t {};
enum class DT_visualPositions_timestampValueType_enum : std::uint32_t {};
enum class DT_visualPositions_value32ValueType_enum : std::uint32_t {};

/// One position of the camera's visual odometry; a value counts when its ValueType member is 4.
struct DT_visualPositions_struct {
    // Testing a ValueType takes two steps, first that the optional is set and then its number. A
    // value can be set while its ValueType is empty: a record holding only tag 0x2007 gives a
    // latitude and no latitudeValueType.
    std::optional<DT_visualPositions_enum0_enum> enum0;                            // 0
    // The only signed integer of the record. The wire value 0xFFFFFFFE is -2 here but 4294967294
    // in value3.
    std::optional<std::int32_t> value1;                                            // 1
    std::optional<DT_visualPositions_value1ValueType_enum> value1ValueType;        // 2
    std::optional<std::uint32_t> value3;                                           // 3
    std::optional<DT_visualPositions_value3ValueType_enum> value3ValueType;        // 4
    std::optional<float> heading;                                                  // 5
    std::optional<DT_visualPositions_headingValueType_enum> headingValueType;      // 6
    // A float has 24 significant bits, so near 48 two neighbouring values lie 2^-18 apart, about
    // 0.000004. Converting to double later does not bring finer digits back.
    std::optional<float> latitude;                                                 // 7
    std::optional<DT_visualPositions_latitudeValueType_enum> latitudeValueType;    // 8
    // Up to value19 each std::uint32_t has an odd id and its ValueType the even id after it, such
    // as 9 and 10 here.
    std::optional<std::uint32_t> value9;                                           // 9
    std::optional<DT_visualPositions_value9ValueType_enum> value9ValueType;        // 10
    std::optional<std::uint32_t> value11;                                          // 11
    std::optional<DT_visualPositions_value11ValueType_enum> value11ValueType;      // 12
    std::optional<std::uint32_t> value13;                                          // 13
    std::optional<DT_visualPositions_value13ValueType_enum> value13ValueType;      // 14
    std::optional<std::uint32_t> value15;                                          // 15
    std::optional<DT_visualPositions_value15ValueType_enum> value15ValueType;      // 16
    std::optional<std::uint32_t> value17;                                          // 17
    std::optional<DT_visualPositions_value17ValueType_enum> value17ValueType;      // 18
    std::optional<std::uint32_t> value19;                                          // 19
    std::optional<DT_visualPositions_value19ValueType_enum> value19ValueType;      // 20
    // Fourteen ids after latitude and decoded on its own, so a set latitude does not mean that
    // longitude is set too.
    std::optional<float> longitude;                                                // 21
    std::optional<DT_visualPositions_longitudeValueType_enum> longitudeValueType;  // 22
    // The decoder passes over tags 0x2017 and 0x2018, which have no member, and still finds this
    // one behind them.
    std::optional<DT_visualPositions_enum25_enum> enum25;                          // 25
    std::optional<std::uint32_t> value26;                                          // 26
    std::optional<DT_visualPositions_value26ValueType_enum> value26ValueType;      // 27
    std::optional<float> value28;                                                  // 28
    std::optional<DT_visualPositions_value28ValueType_enum> value28ValueType;      // 29
    // Eight bytes on the wire, hence wire type 3 in the table. Id 30 sent with wire type 2 is
    // refused as an invalid wire type, not widened to 64 bits.
    std::optional<std::uint64_t> timestamp;                                        // 30
    std::optional<DT_visualPositions_timestampValueType_enum> timestampValueType;  // 31
    std::optional<std::uint64_t> value32;                                          // 32
    std::optional<DT_visualPositions_value32ValueType_enum> value32ValueType;      // 33
};

// Has to change together with the struct above and the VisualPositionsTable test, which fixes 32
// rows with ids 0 to 33 except 23 and 24.
constexpr auto tlvLayout(tlv::Layout<DT_visualPositions_struct>)
{
    using tlv::member;
    using tlv::members;
    using tlv::tag;
    // The wire type has to fit the size of the member: 2 for four bytes, 3 for the eight bytes of
    // timestamp and value32, whose tags become 0x301E and 0x3020. Because two ids are left out,
    // rows from enum25 on sit two places before their id: timestamp with id 30 is at index 28. The
    // rows stay in rising id order, since a member that arrives after its turn is not read.
    return members(member(&DT_visualPositions_struct::enum0, tag(2, 0)),
                   member(&DT_visualPositions_struct::value1, tag(2, 1)),
                   member(&DT_visualPositions_struct::value1ValueType, tag(2, 2)),
                   member(&DT_visualPositions_struct::value3, tag(2, 3)),
                   member(&DT_visualPositions_struct::value3ValueType, tag(2, 4)),
                   member(&DT_visualPositions_struct::heading, tag(2, 5)),
                   member(&DT_visualPositions_struct::headingValueType, tag(2, 6)),
                   member(&DT_visualPositions_struct::latitude, tag(2, 7)),
                   member(&DT_visualPositions_struct::latitudeValueType, tag(2, 8)),
                   member(&DT_visualPositions_struct::value9, tag(2, 9)),
                   member(&DT_visualPositions_struct::value9ValueType, tag(2, 10)),
                   member(&DT_visualPositions_struct::value11, tag(2, 11)),
                   member(&DT_visualPositions_struct::value11ValueType, tag(2, 12)),
                   member(&DT_visualPositions_struct::value13, tag(2, 13)),
                   member(&DT_visualPositions_struct::value13ValueType, tag(2, 14)),
                   member(&DT_visualPositions_struct::value15, tag(2, 15)),
                   member(&DT_visualPositions_struct::value15ValueType, tag(2, 16)),
                   member(&DT_visualPositions_struct::value17, tag(2, 17)),
                   member(&DT_visualPositions_struct::value17ValueType, tag(2, 18)),
                   member(&DT_visualPositions_struct::value19, tag(2, 19)),
                   member(&DT_visualPositions_struct::value19ValueType, tag(2, 20)),
                   member(&DT_visualPositions_struct::longitude, tag(2, 21)),
                   member(&DT_visualPositions_struct::longitudeValueType, tag(2, 22)),
                   member(&DT_visualPositions_struct::enum25, tag(2, 25)),
                   member(&DT_visualPositions_struct::value26, tag(2, 26)),
                   member(&DT_visualPositions_struct::value26ValueType, tag(2, 27)),
                   member(&DT_visualPositions_struct::value28, tag(2, 28)),
                   member(&DT_visualPositions_struct::value28ValueType, tag(2, 29)),
                   member(&DT_visualPositions_struct::timestamp, tag(3, 30)),
                   member(&DT_visualPositions_struct::timestampValueType, tag(2, 31)),
                   member(&DT_visualPositions_struct::value32, tag(3, 32)),
                   member(&DT_visualPositions_struct::value32ValueType, tag(2, 33)));
}

/// The event index of field `visualPositions`.
inline constexpr std::uint16_t kVisualPositionsEventIndex = 1;

}  // namespace xog::services::visualodometry::datatypes
