// One record of the time master's `timeSettings` field, decoded and passed on unread.
#pragma once

#include "xog/services/common/tlv/TlvLayout.h"
#include "zu/com/optional.h"

#include <array>
#include <cstdint>

namespace xog::services::time::datatypes {

// No enumerators are named, but the fixed underlying type lets it hold any 32-bit value received.
enum class TimeSettingsKind : std::uint32_t {};

struct DT_timeSettings_struct {
    zu::com::optional<std::array<std::uint8_t, 16>> member0Bytes;
    zu::com::optional<bool> member1Flag;
    zu::com::optional<TimeSettingsKind> member2Enum;
    zu::com::optional<std::int32_t> member3Value;
};

// The unnamed parameter only selects the overload for this record type. Each tag gives wire type,
// then member id: tag(7, 0) is 0x7000 and tag(2, 3) is 0x2003. Changing either number changes the
// wire format.
constexpr auto tlvLayout(common::tlv::Layout<DT_timeSettings_struct>)
{
    using common::tlv::member;
    using common::tlv::members;
    using common::tlv::tag;
    using S = DT_timeSettings_struct;
    return members(member(&S::member0Bytes, tag(7, 0)), member(&S::member1Flag, tag(0, 1)),
                   member(&S::member2Enum, tag(2, 2)), member(&S::member3Value, tag(2, 3)));
}

}  // namespace xog::services::time::datatypes
