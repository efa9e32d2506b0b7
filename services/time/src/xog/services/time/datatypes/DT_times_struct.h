// One record of the time master's `times` field: the kind of sample and the platform time offset.
#pragma once

#include "xog/services/common/tlv/TlvLayout.h"
#include "zu/com/optional.h"

#include <cstdint>
#include <string>

namespace xog::services::time::datatypes {

/// The kind of a time sample; the application acts on Offset only, other values are kept.
enum class TimeType : std::uint32_t {
    Offset = 2,
};

struct DT_times_struct {
    zu::com::optional<TimeType> type;
    zu::com::optional<std::string> member1Text;
    zu::com::optional<std::uint64_t> pltOffset;  // nanoseconds
    zu::com::optional<std::string> member3Text;
    zu::com::optional<std::uint64_t> member4Value;
    zu::com::optional<std::uint32_t> member5Value;
};

constexpr auto tlvLayout(common::tlv::Layout<DT_times_struct>)
{
    using common::tlv::member;
    using common::tlv::members;
    using common::tlv::tag;
    using S = DT_times_struct;
    return members(member(&S::type, tag(2, 0)), member(&S::member1Text, tag(7, 1)),
                   member(&S::pltOffset, tag(3, 2)), member(&S::member3Text, tag(7, 3)),
                   member(&S::member4Value, tag(3, 4)), member(&S::member5Value, tag(2, 5)));
}

}  // namespace xog::services::time::datatypes
