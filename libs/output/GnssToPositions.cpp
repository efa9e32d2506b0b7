/*
 * Copies a GNSS record into a dead-reckoned output position through a compile-time table of member
 * pointers. Each row pairs an output member with its GNSS source and the value type that helps
 * decide whether the source is usable, and one fold expression runs over the rows. The message
 * counter and the statuses stand outside the table: the counter only has to be present, and the
 * statuses come from the shared context.
 */
#include "output/GnssToPositions.h"

#include "output/PositionStatuses.h"

#include "xog/services/gnss/datatypes/Usable.h"

#include <tuple>

namespace pos::output {

namespace {

using Gnss = xog::services::gnss::datatypes::DT_positions_struct;
using Output = xog::services::positioning::datatypes::DT_positions_struct;
using xog::services::gnss::datatypes::ValueType;

/// One row of the pass-through table: the output member, the GNSS value and its companion.
template <typename T>
struct Copy {
    zu::com::optional<T> Output::*out;
    zu::com::optional<T> Gnss::*value;
    zu::com::optional<ValueType> Gnss::*type;
};

// `T` is deduced from both the output and the GNSS member, so a row whose two value types differ
// does not compile.
template <typename T>
constexpr Copy<T> copy(zu::com::optional<T> Output::*out, zu::com::optional<T> Gnss::*value,
                       zu::com::optional<ValueType> Gnss::*type)
{
    return Copy<T>{out, value, type};
}

// A tuple lets rows of different `T` stand side by side, which an array would not. One source may
// feed two outputs: `yawAngle` gives both course and heading, `gnssValue32` both of their
// accuracies.
constexpr auto kCopies = std::make_tuple(
    copy(&Output::latitude, &Gnss::latitude, &Gnss::latitudeValueType),
    copy(&Output::longitude, &Gnss::longitude, &Gnss::longitudeValueType),
    copy(&Output::altitudeMeanSeaLevel, &Gnss::altitudeMeanSeaLevel, &Gnss::altitudeMeanSeaLevelValueType),
    copy(&Output::altitudeWGS84, &Gnss::altitudeWGS84, &Gnss::altitudeWGS84ValueType),
    copy(&Output::course, &Gnss::yawAngle, &Gnss::yawAngleValueType),
    copy(&Output::heading, &Gnss::yawAngle, &Gnss::yawAngleValueType),
    copy(&Output::courseAccuracy, &Gnss::gnssValue32, &Gnss::gnssValue32ValueType),
    copy(&Output::headingAccuracy, &Gnss::gnssValue32, &Gnss::gnssValue32ValueType),
    copy(&Output::speed3D, &Gnss::gnssValue12, &Gnss::gnssValue12ValueType),
    copy(&Output::speed2D, &Gnss::speed2D, &Gnss::speed2DValueType),
    copy(&Output::velocityX, &Gnss::velocityNorth, &Gnss::velocityNorthValueType),
    copy(&Output::velocityY, &Gnss::velocityEast, &Gnss::velocityEastValueType),
    copy(&Output::velocityZ, &Gnss::velocityUp, &Gnss::velocityUpValueType),
    copy(&Output::positionValue15, &Gnss::gnssValue34, &Gnss::gnssValue34ValueType),
    copy(&Output::positionValue16, &Gnss::gnssValue36, &Gnss::gnssValue36ValueType),
    copy(&Output::horizontalAccuracy, &Gnss::horizontalAccuracy, &Gnss::horizontalAccuracyValueType),
    copy(&Output::verticalAccuracy, &Gnss::verticalAccuracy, &Gnss::verticalAccuracyValueType),
    copy(&Output::semiMajorAxis, &Gnss::gnssValue22, &Gnss::gnssValue22ValueType),
    copy(&Output::semiMajorAxisOrientation, &Gnss::gnssValue24, &Gnss::gnssValue24ValueType),
    copy(&Output::semiMinorAxis, &Gnss::gnssValue26, &Gnss::gnssValue26ValueType),
    copy(&Output::latency, &Gnss::gnssValue38, &Gnss::gnssValue38ValueType),
    copy(&Output::preciseLocalTimeSeconds, &Gnss::preciseLocalTimeSeconds, &Gnss::preciseLocalTimeSecondsValueType),
    copy(&Output::preciseLocalTimeNanoseconds, &Gnss::preciseLocalTimeNanoseconds,
         &Gnss::preciseLocalTimeNanosecondsValueType));

}  // namespace

Output convertGnssToPositions(const Gnss& gnss, const GnssOutputContext& context)
{
    Output p;
    p.positionType = xog::services::positioning::datatypes::PositionType::DeadReckoned;
    if (gnss.messageCounter.has_value()) {
        p.messageCounter = *gnss.messageCounter;
    }
    // The comma fold visits the rows in table order. Both arms of the conditional are void, and
    // the empty arm leaves the output member absent.
    std::apply([&](const auto&... rows) {
        ((xog::services::gnss::datatypes::isUsable(gnss.*(rows.value), gnss.*(rows.type))
              ? void(p.*(rows.out) = *(gnss.*(rows.value)))
              : void()),
         ...);
    }, kCopies);
    // The codes are a copy made under the lock and the direction code is a separate atomic read,
    // so the two need not stem from the same moment.
    setPositionStatuses(p, context.values().statusCodes, context.drivingDirectionCode.load());
    return p;
}

}  // namespace pos::output
