// The map information of one map-matched position of the Positioning service, with its TLV
// member table.
#pragma once

#include "xog/services/common/tlv/TlvLayout.h"
#include "xog/services/positioning/datatypes/PositioningEnums.h"
#include "zu/com/optional.h"

#include <cstdint>

namespace xog::services::positioning::datatypes {

// Every member is optional, so a position may arrive with only part of its map information. Check
// presence before each use; an absent member says nothing about its value.
struct DT_posMapInfo_struct {
    zu::com::optional<std::uint32_t> mapInfoValue0;
    // A flag has three states: absent, false and true. Reading absence as false would lose that
    // difference. On the wire it takes one byte, hence wire type 0.
    zu::com::optional<bool> mapInfoFlag1;
    zu::com::optional<std::uint32_t> mapInfoValue2;
    zu::com::optional<std::uint32_t> mapInfoValue3;
    // The counterpart linkIdLower comes five IDs later, at 9, and each half has its own optional,
    // so one can be present without the other.
    zu::com::optional<std::uint32_t> linkIdUpper;
    // The only double in the record, and so the only member with wire type 3; the other numbers
    // are 4 bytes wide.
    zu::com::optional<double> mapInfoDistance;
    zu::com::optional<float> mapInfoValue6;
    zu::com::optional<std::uint32_t> mapInfoValue7;
    zu::com::optional<std::uint32_t> mapInfoValue8;
    zu::com::optional<std::uint32_t> linkIdLower;
    // Unlike the link ID halves, these two are adjacent, with IDs 10 and 11, but they too can be
    // absent independently.
    zu::com::optional<std::uint32_t> domainIdUpper;
    zu::com::optional<std::uint32_t> domainIdLower;
    zu::com::optional<float> mapInfoValue12;
    zu::com::optional<float> mapInfoValue13;
    zu::com::optional<bool> mapInfoFlag14;
    zu::com::optional<bool> mapInfoFlag15;
    zu::com::optional<bool> mapInfoFlag16;
    zu::com::optional<bool> mapInfoFlag17;
    // Enum members are sent as 4-byte values and share wire type 2 with the integers and floats.
    zu::com::optional<RoadStatus> roadStatus;
    zu::com::optional<MapInfoStatus19> mapInfoStatus19;
    zu::com::optional<float> mapInfoValue20;
    zu::com::optional<MapInfoStatus21> mapInfoStatus21;
    zu::com::optional<MapInfoStatus22> mapInfoStatus22;
    zu::com::optional<bool> mapInfoFlag23;
    zu::com::optional<bool> mapInfoFlag24;
    zu::com::optional<MapInfoStatus25> mapInfoStatus25;
    // Seconds and nanoseconds are separate members with IDs 26 and 27, so a full time needs both
    // to be present.
    zu::com::optional<std::uint32_t> preciseLocalTimeSeconds;
    zu::com::optional<std::uint32_t> preciseLocalTimeNanoseconds;
    zu::com::optional<MapInfoStatus28> mapInfoStatus28;
};

/// Members in data-ID order; the data ID is the position in the table.
constexpr auto tlvLayout(common::tlv::Layout<DT_posMapInfo_struct>)
{
    using common::tlv::member;
    using common::tlv::members;
    using common::tlv::tag;
    using S = DT_posMapInfo_struct;
    // No ID is skipped, so the 29 entries run from 0 to 28. The numbers in member names such as
    // mapInfoValue12 match the data IDs, which helps when checking a row. Inserting a member in
    // the middle would renumber the ones after it and break agreement with peers using the old
    // IDs.
    return members(member(&S::mapInfoValue0, tag(2, 0)),
                   member(&S::mapInfoFlag1, tag(0, 1)),
                   member(&S::mapInfoValue2, tag(2, 2)),
                   member(&S::mapInfoValue3, tag(2, 3)),
                   member(&S::linkIdUpper, tag(2, 4)),
                   member(&S::mapInfoDistance, tag(3, 5)),
                   member(&S::mapInfoValue6, tag(2, 6)),
                   member(&S::mapInfoValue7, tag(2, 7)),
                   member(&S::mapInfoValue8, tag(2, 8)),
                   member(&S::linkIdLower, tag(2, 9)),
                   member(&S::domainIdUpper, tag(2, 10)),
                   member(&S::domainIdLower, tag(2, 11)),
                   member(&S::mapInfoValue12, tag(2, 12)),
                   member(&S::mapInfoValue13, tag(2, 13)),
                   member(&S::mapInfoFlag14, tag(0, 14)),
                   member(&S::mapInfoFlag15, tag(0, 15)),
                   member(&S::mapInfoFlag16, tag(0, 16)),
                   member(&S::mapInfoFlag17, tag(0, 17)),
                   member(&S::roadStatus, tag(2, 18)),
                   member(&S::mapInfoStatus19, tag(2, 19)),
                   member(&S::mapInfoValue20, tag(2, 20)),
                   member(&S::mapInfoStatus21, tag(2, 21)),
                   member(&S::mapInfoStatus22, tag(2, 22)),
                   member(&S::mapInfoFlag23, tag(0, 23)),
                   member(&S::mapInfoFlag24, tag(0, 24)),
                   member(&S::mapInfoStatus25, tag(2, 25)),
                   member(&S::preciseLocalTimeSeconds, tag(2, 26)),
                   member(&S::preciseLocalTimeNanoseconds, tag(2, 27)),
                   member(&S::mapInfoStatus28, tag(2, 28)));
}

}  // namespace xog::services::positioning::datatypes
