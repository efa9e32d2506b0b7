// What the GNSS receiver reports about one satellite, with its TLV member table.
#pragma once

#include "xog/services/gnss/datatypes/GnssEnums.h"
#include "xog/services/common/tlv/TlvLayout.h"
#include "zu/com/optional.h"

#include <cstdint>

namespace xog::services::gnss::datatypes {

// One satellite as optionals, so a member the payload left out stays empty and is distinct from
// one sent as zero. The tlvLayout table ties each member to its tag, so a new member needs a row
// there as well.
struct DT_posGnssSatInfos_struct {
    zu::com::optional<std::uint32_t> satInfoStatus0;
    zu::com::optional<std::uint32_t> satInfoValue1;
    zu::com::optional<ValueType> satInfoValue1ValueType;
    // Has no value-type companion, so the rule of a value plus its PhysicalValue companion cannot
    // be applied to it.
    zu::com::optional<std::uint32_t> satInfoSystem;
    zu::com::optional<std::uint32_t> satInfoValue4;
    zu::com::optional<ValueType> satInfoValue4ValueType;
    zu::com::optional<std::uint32_t> satInfoValue6;
    zu::com::optional<std::uint32_t> satInfoValue7;
    zu::com::optional<ValueType> satInfoValue7ValueType;
};

/// Members in data-ID order; the data ID is the position in the table.
constexpr auto tlvLayout(common::tlv::Layout<DT_posGnssSatInfos_struct>)
{
    using common::tlv::member;
    using common::tlv::members;
    using common::tlv::tag;
    using S = DT_posGnssSatInfos_struct;
    // Wire type 2 is the four-byte form, which fits these 32-bit integers and enumerations. The
    // wire type fills the tag's top four bits and the ID the rest: tag(2, 8) is 0x2008.
    return members(member(&S::satInfoStatus0, tag(2, 0)),
                   member(&S::satInfoValue1, tag(2, 1)),
                   member(&S::satInfoValue1ValueType, tag(2, 2)),
                   member(&S::satInfoSystem, tag(2, 3)),
                   member(&S::satInfoValue4, tag(2, 4)),
                   member(&S::satInfoValue4ValueType, tag(2, 5)),
                   member(&S::satInfoValue6, tag(2, 6)),
                   member(&S::satInfoValue7, tag(2, 7)),
                   member(&S::satInfoValue7ValueType, tag(2, 8)));
}

}  // namespace xog::services::gnss::datatypes
