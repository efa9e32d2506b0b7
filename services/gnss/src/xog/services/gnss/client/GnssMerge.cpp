/*
 * Completes one position record from a second one without keeping any state between calls. A table
 * of member-pointer pairs ties each value to its companion, and one generic step runs over the
 * whole table, so the rule for what counts as a measurement stands in a single place. The two
 * members that have no companion are filled first, by presence alone. Only `chosen` is written.
 */
#include "xog/services/gnss/client/GnssMerge.h"

#include <tuple>

namespace gnssClient {

namespace {

using xog::services::gnss::datatypes::DT_positions_struct;
using xog::services::gnss::datatypes::ValueType;
using S = DT_positions_struct;

// T can differ from entry to entry, which is why the table below is a tuple and not an array.
template <typename T>
struct Pair {
    zu::com::optional<T> S::*value;
    zu::com::optional<ValueType> S::*companion;
};

template <typename T>
constexpr Pair<T> pair(zu::com::optional<T> S::*value, zu::com::optional<ValueType> S::*companion)
{
    return Pair<T>{value, companion};
}

/// The 21 measured values of a position record with their companions, in data-ID order.
constexpr auto kPairs = std::make_tuple(
    pair(&S::latitude, &S::latitudeValueType), pair(&S::longitude, &S::longitudeValueType),
    pair(&S::altitudeMeanSeaLevel, &S::altitudeMeanSeaLevelValueType),
    pair(&S::altitudeWGS84, &S::altitudeWGS84ValueType), pair(&S::yawAngle, &S::yawAngleValueType),
    pair(&S::gnssValue12, &S::gnssValue12ValueType), pair(&S::speed2D, &S::speed2DValueType),
    pair(&S::velocityNorth, &S::velocityNorthValueType), pair(&S::velocityEast, &S::velocityEastValueType),
    pair(&S::velocityUp, &S::velocityUpValueType), pair(&S::gnssValue22, &S::gnssValue22ValueType),
    pair(&S::gnssValue24, &S::gnssValue24ValueType), pair(&S::gnssValue26, &S::gnssValue26ValueType),
    pair(&S::horizontalAccuracy, &S::horizontalAccuracyValueType),
    pair(&S::verticalAccuracy, &S::verticalAccuracyValueType), pair(&S::gnssValue32, &S::gnssValue32ValueType),
    pair(&S::gnssValue34, &S::gnssValue34ValueType), pair(&S::gnssValue36, &S::gnssValue36ValueType),
    pair(&S::gnssValue38, &S::gnssValue38ValueType),
    pair(&S::preciseLocalTimeSeconds, &S::preciseLocalTimeSecondsValueType),
    pair(&S::preciseLocalTimeNanoseconds, &S::preciseLocalTimeNanosecondsValueType));

// A value that is present but has no companion, or a companion other than PhysicalValue, does not
// count.
template <typename T>
bool isMeasurement(const S& record, const Pair<T>& p)
{
    const auto& companion = record.*(p.companion);
    return (record.*(p.value)).has_value() && companion.has_value() && *companion == ValueType::PhysicalValue;
}

template <typename Opt>
void takeIfMissing(Opt& chosen, const Opt& other)
{
    if (!chosen.has_value() && other.has_value()) {
        chosen = other;
    }
}

}  // namespace

void mergePositionRecords(S& chosen, const S& other)
{
    takeIfMissing(chosen.positionType, other.positionType);
    takeIfMissing(chosen.messageCounter, other.messageCounter);
    std::apply([&](const auto&... pairs) {
        const auto merge = [&](const auto& p) {
            // A chosen latitude of 1.0 marked Error becomes 48.0 when the other record has 48.0
            // marked PhysicalValue; a chosen 1.0 marked PhysicalValue stays.
            if (isMeasurement(other, p) && !isMeasurement(chosen, p)) {
                // The dereference relies on isMeasurement(other, p) having found a value.
                chosen.*(p.value) = *(other.*(p.value));
                chosen.*(p.companion) = ValueType::PhysicalValue;
            }
        };
        (merge(pairs), ...);
    }, kPairs);
}

}  // namespace gnssClient
