// The element of the field `dataValuesHash`: three optional numbers with their TLV member table.
#pragma once

#include "xog/services/common/tlv/TlvLayout.h"

#include <cstdint>
#include <optional>

namespace xog::services::diagnosticdatadistribution::datatypes {

namespace tlv = xog::services::common::tlv;

struct DT_dataValuesHash_struct {
    std::optional<std::uint32_t> value1;  // data id 1
    std::optional<std::uint32_t> value2;  // data id 2
    std::optional<std::uint64_t> value3;  // data id 3

    bool operator==(const DT_dataValuesHash_struct& o) const
    {
        return value1 == o.value1 && value2 == o.value2 && value3 == o.value3;
    }
};

constexpr auto tlvLayout(tlv::Layout<DT_dataValuesHash_struct>)
{
    return tlv::members(tlv::member(&DT_dataValuesHash_struct::value1, tlv::tag(2, 1)),
                        tlv::member(&DT_dataValuesHash_struct::value2, tlv::tag(2, 2)),
                        tlv::member(&DT_dataValuesHash_struct::value3, tlv::tag(3, 3)));
}

}  // namespace xog::services::diagnosticdatadistribution::datatypes
