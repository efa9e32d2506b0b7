// The content of the timezone-information layer.
#pragma once

#include "xog/services/lvm2/datatypes/Lvm2Shapes.h"

namespace xog::services::lvm2::datatypes {

/// The type of both timezone entries.
struct DT_timezoneEntry_struct {
    // Signed, but carried by wire type 2 like the floats and enumerations; the tag tells the size
    // of 4 bytes, and the member's C++ type decides how they are read.
    Opt<std::int32_t> value32;   // 0
    Opt<std::uint8_t> byte1;     // 1
    Opt<std::uint16_t> value16;  // 2
    Opt<std::uint8_t> byte3;     // 3
    Opt<std::uint8_t> byte4;     // 4
    Opt<std::uint8_t> byte5;     // 5
    Opt<std::uint8_t> byte6;     // 6
};

constexpr auto tlvLayout(tlv::Layout<DT_timezoneEntry_struct>)
{
    using S = DT_timezoneEntry_struct;
    using tlv::member;
    using tlv::tag;
    // No entry has a length field. A full entry takes 6 bytes for `value32`, 4 for `value16` and 3
    // for each of the five single bytes, 25 in all with the 2-byte tags.
    return tlv::members(member(&S::value32, tag(2, 0)), member(&S::byte1, tag(0, 1)),
                        member(&S::value16, tag(1, 2)), member(&S::byte3, tag(0, 3)), member(&S::byte4, tag(0, 4)),
                        member(&S::byte5, tag(0, 5)), member(&S::byte6, tag(0, 6)));
}

// The two entries share one type, so only the tags 0x7001 and 0x7002 tell which is which. Either
// may be absent.
struct DT_timezoneContent_struct {
    Opt<EnumBox<struct TimezoneEnum0>> enum0;  // 0
    Opt<DT_timezoneEntry_struct> entry1;       // 1
    Opt<DT_timezoneEntry_struct> entry2;       // 2
    Opt<bool> flag3;                           // 3
};

constexpr auto tlvLayout(tlv::Layout<DT_timezoneContent_struct>)
{
    using S = DT_timezoneContent_struct;
    return tlv::members(tlv::member(&S::enum0, structTag(0)), tlv::member(&S::entry1, structTag(1)),
                        tlv::member(&S::entry2, structTag(2)), tlv::member(&S::flag3, tlv::tag(0, 3)));
}

}  // namespace xog::services::lvm2::datatypes
