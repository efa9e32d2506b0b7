// One output position of the Positioning service (map-matched or dead-reckoned), with its TLV
// member table.
#pragma once

#include "xog/services/common/tlv/TlvLayout.h"
#include "xog/services/positioning/datatypes/PositioningEnums.h"
#include "zu/com/optional.h"

#include <cstdint>

namespace xog::services::positioning::datatypes {

// Keeps each value as an optional, so a member that was not set is absent rather than zero: the
// writers leave it out of the payload, and the debug trace shows it as null. The layout function
// ties each member to a tag through a member pointer, so the order on the wire follows that table
// and not the order of declaration. Records are filled member by member, for example by the
// placeholder builders and the time stamp setters, and the positions history copies them whole and
// sorts them by kind.
struct DT_positions_struct {
    // The positions history selects records by this member and takes in none that lacks it.
    zu::com::optional<PositionType> positionType;
    zu::com::optional<std::uint32_t> messageCounter;
    // Latitude and longitude are the two doubles of the record. Each takes 8 value bytes, which is
    // why their tags carry wire type 3 where the others carry 2.
    zu::com::optional<double> latitude;
    zu::com::optional<double> longitude;
    zu::com::optional<float> altitudeMeanSeaLevel;
    zu::com::optional<float> altitudeWGS84;
    zu::com::optional<float> course;
    zu::com::optional<float> heading;
    zu::com::optional<float> courseAccuracy;
    zu::com::optional<float> headingAccuracy;
    zu::com::optional<float> speed3D;
    zu::com::optional<float> speed2D;
    zu::com::optional<float> velocityX;
    zu::com::optional<float> velocityY;
    zu::com::optional<float> velocityZ;
    zu::com::optional<float> positionValue15;
    zu::com::optional<float> positionValue16;
    zu::com::optional<float> horizontalAccuracy;
    zu::com::optional<float> semiMajorAxis;
    zu::com::optional<float> semiMajorAxisOrientation;
    zu::com::optional<float> semiMinorAxis;
    zu::com::optional<float> verticalAccuracy;
    zu::com::optional<float> positionValue22;
    zu::com::optional<float> positionValue23;
    zu::com::optional<float> positionValue24;
    zu::com::optional<float> positionValue25;
    // The status enumerations have no named values but a fixed 32-bit base, so any 32-bit number
    // is a valid value, up to 0xFFFFFFFF.
    zu::com::optional<PositionStatus26> positionStatus26;
    zu::com::optional<PositionStatus27> positionStatus27;
    zu::com::optional<PositionStatus28> positionStatus28;
    zu::com::optional<PositionStatus29> positionStatus29;
    zu::com::optional<PositionStatus30> positionStatus30;
    zu::com::optional<PositionStatus31> positionStatus31;
    zu::com::optional<PositionStatus32> positionStatus32;
    zu::com::optional<std::uint32_t> latency;
    // Both time members belong together: 1700000000123456 microseconds are stored as 1700000000
    // seconds here and 123456000 nanoseconds in the next member.
    zu::com::optional<std::uint32_t> preciseLocalTimeSeconds;
    zu::com::optional<std::uint32_t> preciseLocalTimeNanoseconds;
};

/// Members in data-ID order; the data ID is the position in the table.
constexpr auto tlvLayout(common::tlv::Layout<DT_positions_struct>)
{
    using common::tlv::member;
    using common::tlv::members;
    using common::tlv::tag;
    using S = DT_positions_struct;
    // The second tag argument must equal the row's index, and the first must fit the member's
    // width: 2 for 4 bytes, 3 for 8. Latitude, at index 2, gets the tag 0x3002. Moving or
    // inserting a row therefore means renumbering the rows after it, and the tests of the tag
    // table and of the full size (224 bytes) must still hold.
    return members(member(&S::positionType, tag(2, 0)),
                   member(&S::messageCounter, tag(2, 1)),
                   member(&S::latitude, tag(3, 2)),
                   member(&S::longitude, tag(3, 3)),
                   member(&S::altitudeMeanSeaLevel, tag(2, 4)),
                   member(&S::altitudeWGS84, tag(2, 5)),
                   member(&S::course, tag(2, 6)),
                   member(&S::heading, tag(2, 7)),
                   member(&S::courseAccuracy, tag(2, 8)),
                   member(&S::headingAccuracy, tag(2, 9)),
                   member(&S::speed3D, tag(2, 10)),
                   member(&S::speed2D, tag(2, 11)),
                   member(&S::velocityX, tag(2, 12)),
                   member(&S::velocityY, tag(2, 13)),
                   member(&S::velocityZ, tag(2, 14)),
                   member(&S::positionValue15, tag(2, 15)),
                   member(&S::positionValue16, tag(2, 16)),
                   member(&S::horizontalAccuracy, tag(2, 17)),
                   member(&S::semiMajorAxis, tag(2, 18)),
                   member(&S::semiMajorAxisOrientation, tag(2, 19)),
                   member(&S::semiMinorAxis, tag(2, 20)),
                   member(&S::verticalAccuracy, tag(2, 21)),
                   member(&S::positionValue22, tag(2, 22)),
                   member(&S::positionValue23, tag(2, 23)),
                   member(&S::positionValue24, tag(2, 24)),
                   member(&S::positionValue25, tag(2, 25)),
                   member(&S::positionStatus26, tag(2, 26)),
                   member(&S::positionStatus27, tag(2, 27)),
                   member(&S::positionStatus28, tag(2, 28)),
                   member(&S::positionStatus29, tag(2, 29)),
                   member(&S::positionStatus30, tag(2, 30)),
                   member(&S::positionStatus31, tag(2, 31)),
                   member(&S::positionStatus32, tag(2, 32)),
                   member(&S::latency, tag(2, 33)),
                   member(&S::preciseLocalTimeSeconds, tag(2, 34)),
                   member(&S::preciseLocalTimeNanoseconds, tag(2, 35)));
}

}  // namespace xog::services::positioning::datatypes
