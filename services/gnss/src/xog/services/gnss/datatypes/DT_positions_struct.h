// One GNSS or GNSS dead-reckoning position record of the GNSS service, with its TLV member table.
#pragma once

#include "xog/services/gnss/datatypes/GnssEnums.h"
#include "xog/services/common/tlv/TlvLayout.h"
#include "zu/com/optional.h"

#include <cstdint>

namespace xog::services::gnss::datatypes {

// One position as 44 optionals with IDs 0 to 43. After positionType and messageCounter come 21
// pairs of a value and its value-type companion, the value on the even ID and the companion on the
// odd one that follows. Decoding stores both as received and does not weigh one against the other,
// so a reader of the record must check the companion before using the value.
struct DT_positions_struct {
    zu::com::optional<PositionType> positionType;
    // Like positionType it has no companion, so only its presence can be checked.
    zu::com::optional<std::uint32_t> messageCounter;
    // A double, so it travels as wire type 3 with eight bytes: 48.0 is tag 0x3002 followed by 0x40
    // 0x48 and six zero bytes. The same ID sent with wire type 2 makes the decoder throw.
    zu::com::optional<double> latitude;
    zu::com::optional<ValueType> latitudeValueType;
    zu::com::optional<double> longitude;
    zu::com::optional<ValueType> longitudeValueType;
    // A separate measurement from altitudeWGS84 with its own companion, so one of the two can be
    // usable while the other is not.
    zu::com::optional<float> altitudeMeanSeaLevel;
    zu::com::optional<ValueType> altitudeMeanSeaLevelValueType;
    zu::com::optional<float> altitudeWGS84;
    zu::com::optional<ValueType> altitudeWGS84ValueType;
    zu::com::optional<float> yawAngle;
    zu::com::optional<ValueType> yawAngleValueType;
    zu::com::optional<float> gnssValue12;
    zu::com::optional<ValueType> gnssValue12ValueType;
    zu::com::optional<float> speed2D;
    zu::com::optional<ValueType> speed2DValueType;
    // The three velocity components carry separate companions; code that combines them has to
    // check each one.
    zu::com::optional<float> velocityNorth;
    zu::com::optional<ValueType> velocityNorthValueType;
    zu::com::optional<float> velocityEast;
    zu::com::optional<ValueType> velocityEastValueType;
    zu::com::optional<float> velocityUp;
    zu::com::optional<ValueType> velocityUpValueType;
    zu::com::optional<float> gnssValue22;
    zu::com::optional<ValueType> gnssValue22ValueType;
    zu::com::optional<float> gnssValue24;
    zu::com::optional<ValueType> gnssValue24ValueType;
    zu::com::optional<float> gnssValue26;
    zu::com::optional<ValueType> gnssValue26ValueType;
    zu::com::optional<float> horizontalAccuracy;
    zu::com::optional<ValueType> horizontalAccuracyValueType;
    zu::com::optional<float> verticalAccuracy;
    zu::com::optional<ValueType> verticalAccuracyValueType;
    zu::com::optional<float> gnssValue32;
    zu::com::optional<ValueType> gnssValue32ValueType;
    zu::com::optional<float> gnssValue34;
    zu::com::optional<ValueType> gnssValue34ValueType;
    zu::com::optional<float> gnssValue36;
    zu::com::optional<ValueType> gnssValue36ValueType;
    // An unsigned integer where the values just before it are floats. Both forms take four bytes
    // and wire type 2, so the tag cannot reveal a mix-up; the type declared here alone decides how
    // the bits are read.
    zu::com::optional<std::uint32_t> gnssValue38;
    zu::com::optional<ValueType> gnssValue38ValueType;
    // Whole seconds, with the nanoseconds in a member of their own. Each half has its own
    // companion, so a full time needs both values present and both companions equal to
    // PhysicalValue.
    zu::com::optional<std::uint32_t> preciseLocalTimeSeconds;
    zu::com::optional<ValueType> preciseLocalTimeSecondsValueType;
    zu::com::optional<std::uint32_t> preciseLocalTimeNanoseconds;
    zu::com::optional<ValueType> preciseLocalTimeNanosecondsValueType;
};

/// Members in data-ID order; the data ID is the position in the table.
constexpr auto tlvLayout(common::tlv::Layout<DT_positions_struct>)
{
    using common::tlv::member;
    using common::tlv::members;
    using common::tlv::tag;
    using S = DT_positions_struct;
    // Only latitude and longitude use wire type 3, for their eight bytes; the other rows use 2.
    // The tags therefore run 0x2000, 0x2001, 0x3002, 0x2003, 0x3004 and then 0x2005 to 0x202B,
    // which the tag list test spells out and which has to be updated along with this table. Keep
    // the order of the rows and their IDs in step, and change the wire type when a member moves
    // between float and double.
    return members(member(&S::positionType, tag(2, 0)),
                   member(&S::messageCounter, tag(2, 1)),
                   member(&S::latitude, tag(3, 2)),
                   member(&S::latitudeValueType, tag(2, 3)),
                   member(&S::longitude, tag(3, 4)),
                   member(&S::longitudeValueType, tag(2, 5)),
                   member(&S::altitudeMeanSeaLevel, tag(2, 6)),
                   member(&S::altitudeMeanSeaLevelValueType, tag(2, 7)),
                   member(&S::altitudeWGS84, tag(2, 8)),
                   member(&S::altitudeWGS84ValueType, tag(2, 9)),
                   member(&S::yawAngle, tag(2, 10)),
                   member(&S::yawAngleValueType, tag(2, 11)),
                   member(&S::gnssValue12, tag(2, 12)),
                   member(&S::gnssValue12ValueType, tag(2, 13)),
                   member(&S::speed2D, tag(2, 14)),
                   member(&S::speed2DValueType, tag(2, 15)),
                   member(&S::velocityNorth, tag(2, 16)),
                   member(&S::velocityNorthValueType, tag(2, 17)),
                   member(&S::velocityEast, tag(2, 18)),
                   member(&S::velocityEastValueType, tag(2, 19)),
                   member(&S::velocityUp, tag(2, 20)),
                   member(&S::velocityUpValueType, tag(2, 21)),
                   member(&S::gnssValue22, tag(2, 22)),
                   member(&S::gnssValue22ValueType, tag(2, 23)),
                   member(&S::gnssValue24, tag(2, 24)),
                   member(&S::gnssValue24ValueType, tag(2, 25)),
                   member(&S::gnssValue26, tag(2, 26)),
                   member(&S::gnssValue26ValueType, tag(2, 27)),
                   member(&S::horizontalAccuracy, tag(2, 28)),
                   member(&S::horizontalAccuracyValueType, tag(2, 29)),
                   member(&S::verticalAccuracy, tag(2, 30)),
                   member(&S::verticalAccuracyValueType, tag(2, 31)),
                   member(&S::gnssValue32, tag(2, 32)),
                   member(&S::gnssValue32ValueType, tag(2, 33)),
                   member(&S::gnssValue34, tag(2, 34)),
                   member(&S::gnssValue34ValueType, tag(2, 35)),
                   member(&S::gnssValue36, tag(2, 36)),
                   member(&S::gnssValue36ValueType, tag(2, 37)),
                   member(&S::gnssValue38, tag(2, 38)),
                   member(&S::gnssValue38ValueType, tag(2, 39)),
                   member(&S::preciseLocalTimeSeconds, tag(2, 40)),
                   member(&S::preciseLocalTimeSecondsValueType, tag(2, 41)),
                   member(&S::preciseLocalTimeNanoseconds, tag(2, 42)),
                   member(&S::preciseLocalTimeNanosecondsValueType, tag(2, 43)));
}

}  // namespace xog::services::gnss::datatypes
