// The quality of one GNSS position (dilutions, satellites, receiver status), with its TLV member table.
#pragma once

#include "xog/services/gnss/datatypes/GnssEnums.h"
#include "xog/services/common/tlv/TlvLayout.h"
#include "zu/com/optional.h"

#include <cstdint>

namespace xog::services::gnss::datatypes {

// The 34 members are optionals filled through the tlvLayout table, so a record that carries only
// some of them still decodes and the others stay empty. Measured values are followed by a
// value-type companion with the next ID, while status words, flags and some numbers have none and
// can only be tested for presence.
struct DT_positionsQuality_struct {
    zu::com::optional<PositionType> positionType;
    // Usable only when gDOPValueType is present too and equals PhysicalValue; a present float
    // alone may accompany Init or Error.
    zu::com::optional<float> gDOP;
    zu::com::optional<ValueType> gDOPValueType;
    zu::com::optional<float> hDOP;
    zu::com::optional<ValueType> hDOPValueType;
    zu::com::optional<float> pDOP;
    zu::com::optional<ValueType> pDOPValueType;
    zu::com::optional<float> vDOP;
    zu::com::optional<ValueType> vDOPValueType;
    // Takes a single byte on the wire, of which the lowest bit counts: 0x02 reads as false and
    // 0x03 as true.
    zu::com::optional<bool> isActivatedAssistedGNSS;
    zu::com::optional<std::uint32_t> statusReceiverMode;
    zu::com::optional<std::uint32_t> statusFixType;
    zu::com::optional<std::uint32_t> updateRateGNSS;
    zu::com::optional<ValueType> updateRateGNSSValueType;
    zu::com::optional<std::uint32_t> satsInView;
    zu::com::optional<ValueType> satsInViewValueType;
    // Stands between two value and companion pairs but has no companion itself, so the alternating
    // pattern of the IDs before it breaks here.
    zu::com::optional<std::uint32_t> qualityValue16;
    zu::com::optional<std::uint32_t> satsInUse;
    zu::com::optional<ValueType> satsInUseValueType;
    zu::com::optional<std::uint32_t> qualityValue19;
    zu::com::optional<std::uint32_t> satsTracked;
    zu::com::optional<ValueType> satsTrackedValueType;
    zu::com::optional<std::uint32_t> qualityValue22;
    // First of ten booleans with IDs 23 to 32, which take the one-byte wire type 0 and so have
    // tags 0x0017 to 0x0020.
    zu::com::optional<bool> qualityFlag23;
    zu::com::optional<bool> qualityFlag24;
    zu::com::optional<bool> qualityFlag25;
    zu::com::optional<bool> qualityFlag26;
    zu::com::optional<bool> qualityFlag27;
    zu::com::optional<bool> qualityFlag28;
    zu::com::optional<bool> qualityFlag29;
    zu::com::optional<bool> qualityFlag30;
    zu::com::optional<bool> qualityFlag31;
    zu::com::optional<bool> qualityFlag32;
    // Back to four bytes after the flags, with tag 0x2021 for ID 33, the last one.
    zu::com::optional<std::uint32_t> statusGNSSAntenna;
};

/// Members in data-ID order; the data ID is the position in the table.
constexpr auto tlvLayout(common::tlv::Layout<DT_positionsQuality_struct>)
{
    using common::tlv::member;
    using common::tlv::members;
    using common::tlv::tag;
    using S = DT_positionsQuality_struct;
    // The wire type follows the width of the member: 2 for the four-byte integers, floats and
    // enumerations, 0 for bool. A member that changes width needs a new wire type here, because
    // the reader refuses the whole payload when a known ID arrives with another wire type.
    // Inserting a row in the middle shifts the later IDs and breaks the match with senders that
    // use the present ones.
    return members(member(&S::positionType, tag(2, 0)),
                   member(&S::gDOP, tag(2, 1)),
                   member(&S::gDOPValueType, tag(2, 2)),
                   member(&S::hDOP, tag(2, 3)),
                   member(&S::hDOPValueType, tag(2, 4)),
                   member(&S::pDOP, tag(2, 5)),
                   member(&S::pDOPValueType, tag(2, 6)),
                   member(&S::vDOP, tag(2, 7)),
                   member(&S::vDOPValueType, tag(2, 8)),
                   member(&S::isActivatedAssistedGNSS, tag(0, 9)),
                   member(&S::statusReceiverMode, tag(2, 10)),
                   member(&S::statusFixType, tag(2, 11)),
                   member(&S::updateRateGNSS, tag(2, 12)),
                   member(&S::updateRateGNSSValueType, tag(2, 13)),
                   member(&S::satsInView, tag(2, 14)),
                   member(&S::satsInViewValueType, tag(2, 15)),
                   member(&S::qualityValue16, tag(2, 16)),
                   member(&S::satsInUse, tag(2, 17)),
                   member(&S::satsInUseValueType, tag(2, 18)),
                   member(&S::qualityValue19, tag(2, 19)),
                   member(&S::satsTracked, tag(2, 20)),
                   member(&S::satsTrackedValueType, tag(2, 21)),
                   member(&S::qualityValue22, tag(2, 22)),
                   member(&S::qualityFlag23, tag(0, 23)),
                   member(&S::qualityFlag24, tag(0, 24)),
                   member(&S::qualityFlag25, tag(0, 25)),
                   member(&S::qualityFlag26, tag(0, 26)),
                   member(&S::qualityFlag27, tag(0, 27)),
                   member(&S::qualityFlag28, tag(0, 28)),
                   member(&S::qualityFlag29, tag(0, 29)),
                   member(&S::qualityFlag30, tag(0, 30)),
                   member(&S::qualityFlag31, tag(0, 31)),
                   member(&S::qualityFlag32, tag(0, 32)),
                   member(&S::statusGNSSAntenna, tag(2, 33)));
}

}  // namespace xog::services::gnss::datatypes
